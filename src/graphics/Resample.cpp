#include "graphics/Resample.h"

#include "graphics/ResampleKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kBits = 14;
constexpr std::int32_t kOne = 1 << kBits, kHalf = 1 << (kBits - 1);

// For each destination index of a window, N contiguous source indices from First and their
// weights (summing to kOne; a padding tap has weight 0). N is even, so that taps go in pairs.
struct TAxis {
  int N = 0;
  std::vector<int> First;              // per destination in the window
  std::vector<std::int16_t> Weight;    // per destination, N weights
  std::vector<std::int32_t> Pair;      // the same, two to a word: low half the first
  std::vector<std::int32_t> Pair4;     // each of those four times over (the 16-bit path's columns)
  int Lo = 0, Hi = 0;                  // the source span the window reads
  int Reduce = 1;                      // source pixels averaged to one before the filter
  std::vector<int> Used;               // per destination, the taps from First to its last weight
};

// The sharp filters take the 16-bit path: rows widened once as they arrive, the vertical pass
// in 16-bit lanes (the rows' values times 256, centred on 128; the high products of the 14-bit
// weights, where an edge's merged taps may pass one, leave them times 64), the horizontal pass
// two taps to a multiply-add.
constexpr int kWideShift = kBits + 6;

// A large reduction first averages whole blocks of Reduce x Reduce source pixels (exactly, a
// power of two at a time, as the rows arrive), then the windowed sinc takes the remaining
// factor, kept at least this: fewer taps over fewer pixels. Blocks soften what lies just below
// the limit, so they are left to reductions by four or more.
constexpr double kLeastRemaining = 2;

// Shrinking, the sinc's support is widened a little: its response at the view's Nyquist limit
// then falls below the triangle's (less aliasing) while the pass band stays Lanczos' but for its
// top. After blocks, what they let through above the limit is taken down a little more.
constexpr double kWiden = 1.08;
constexpr double kWidenReduced = 1.1;

// Rows that are already means of 2 x 2 pixels (a JPEG decoded at half its size) have lost some
// of what lies near their own limit; the sinc is then taken with [-a, 1 + 2a, -a] over
// neighbouring pixels, which gives most of it back where the view keeps it without ringing more
// than Lanczos-3.
constexpr double kUnblur = 0.035;

bool IsSharp(TResampleFilter Filter) {
  return Filter == TResampleFilter::WindowedSinc || Filter == TResampleFilter::WindowedSincOverMeans;
}

int ReduceFor(int Src, int Dst, TResampleFilter Filter) {
  int K = 1;
  if (!IsSharp(Filter)) return K;
  while (K < 16 && double(Src) >= kLeastRemaining * 2 * K * Dst) K *= 2;
  return K;
}

double CatmullRom(double X) {
  X = std::fabs(X);
  if (X < 1) return (1.5 * X - 2.5) * X * X + 1;
  if (X < 2) return ((-0.5 * X + 2.5) * X - 4) * X + 2;
  return 0;
}

// Three lobes of the sinc under the Lanczos window (the sinc's own first lobe stretched three
// times) taken to the power 1.75: the outer lobes tapered more than Lanczos-3's, so that an edge
// rings less, while the main lobe, and with it the sharpness, stays nearly as it is.
double TaperedLanczos3(double X) {
  X = std::fabs(X);
  if (X >= 3) return 0;
  if (X < 1e-9) return 1;
  constexpr double Pi = 3.14159265358979323846;
  const double Window = 3 * std::sin(Pi * X / 3) / (Pi * X);  // within (0, 1] here
  return std::sin(Pi * X) / (Pi * X) * Window * std::sqrt(Window * std::sqrt(Window));
}

double Tent(double X) {
  X = std::fabs(X);
  return X < 1 ? 1 - X : 0;
}

