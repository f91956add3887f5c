#include "graphics/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/JPEGImage.h"
#include "graphics/SystemColors.h"

TRect PlacementRect(int w, int h, int W, int H, bool Stretch) {
  if (Stretch) return TRect{0, 0, W, H};
  // C++ integer division truncates toward zero, as the view's centring does.
  return Bounds((W - w) / 2, (H - h) / 2, w, h);
}

// ---------------------------------------------------------------------------------------------
// Resampling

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
// Background

TPixel GradientRowColor(TColor Start, TColor Stop, int Row, int Rows) {
  const TColor A = ColorToRGB(Start), B = ColorToRGB(Stop);
  if (Rows <= 1) return ColorToPixel(A);
  // The exact value rounded to the nearest integer, halves up.
  auto Mix = [&](int From, int To) {
    const int Den = Rows - 1;
    return std::uint8_t((2 * (From * Den + (To - From) * Row) + Den) / (2 * Den));
  };
  return PixelRGB(Mix(RedOf(A), RedOf(B)), Mix(GreenOf(A), GreenOf(B)),
                  Mix(BlueOf(A), BlueOf(B)));
}

void PaintGradient(TBitmap& Target, TColor Start, TColor Stop) {
  for (int Y = 0; Y < Target.Height(); ++Y) {
    const TPixel C = GradientRowColor(Start, Stop, Y, Target.Height());
    std::fill(Target.ScanLine(Y), Target.ScanLine(Y) + Target.Width(), C);
  }
}

void PaintTiled(TBitmap& Target, const TBitmap& Texture) {
  if (Texture.Empty()) return;
  const int TW = Texture.Width();
  for (int Y = 0; Y < Target.Height(); ++Y) {
    const TPixel* Src = Texture.ScanLine(Y % Texture.Height());
    TPixel* Dst = Target.ScanLine(Y);
    for (int X = 0; X < Target.Width(); X += TW)
      std::memcpy(Dst + X, Src, sizeof(TPixel) * std::size_t(std::min(TW, Target.Width() - X)));
  }
}

TBitmap RenderGraphic(const TGraphic& Graphic, TPixel Under) {
  if (Graphic.Empty()) return TBitmap();
  TBitmap Out(Graphic.Width(), Graphic.Height(), Under);
  Out.Canvas().Draw(0, 0, Graphic);
  return Out;
}

void TBackground::SetTexture(const TGraphic& Picture) {
  Texture = RenderGraphic(Picture, PixelRGB(255, 255, 255));
  ShowTexture = true;
}

void TBackground::Paint(TBitmap& Frame) const {
  if (ShowTexture)
    PaintTiled(Frame, Texture);
  else
    PaintGradient(Frame, GradientColorStart, GradientColorStop);
}

// ---------------------------------------------------------------------------------------------
// The picture view

TPictureView::TPictureView() = default;
TPictureView::~TPictureView() = default;

void TPictureView::SetViewSize(int Width, int Height) {
  if (Width == FViewW && Height == FViewH) return;
  FViewW = std::max(0, Width);
  FViewH = std::max(0, Height);
  FViewImageValid = false;
  ++FVersion;
}

void TPictureView::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  FViewImageValid = false;
  ++FVersion;
}

void TPictureView::Materialise() {
  if (!FPendingJPEG) return;
  try {
    FBitmap = DecodeJPEG(*FPendingJPEG);
  } catch (...) {
    // The reduced decode of the same data succeeded; should the full one fail after all, the
    // reduced pixels scaled up stand in rather than failing a repaint.
    FBitmap = Resample(FReduced, FWidth, FHeight);
  }
  FPendingJPEG.reset();
  FReduced = TBitmap();
}

void TPictureView::ShowPicture(const TGraphic& Picture) {
  const int W = Picture.Width(), H = Picture.Height();
  const auto* Jpeg = dynamic_cast<const TJPEGImage*>(&Picture);
  const bool Covers = !Picture.GetTransparent();
  if (Jpeg && Covers && !Jpeg->Empty() && FStretch && FViewW > 0 && FViewH > 0 &&
      JPEGDenominatorFor(W, H, FViewW, FViewH) > 1) {
    TBitmap Reduced = Jpeg->DecodeReduced(FViewW, FViewH);
    FPendingJPEG = Jpeg->Data();
    FReduced = std::move(Reduced);
    FBitmap = TBitmap();
    FWidth = W;
    FHeight = H;
  } else {
    if (Covers) {
      // Every old pixel is painted over, so none needs to be kept (or decoded).
      FPendingJPEG.reset();
      FReduced = TBitmap();
      FBitmap = TBitmap(W, H);
    } else {
      Materialise();
      FBitmap.SetWidth(W);
      FBitmap.SetHeight(H);
    }
    FWidth = W;
    FHeight = H;
    FBitmap.Canvas().Draw(0, 0, Picture);
  }
  FViewImageValid = false;
  ++FVersion;
}

const TBitmap& TPictureView::DisplayBitmap() {
  Materialise();
  return FBitmap;
}

const TBitmap& TPictureView::ViewImage() {
  if (FViewImageValid) return FViewImage;
  const TRect P = Placement();
  if (Empty() || P.Width() <= 0 || P.Height() <= 0) {
    FViewImage = TBitmap();
  } else if (FPendingJPEG && FStretch) {
    FViewImage = Resample(FReduced, P.Width(), P.Height());
  } else if (!FStretch) {
    FViewImage = TBitmap();  // drawn straight from the display bitmap
  } else {
    FViewImage = Resample(DisplayBitmap(), P.Width(), P.Height());
  }
  FViewImageValid = true;
  return FViewImage;
}

void ComposeFrame(TBitmap& Frame, const TBackground& Background, TPictureView& View) {
  Frame.SetSize(View.ViewWidth(), View.ViewHeight());
  Background.Paint(Frame);
  if (View.Empty()) return;
  const TRect P = View.Placement();
  const TBitmap& Image = View.Stretch() ? View.ViewImage() : View.DisplayBitmap();
  // An opaque copy of the overlap of the image (at P) and the frame.
  const int X0 = std::max(0, P.Left), X1 = std::min(Frame.Width(), P.Left + Image.Width());
  const int Y0 = std::max(0, P.Top), Y1 = std::min(Frame.Height(), P.Top + Image.Height());
  if (X0 >= X1) return;
  for (int Y = Y0; Y < Y1; ++Y)
    std::memcpy(Frame.ScanLine(Y) + X0, Image.ScanLine(Y - P.Top) + (X0 - P.Left),
                sizeof(TPixel) * std::size_t(X1 - X0));
}
