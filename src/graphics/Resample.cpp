#include "graphics/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// For each destination index, the source indices and weights (summing to 1 << Bits) it takes.
struct TContributions {
  std::vector<int> First;  // per destination: start into Index/Weight
  std::vector<int> Count;  // per destination
  std::vector<int> Index;
  std::vector<std::uint32_t> Weight;
  int MaxCount = 0;
};

TContributions Contributions(int Src, int Dst, int Bits) {
  const std::int64_t One = std::int64_t(1) << Bits;
  TContributions C;
  C.First.resize(std::size_t(Dst));
  C.Count.resize(std::size_t(Dst));
  std::vector<double> W;
  std::vector<int> I;
  const double Scale = double(Src) / Dst;
  for (int D = 0; D < Dst; ++D) {
    W.clear();
    I.clear();
    if (Dst < Src) {
      // The source span this destination pixel covers, each source pixel weighted by overlap.
      const double Lo = D * Scale, Hi = (D + 1) * Scale;
      for (int S = int(std::floor(Lo)); S < int(std::ceil(Hi)) && S < Src; ++S) {
        const double Overlap = std::min(Hi, S + 1.0) - std::max(Lo, double(S));
        if (Overlap > 1e-9) {
          I.push_back(S);
          W.push_back(Overlap / Scale);
        }
      }
    } else if (Dst > Src) {
      const double Centre = (D + 0.5) * Scale - 0.5;
      const int S0 = int(std::floor(Centre));
      const double F = Centre - S0;
      I.push_back(std::clamp(S0, 0, Src - 1));
      W.push_back(1 - F);
      I.push_back(std::clamp(S0 + 1, 0, Src - 1));
      W.push_back(F);
    } else {
      I.push_back(D);
      W.push_back(1);
    }
    // Integer weights that sum to exactly One: the remainder goes to the heaviest tap.
    C.First[std::size_t(D)] = int(C.Index.size());
    C.Count[std::size_t(D)] = int(I.size());
    C.MaxCount = std::max(C.MaxCount, int(I.size()));
    std::int64_t Sum = 0;
    std::size_t Heaviest = C.Weight.size();
    for (std::size_t K = 0; K < I.size(); ++K) {
      const std::int64_t V = std::llround(W[K] * double(One));
      C.Index.push_back(I[K]);
      C.Weight.push_back(std::uint32_t(V));
      Sum += V;
      if (V > std::int64_t(C.Weight[Heaviest])) Heaviest = C.Weight.size() - 1;
    }
    C.Weight[Heaviest] = std::uint32_t(std::int64_t(C.Weight[Heaviest]) + One - Sum);
  }
  return C;
}

// Precise path: 14-bit weights, one accumulator per channel. Used where many source pixels
// meet in one, so that small weights keep their share.
namespace precise {

constexpr int kBits = 14;

inline std::uint32_t Pack(std::uint32_t R, std::uint32_t G, std::uint32_t B) {
  constexpr std::uint32_t Half = 1u << (kBits - 1);
  return kOpaque | std::min<std::uint32_t>((R + Half) >> kBits, 255) << 16 |
         std::min<std::uint32_t>((G + Half) >> kBits, 255) << 8 |
         std::min<std::uint32_t>((B + Half) >> kBits, 255);
}

TBitmap Resample(const TBitmap& Source, int Width, int Height) {
  const int SW = Source.Width(), SH = Source.Height();
  const TContributions CX = Contributions(SW, Width, kBits);
  TBitmap Mid = TBitmap::ForOverwrite(Width, SH);
  for (int Y = 0; Y < SH; ++Y) {
    const TPixel* Src = Source.ScanLine(Y);
    TPixel* Dst = Mid.ScanLine(Y);
    for (int X = 0; X < Width; ++X) {
      std::uint32_t R = 0, G = 0, B = 0;
      const int First = CX.First[std::size_t(X)], N = CX.Count[std::size_t(X)];
      for (int K = First; K < First + N; ++K) {
        const TPixel P = Src[CX.Index[std::size_t(K)]];
        const std::uint32_t Wt = CX.Weight[std::size_t(K)];
        R += (P >> 16 & 0xFF) * Wt;
        G += (P >> 8 & 0xFF) * Wt;
        B += (P & 0xFF) * Wt;
      }
      Dst[X] = Pack(R, G, B);
    }
  }
  const TContributions CY = Contributions(SH, Height, kBits);
  TBitmap Out = TBitmap::ForOverwrite(Width, Height);
  std::vector<std::uint32_t> Acc(std::size_t(Width) * 3);
  for (int Y = 0; Y < Height; ++Y) {
    std::fill(Acc.begin(), Acc.end(), 0u);
    const int First = CY.First[std::size_t(Y)], N = CY.Count[std::size_t(Y)];
    for (int K = First; K < First + N; ++K) {
      const TPixel* Src = Mid.ScanLine(CY.Index[std::size_t(K)]);
      const std::uint32_t Wt = CY.Weight[std::size_t(K)];
      std::uint32_t* A = Acc.data();
      for (int X = 0; X < Width; ++X, A += 3) {
        const TPixel P = Src[X];
        A[0] += (P >> 16 & 0xFF) * Wt;
        A[1] += (P >> 8 & 0xFF) * Wt;
        A[2] += (P & 0xFF) * Wt;
      }
    }
    TPixel* Dst = Out.ScanLine(Y);
    const std::uint32_t* A = Acc.data();
    for (int X = 0; X < Width; ++X, A += 3) Dst[X] = Pack(A[0], A[1], A[2]);
  }
  return Out;
}

}  // namespace precise