// The taps of destination D as (source index, weight) in increasing index, before rounding;
// the indices are of the source reduced Reduce times.
void Taps(int Src, int Dst, int D, TResampleFilter Filter, int Reduce, std::vector<int>& I,
          std::vector<double>& W) {
  I.clear();
  W.clear();
  const double Scale = double(Src) / Reduce / Dst;
  const int Count = (Src + Reduce - 1) / Reduce;
  auto Add = [&](int S, double V) {
    S = std::clamp(S, 0, Count - 1);
    if (!I.empty() && I.back() == S) {
      W.back() += V;
    } else {
      I.push_back(S);
      W.push_back(V);
    }
  };
  if (Src == Dst && Reduce == 1) {
    Add(D, 1);
    return;
  }
  if (Filter == TResampleFilter::Box) {
    if (Dst < Src) {
      const double Lo = D * Scale, Hi = (D + 1) * Scale;
      for (int S = int(std::floor(Lo)); S < int(std::ceil(Hi)) && S < Src; ++S) {
        const double Overlap = std::min(Hi, S + 1.0) - std::max(Lo, double(S));
        if (Overlap > 1e-9) Add(S, Overlap / Scale);
      }
    } else {
      const double Centre = (D + 0.5) * Scale - 0.5;
      const int S0 = int(std::floor(Centre));
      Add(S0, 1 - (Centre - S0));
      Add(S0 + 1, Centre - S0);
    }
    return;
  }
  const bool Shrinking = Scale > 1;
  const bool Sharp = IsSharp(Filter);
  const double Radius = !Sharp ? 1 : Shrinking ? 3 : 2;
  const double Widen = !Sharp ? 1.0 : Reduce > 1 ? kWidenReduced : kWiden;
  const double Support = Shrinking ? Scale * Widen : 1.0;
  const double Centre = (D + 0.5) * Scale - 0.5;
  const int From = int(std::floor(Centre - Radius * Support)), To = int(std::ceil(Centre + Radius * Support));
  double Sum = 0;
  auto Kernel = [&](int S) {
    const double X = (S - Centre) / Support;
    return !Sharp ? Tent(X) : Shrinking ? TaperedLanczos3(X) : CatmullRom(X);
  };
  // The sharpening takes the sinc at the taps beside each; past the sinc's ends it would only add
  // taps that carry a share of its outer tail, next to nothing, so it takes no tap more. Behind
  // this resampler's own blocks the rows' means weigh little: the sinc is left as it is there.
  const double A = Shrinking && Reduce == 1 && Filter == TResampleFilter::WindowedSincOverMeans ? kUnblur : 0;
  double Before = A != 0 ? Kernel(From - 1) : 0, Here = Kernel(From);
  for (int S = From; S <= To; ++S) {
    const double After = S < To || A != 0 ? Kernel(S + 1) : 0;
    const double V = A != 0 && Here != 0 ? (1 + 2 * A) * Here - A * (Before + After) : Here;
    if (V != 0) {
      Add(S, V);
      Sum += V;
    }
    Before = Here;
    Here = After;
  }
  for (double& V : W) V /= Sum;
}

// EvenFirst: every window of taps begins at an even index (the 16-bit rows' pixels come in
// pairs), reading past the end where it must (the row buffers are padded for it).
TAxis MakeAxis(int Src, int Dst, int D0, int D1, TResampleFilter Filter, int Reduce, bool EvenFirst) {
  TAxis A;
  A.Reduce = Reduce;
  const int Count = std::max(0, D1 - D0);
  // Every destination's taps one after the other, in one buffer: a big picture has thousands of
  // destinations, and the axes are made before the first row can be decoded.
  std::vector<int> AllI, Start(std::size_t(Count) + 1, 0);
  std::vector<double> AllW;
  std::vector<int> I;
  std::vector<double> W;
  for (int D = D0; D < D1; ++D) {
    Taps(Src, Dst, D, Filter, Reduce, I, W);
    A.N = std::max(A.N, I.back() - (EvenFirst ? I.front() & ~1 : I.front()) + 1);
    AllI.insert(AllI.end(), I.begin(), I.end());
    AllW.insert(AllW.end(), W.begin(), W.end());
    Start[std::size_t(D - D0) + 1] = int(AllI.size());
  }
  A.N += A.N & 1;
  A.First.resize(std::size_t(Count));
  A.Used.resize(std::size_t(Count));
  A.Weight.assign(std::size_t(Count) * std::size_t(A.N), 0);
  Src = (Src + Reduce - 1) / Reduce;
  A.Lo = Src;
  A.Hi = 0;
  for (int K = 0; K < Count; ++K) {
    const int* Ix = AllI.data() + Start[std::size_t(K)];
    const double* Wx = AllW.data() + Start[std::size_t(K)];
    const std::size_t Taken = std::size_t(Start[std::size_t(K) + 1] - Start[std::size_t(K)]);
    // The window of N taps starts at the first tap (or the even index before it), else moved
    // left where it would pass the end; an index past the end may only carry weight 0 (the row
    // buffers are padded for it).
    const int First = EvenFirst ? Ix[0] & ~1 : std::max(0, std::min(Ix[0], Src - A.N));
    A.First[std::size_t(K)] = First;
    A.Used[std::size_t(K)] = Ix[Taken - 1] - First + 1;
    std::int16_t* Out = A.Weight.data() + std::size_t(K) * std::size_t(A.N);
    // Integer weights that sum to exactly kOne: the remainder goes to the heaviest tap.
    std::int32_t Sum = 0;
    std::size_t Heaviest = 0;
    for (std::size_t T = 0; T < Taken; ++T) {
      const std::int32_t V = std::int32_t(std::lround(Wx[T] * kOne));
      Out[Ix[T] - First] = std::int16_t(V);
      Sum += V;
      if (Wx[T] > Wx[Heaviest]) Heaviest = T;
    }
    Out[Ix[Heaviest] - First] = std::int16_t(Out[Ix[Heaviest] - First] + kOne - Sum);
    A.Lo = std::min(A.Lo, First);
    A.Hi = std::max(A.Hi, std::min(First + A.N, Src));
  }
  if (Count == 0) A.Lo = A.Hi = 0;
  A.Pair.resize(A.Weight.size() / 2);
  for (std::size_t K = 0; K < A.Pair.size(); ++K)
    A.Pair[K] = std::int32_t(std::uint16_t(A.Weight[2 * K])) |
                std::int32_t(std::uint32_t(std::uint16_t(A.Weight[2 * K + 1])) << 16);
  return A;
}

inline std::uint8_t Clamp8(std::int32_t V) {
  V = (V + kHalf) >> kBits;
  return std::uint8_t(V < 0 ? 0 : V > 255 ? 255 : V);
}

// Out[i] = sum over k of Rows[k][i] * W[k], for Bytes bytes; N even, Pairs the weights two
// to a word.
void VerticalPass(const std::uint8_t* const* Rows, const std::int16_t* W, const std::int32_t* Pairs,
                  int N, int Bytes, std::uint8_t* Out) {
  int I = 0;
#ifdef __SSE2__
  const __m128i Zero = _mm_setzero_si128(), Round = _mm_set1_epi32(kHalf);
  for (; I + 16 <= Bytes; I += 16) {
    __m128i A0 = Round, A1 = Round, A2 = Round, A3 = Round;
    for (int K = 0; K < N; K += 2) {
      const __m128i R0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[K] + I));
      const __m128i R1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[K + 1] + I));
      const __m128i Pair = _mm_set1_epi32(Pairs[K / 2]);
      const __m128i Lo = _mm_unpacklo_epi8(R0, R1), Hi = _mm_unpackhi_epi8(R0, R1);
      A0 = _mm_add_epi32(A0, _mm_madd_epi16(_mm_unpacklo_epi8(Lo, Zero), Pair));
      A1 = _mm_add_epi32(A1, _mm_madd_epi16(_mm_unpackhi_epi8(Lo, Zero), Pair));
      A2 = _mm_add_epi32(A2, _mm_madd_epi16(_mm_unpacklo_epi8(Hi, Zero), Pair));
      A3 = _mm_add_epi32(A3, _mm_madd_epi16(_mm_unpackhi_epi8(Hi, Zero), Pair));
    }
    const __m128i L = _mm_packs_epi32(_mm_srai_epi32(A0, kBits), _mm_srai_epi32(A1, kBits));
    const __m128i H = _mm_packs_epi32(_mm_srai_epi32(A2, kBits), _mm_srai_epi32(A3, kBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm_packus_epi16(L, H));
  }
#else
  (void)Pairs;
#endif
  for (; I < Bytes; ++I) {
    std::int32_t Acc = 0;
    for (int K = 0; K < N; ++K) Acc += std::int32_t(Rows[K][I]) * W[K];
    Out[I] = Clamp8(Acc);
  }
}