// Fast path for few taps: 8-bit weights summing to 256, so a weighted channel fits 16 bits and
// two channels share one 32-bit multiply (red and blue, alpha and green).
namespace packed {

constexpr int kBits = 8;
constexpr std::uint32_t kLanes = 0x00FF00FFu, kRound = 0x00800080u;

inline TPixel Finish(std::uint32_t RB, std::uint32_t AG) {
  return kOpaque | (((RB + kRound) >> 8) & kLanes) | ((AG + kRound) & 0x0000FF00u);
}

TBitmap Resample(const TBitmap& Source, int Width, int Height) {
  const int SW = Source.Width(), SH = Source.Height();
  // Rows first: the loop runs along whole rows, which the compiler vectorises.
  const TContributions CY = Contributions(SH, Height, kBits);
  TBitmap Mid = TBitmap::ForOverwrite(SW, Height);
  std::vector<std::uint32_t> AccRB(static_cast<std::size_t>(SW)), AccAG(static_cast<std::size_t>(SW));
  for (int Y = 0; Y < Height; ++Y) {
    std::fill(AccRB.begin(), AccRB.end(), 0u);
    std::fill(AccAG.begin(), AccAG.end(), 0u);
    const int First = CY.First[std::size_t(Y)], N = CY.Count[std::size_t(Y)];
    for (int K = First; K < First + N; ++K) {
      const TPixel* __restrict Src = Source.ScanLine(CY.Index[std::size_t(K)]);
      const std::uint32_t Wt = CY.Weight[std::size_t(K)];
      std::uint32_t* __restrict RB = AccRB.data();
      std::uint32_t* __restrict AG = AccAG.data();
      for (int X = 0; X < SW; ++X) {
        RB[X] += (Src[X] & kLanes) * Wt;
        AG[X] += ((Src[X] >> 8) & kLanes) * Wt;
      }
    }
    TPixel* __restrict Dst = Mid.ScanLine(Y);
    for (int X = 0; X < SW; ++X) Dst[X] = Finish(AccRB[std::size_t(X)], AccAG[std::size_t(X)]);
  }
  const TContributions CX = Contributions(SW, Width, kBits);
  TBitmap Out = TBitmap::ForOverwrite(Width, Height);
  const int* Index = CX.Index.data();
  const std::uint32_t* Weight = CX.Weight.data();
  for (int Y = 0; Y < Height; ++Y) {
    const TPixel* Src = Mid.ScanLine(Y);
    TPixel* Dst = Out.ScanLine(Y);
    for (int X = 0; X < Width; ++X) {
      std::uint32_t RB = 0, AG = 0;
      const int First = CX.First[std::size_t(X)], End = First + CX.Count[std::size_t(X)];
      for (int K = First; K < End; ++K) {
        const TPixel P = Src[Index[K]];
        RB += (P & kLanes) * Weight[K];
        AG += ((P >> 8) & kLanes) * Weight[K];
      }
      Dst[X] = Finish(RB, AG);
    }
  }
  return Out;
}

}  // namespace packed

}  // namespace