// Out[x] = sum over k of In[First[x] + k] * W[x][k] per channel, for Count pixels; N even.
// Alpha is resampled too with KeepAlpha, else the result is opaque.
void HorizontalPass(const TPixel* In, const TAxis& A, int Count, TPixel* Out, bool KeepAlpha) {
  const int N = A.N;
#ifdef __SSE2__
  const __m128i Zero = _mm_setzero_si128(), Round = _mm_set1_epi32(kHalf);
  const TPixel Or = KeepAlpha ? 0 : kOpaque;
  for (int X = 0; X < Count; ++X) {
    const TPixel* P = In + A.First[std::size_t(X)];
    const std::int32_t* W = A.Pair.data() + std::size_t(X) * std::size_t(N / 2);
    __m128i Acc = Round;
    for (int K = 0; K < N; K += 2) {
      // Two neighbours b g r a | b g r a, interleaved to b b g g r r a a, times the two weights.
      const __m128i Px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(P + K)), Zero);
      const __m128i Mixed = _mm_unpacklo_epi16(Px, _mm_srli_si128(Px, 8));
      Acc = _mm_add_epi32(Acc, _mm_madd_epi16(Mixed, _mm_set1_epi32(W[K / 2])));
    }
    const __m128i V = _mm_packs_epi32(_mm_srai_epi32(Acc, kBits), Zero);
    Out[X] = TPixel(_mm_cvtsi128_si32(_mm_packus_epi16(V, Zero))) | Or;
  }
#else
  for (int X = 0; X < Count; ++X) {
    const TPixel* P = In + A.First[std::size_t(X)];
    const std::int16_t* W = A.Weight.data() + std::size_t(X) * std::size_t(N);
    std::int32_t B = 0, G = 0, R = 0, Alpha = 0;
    for (int K = 0; K < N; ++K) {
      B += std::int32_t(P[K] & 0xFF) * W[K];
      G += std::int32_t(P[K] >> 8 & 0xFF) * W[K];
      R += std::int32_t(P[K] >> 16 & 0xFF) * W[K];
      Alpha += std::int32_t(P[K] >> 24) * W[K];
    }
    Out[X] = (KeepAlpha ? TPixel(Clamp8(Alpha)) << 24 : kOpaque) | TPixel(Clamp8(R)) << 16 |
             TPixel(Clamp8(G)) << 8 | Clamp8(B);
  }
#endif
}

}  // namespace

struct TRowResampler::TState {
  int SW = 0, SH = 0;
  TRect Window;
  TAxis CX, CY;
  int Origin = 0;  // the source column that pushed rows begin with
  bool Wide = false;  // the 16-bit path (the box keeps the 8-bit one)
  // The last CY.N needed source rows (columns CX.Lo..CX.Hi), a ring indexed by row mod N, and
  // the vertical pass's result; both padded by two pixels for the last pair of taps.
  int RowPixels = 0;
  std::vector<TPixel> Ring, Mid;
  std::vector<const std::uint8_t*> Rows;
  // The 16-bit path's: reduced rows (padded by a window of taps), the sums of the block being
  // reduced, one source row's, the vertical pass's weights eight times over.
  std::vector<std::int16_t> Ring16, Mid16, Weight8;
  std::vector<std::uint16_t> Sums, Line;
  std::vector<TPixel> Upper;  // halving both ways: the upper row of the pair, as it came
  std::vector<const std::int16_t*> Rows16;
  int Lanes = 0;     // of a reduced row
  int SumLanes = 0;  // the reduced span's pairs
  int RH = 0;        // reduced rows
  int NextOut = 0;  // the next output row (within the window)
  bool KeepAlpha = false;
  TBitmap Out;

  void PushWide(int Y, const TPixel* Row);
};

TRowResampler::TRowResampler(int SourceW, int SourceH, int Width, int Height, const TRect& Window,
                             TResampleFilter Filter)
    : FState(std::make_unique<TState>()) {
  TState& S = *FState;
  S.SW = SourceW;
  S.SH = SourceH;
  const TRect W{std::max(0, Window.Left), std::max(0, Window.Top), std::min(Width, Window.Right),
                std::min(Height, Window.Bottom)};
  if (SourceW <= 0 || SourceH <= 0 || W.Width() <= 0 || W.Height() <= 0) return;
  S.Window = W;
  S.Wide = Filter != TResampleFilter::Box;
  S.CX = MakeAxis(SourceW, Width, W.Left, W.Right, Filter, ReduceFor(SourceW, Width, Filter), S.Wide);
  if (S.Wide) {
    S.CX.Pair4.resize(4 * S.CX.Pair.size());
    for (std::size_t K = 0; K < S.CX.Pair.size(); ++K) std::fill_n(S.CX.Pair4.begin() + std::ptrdiff_t(4 * K), 4, S.CX.Pair[K]);
  }
  S.CY = MakeAxis(SourceH, Height, W.Top, W.Bottom, Filter, ReduceFor(SourceH, Height, Filter), false);
  // Column indices relative to the buffered span.
  for (int& F : S.CX.First) F -= S.CX.Lo;
  if (S.Wide) {
    const int Span = S.CX.Hi - S.CX.Lo;
    S.RowPixels = (Span + S.CX.N + 1) & ~1;
    S.Lanes = 4 * S.RowPixels;
    S.SumLanes = 8 * ((Span + 1) / 2);
    S.RH = (SourceH + S.CY.Reduce - 1) / S.CY.Reduce;
    S.Ring16.assign(std::size_t(S.CY.N) * std::size_t(S.Lanes), 0);
    S.Mid16.assign(std::size_t(S.Lanes), 0);
    S.Sums.assign(std::size_t(S.SumLanes), 0);
    S.Line.assign(std::size_t(S.SumLanes), 0);
    if (S.CX.Reduce == 2 && S.CY.Reduce == 2) S.Upper.assign(std::size_t(2 * Span), 0);
    S.Weight8.assign(std::size_t(S.CY.N) * 8, 0);
    S.Rows16.resize(std::size_t(S.CY.N));
  } else {
    S.RowPixels = S.CX.Hi - S.CX.Lo + 2;
    S.Ring.assign(std::size_t(S.CY.N) * std::size_t(S.RowPixels), 0);
    S.Mid.assign(std::size_t(S.RowPixels), 0);
    S.Rows.resize(std::size_t(S.CY.N));
  }
  S.Out = TBitmap::ForOverwrite(W.Width(), W.Height());
}

TRowResampler::~TRowResampler() = default;
TRowResampler::TRowResampler(TRowResampler&&) noexcept = default;

TRect TRowResampler::SourceNeeded() const {
  const TState& S = *FState;
  if (S.Out.Empty()) return TRect{};
  return TRect{S.CX.Lo * S.CX.Reduce, S.CY.Lo * S.CY.Reduce, std::min(S.CX.Hi * S.CX.Reduce, S.SW),
               std::min(S.CY.Hi * S.CY.Reduce, S.SH)};
}

void TRowResampler::SetRowOrigin(int Left) { FState->Origin = Left; }
void TRowResampler::KeepAlpha() { FState->KeepAlpha = true; }

bool TRowResampler::Done() const { return FState->NextOut >= FState->Out.Height(); }