TBitmap Resample(const TBitmap& Source, int Width, int Height) {
  if (Width <= 0 || Height <= 0 || Source.Empty()) return TBitmap();
  const int SW = Source.Width(), SH = Source.Height();
  if (SW == Width && SH == Height) {
    TBitmap Copy(Source);
    Copy.Transparent = false;
    for (int Y = 0; Y < Height; ++Y)
      for (TPixel* P = Copy.ScanLine(Y); P != Copy.ScanLine(Y) + Width; ++P) *P |= kOpaque;
    return Copy;
  }
  // Up to four source pixels per destination pixel on each axis (shrinking by less than 3),
  // 8-bit weights lose nothing visible; beyond that the small weights need more bits.
  if (SW < 3 * Width && SH < 3 * Height) return packed::Resample(Source, Width, Height);
  return precise::Resample(Source, Width, Height);
}


// ---------------------------------------------------------------------------------------------
// Row by row

bool TRowResampler::Handles(int SourceW, int SourceH, int Width, int Height) {
  return Width > 0 && Height > 0 && SourceW >= Width && SourceH >= Height &&
         SourceW < 3 * Width && SourceH < 3 * Height;
}

struct TRowResampler::TState {
  // While shrinking, a source row overlaps at most two destination rows; one more slot keeps
  // the ring safe from rounding at the edges.
  static constexpr int kSlots = 3;
  int SW = 0, SH = 0, W = 0, H = 0;
  TContributions CX, CY;
  int Next = 0;       // the next source row
  int FirstOpen = 0;  // the first destination row not finished yet
  std::vector<std::uint32_t> RB, AG;  // kSlots rows of accumulators
  std::vector<TPixel> Row;            // a finished row of the vertical pass
};

TRowResampler::TRowResampler(int SourceW, int SourceH, int Width, int Height)
    : FState(std::make_unique<TState>()), FOut(TBitmap::ForOverwrite(Width, Height)) {
  TState& S = *FState;
  S.SW = SourceW;
  S.SH = SourceH;
  S.W = Width;
  S.H = Height;
  S.CX = Contributions(SourceW, Width, packed::kBits);
  S.CY = Contributions(SourceH, Height, packed::kBits);
  S.RB.assign(std::size_t(TState::kSlots) * std::size_t(SourceW), 0);
  S.AG.assign(S.RB.size(), 0);
  S.Row.resize(std::size_t(SourceW));
}

TRowResampler::~TRowResampler() = default;

void TRowResampler::Push(const TPixel* Source) noexcept {
  using namespace packed;
  TState& S = *FState;
  if (S.Next >= S.SH) return;
  const int R = S.Next++;
  for (int Y = S.FirstOpen; Y < S.H; ++Y) {
    const int Taps = S.CY.First[std::size_t(Y)];
    const int First = S.CY.Index[std::size_t(Taps)], Count = S.CY.Count[std::size_t(Y)];
    if (First > R) break;
    if (R >= First + Count) continue;
    const std::size_t Slot = std::size_t(Y % TState::kSlots) * std::size_t(S.SW);
    std::uint32_t* __restrict RB = S.RB.data() + Slot;
    std::uint32_t* __restrict AG = S.AG.data() + Slot;
    if (R == First) {
      std::fill_n(RB, S.SW, 0u);
      std::fill_n(AG, S.SW, 0u);
    }
    const std::uint32_t Wt = S.CY.Weight[std::size_t(Taps + R - First)];
    for (int X = 0; X < S.SW; ++X) {
      RB[X] += (Source[X] & kLanes) * Wt;
      AG[X] += ((Source[X] >> 8) & kLanes) * Wt;
    }
    if (R != First + Count - 1) continue;
    // Destination row Y has all its source rows: finish it, then the horizontal pass.
    TPixel* __restrict V = S.Row.data();
    for (int X = 0; X < S.SW; ++X) V[X] = Finish(RB[X], AG[X]);
    TPixel* Dst = FOut.ScanLine(Y);
    const int* Index = S.CX.Index.data();
    const std::uint32_t* Weight = S.CX.Weight.data();
    for (int X = 0; X < S.W; ++X) {
      std::uint32_t HRB = 0, HAG = 0;
      const int From = S.CX.First[std::size_t(X)], End = From + S.CX.Count[std::size_t(X)];
      for (int K = From; K < End; ++K) {
        const TPixel P = V[Index[K]];
        HRB += (P & kLanes) * Weight[K];
        HAG += ((P >> 8) & kLanes) * Weight[K];
      }
      Dst[X] = Finish(HRB, HAG);
    }
    S.FirstOpen = Y + 1;
  }
}