void TRowResampler::TState::PushWide(int Y, const TPixel* Row) {
  const int KX = CX.Reduce, KY = CY.Reduce;
  const int R = Y / KY, Phase = Y % KY;
  const int Span = CX.Hi - CX.Lo;
  const TPixel* From = Row + (CX.Lo * KX - Origin);
  const int Avail = SW - CX.Lo * KX;
  // A block cut short by the picture's end counts its last row for the missing ones.
  const bool Last = Phase == KY - 1 || Y == SH - 1;
  const int Times = Y == SH - 1 ? KY - Phase : 1;
  std::uint16_t* Reduced = reinterpret_cast<std::uint16_t*>(Ring16.data()) + std::size_t(R % CY.N) * std::size_t(Lanes);
  if (!Upper.empty()) {
    // Copied as it came (the fastest way through a big picture's rows), summed with the lower.
    const int Take = std::min(Avail, 2 * Span);
    if (!Last) {
      std::memcpy(Upper.data(), From, sizeof(TPixel) * std::size_t(Take));
      return;
    }
    ResampleKernels::SumBlocks(Phase == 0 ? From : Upper.data(), From, Take, Span, 6, 0x8000, Reduced);
  } else if (Phase == 0 && !Last) {
    ResampleKernels::SumRow(From, Avail, KX, Span, nullptr, 0, 0, Sums.data());
  } else if (Phase > 0 || Times > 1) {
    ResampleKernels::SumRow(From, Avail, KX, Span, nullptr, 0, 0, Line.data());
    if (Phase == 0) std::fill(Sums.begin(), Sums.end(), std::uint16_t(0));
    for (int T = Last ? 1 : 0; T < Times; ++T) ResampleKernels::AddRow(Sums.data(), Line.data(), SumLanes);
  }
  if (!Last) return;
  // The block's mean times 256, centred: the sum of KX * KY pixels (at most 16 bits) shifted up
  // to 16 bits, its top bit flipped.
  int Shift = 8;
  for (int K = KX * KY; K > 1; K /= 2) --Shift;
  if (Upper.empty()) ResampleKernels::SumRow(From, Avail, KX, Span, KY > 1 ? Sums.data() : nullptr, Shift, 0x8000, Reduced);
  const int N = CY.N;
  while (NextOut < Out.Height()) {
    const int First = CY.First[std::size_t(NextOut)];
    if (std::min(First + N, RH) - 1 > R) break;
    const std::int16_t* W = CY.Weight.data() + std::size_t(NextOut) * std::size_t(N);
    // The taps past this row's last weight, all 0, are left out.
    const int Used = CY.Used[std::size_t(NextOut)];
    for (int K = 0; K < Used; ++K) {
      // A padding tap past the end repeats the last row; its weight is 0.
      Rows16[std::size_t(K)] = Ring16.data() + std::size_t(std::min(First + K, RH - 1) % N) * std::size_t(Lanes);
      std::fill_n(Weight8.data() + 8 * std::size_t(K), 8, W[K]);
    }
    ResampleKernels::Vertical(Rows16.data(), Weight8.data(), Used, SumLanes, Mid16.data());
    ResampleKernels::Horizontal(Mid16.data(), CX.First.data(), CX.Used.data(), CX.Weight.data(), CX.Pair4.data(),
                                CX.N, kWideShift, Out.Width(), Out.ScanLine(NextOut), KeepAlpha);
    ++NextOut;
  }
}

void TRowResampler::Push(int Y, const TPixel* Row) noexcept {
  TState& S = *FState;
  if (Done() || Y < S.CY.Lo * S.CY.Reduce || Y >= std::min(S.CY.Hi * S.CY.Reduce, S.SH)) return;
  if (S.Wide) {
    S.PushWide(Y, Row);
    return;
  }
  const int N = S.CY.N;
  const int Span = S.CX.Hi - S.CX.Lo;
  std::memcpy(S.Ring.data() + std::size_t(Y % N) * std::size_t(S.RowPixels), Row + (S.CX.Lo - S.Origin),
              sizeof(TPixel) * std::size_t(Span));
  // Every output row whose last tap is this row (or an earlier one) can be made now.
  while (!Done()) {
    const int First = S.CY.First[std::size_t(S.NextOut)];
    const int Last = std::min(First + N, S.SH) - 1;
    if (Last > Y) break;
    for (int K = 0; K < N; ++K) {
      // A padding tap past the end repeats the last row; its weight is 0.
      const int R = std::min(First + K, S.SH - 1);
      S.Rows[std::size_t(K)] = reinterpret_cast<const std::uint8_t*>(
          S.Ring.data() + std::size_t(R % N) * std::size_t(S.RowPixels));
    }
    VerticalPass(S.Rows.data(), S.CY.Weight.data() + std::size_t(S.NextOut) * std::size_t(N),
                 S.CY.Pair.data() + std::size_t(S.NextOut) * std::size_t(N / 2), N,
                 int(sizeof(TPixel)) * Span, reinterpret_cast<std::uint8_t*>(S.Mid.data()));
    HorizontalPass(S.Mid.data(), S.CX, S.Out.Width(), S.Out.ScanLine(S.NextOut), S.KeepAlpha);
    ++S.NextOut;
  }
}

TBitmap TRowResampler::Take() { return std::move(FState->Out); }

TBitmap Resample(const TBitmap& Source, int Width, int Height, const TRect& Window,
                 TResampleFilter Filter) {
  if (Width <= 0 || Height <= 0 || Source.Empty()) return TBitmap();
  TRowResampler Rows(Source.Width(), Source.Height(), Width, Height, Window, Filter);
  const TRect Need = Rows.SourceNeeded();
  for (int Y = Need.Top; Y < Need.Bottom; ++Y) Rows.Push(Y, Source.ScanLine(Y));
  return Rows.Take();
}

TBitmap Resample(const TBitmap& Source, int Width, int Height) {
  return Resample(Source, Width, Height, TRect{0, 0, Width, Height});
}
