#include "graphics/Motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

double MotionZoom(TMotion Motion) {
  return Motion == TMotion::Lively ? 1.15 : Motion == TMotion::Gentle ? 1.08 : 1.0;
}

TMotionPath MotionPathFor(TMotion Motion, std::uint32_t Seed) {
  if (Motion == TMotion::Off) return {};
  std::uint32_t X = Seed * 0x9E3779B1u + 0x7F4A7C15u;
  const auto Next = [&X] {  // xorshift: a few well-spread numbers from one seed
    X ^= X << 13, X ^= X >> 17, X ^= X << 5;
    return double(X % 10000) / 10000.0;
  };
  TMotionPath P;
  const bool In = Next() < 0.5;
  P.StartZoom = In ? 1.0 : MotionZoom(Motion);
  P.EndZoom = In ? MotionZoom(Motion) : 1.0;
  P.FocusX = 0.125 + 0.75 * Next();
  P.FocusY = 0.125 + 0.75 * Next();
  return P;
}

TSourceRect MotionSourceRect(const TMotionPath& Path, int W, int H, double T) {
  T = std::clamp(T, 0.0, 1.0);
  const double Zoom = Path.StartZoom * std::pow(Path.EndZoom / Path.StartZoom, T);
  TSourceRect R;
  R.Width = W / Zoom, R.Height = H / Zoom;
  R.Left = Path.FocusX * (W - R.Width);
  R.Top = Path.FocusY * (H - R.Height);
  return R;
}

void DrawMotionFrame(const TBitmap& Frame, const TSourceRect& Source, TBitmap& Out) {
  const int W = Frame.Width(), H = Frame.Height();
  if (Out.Width() != W || Out.Height() != H) Out = TBitmap::ForOverwrite(W, H);
  if (W == 0 || H == 0) return;
  if (Source.Left == 0 && Source.Top == 0 && Source.Width == W && Source.Height == H) {
    for (int Y = 0; Y < H; ++Y) std::memcpy(Out.ScanLine(Y), Frame.ScanLine(Y), std::size_t(W) * sizeof(TPixel));
    return;
  }
  // Each output pixel's centre mapped into the source; positions in 1/256 of a pixel.
  const auto Taps = [](int Count, double Start, double Extent, int Limit, std::vector<int>& Index,
                       std::vector<int>& Weight) {
    Index.resize(std::size_t(Count)), Weight.resize(std::size_t(Count));
    for (int I = 0; I < Count; ++I) {
      const double P = std::clamp(Start + (I + 0.5) * Extent / Count - 0.5, 0.0, double(Limit - 1));
      const int Fixed = int(std::lround(P * 256));
      Index[std::size_t(I)] = std::min(Fixed >> 8, Limit - 1);
      Weight[std::size_t(I)] = Index[std::size_t(I)] + 1 < Limit ? (Fixed & 255) : 0;
    }
  };
  std::vector<int> XI, XW, YI, YW;
  Taps(W, Source.Left, Source.Width, W, XI, XW);
  Taps(H, Source.Top, Source.Height, H, YI, YW);
  // Two channels at a time in one 32-bit word (red and blue, alpha and green): each weighted sum
  // stays below 2^16 in its half, so four multiplies make a pixel.
  const auto Mix = [](std::uint32_t A, std::uint32_t B, std::uint32_t W) {
    const std::uint32_t K = 256 - W;
    const std::uint32_t RB = ((A & 0x00FF00FFu) * K + (B & 0x00FF00FFu) * W + 0x00800080u) >> 8 & 0x00FF00FFu;
    const std::uint32_t AG = ((A >> 8 & 0x00FF00FFu) * K + (B >> 8 & 0x00FF00FFu) * W + 0x00800080u) & 0xFF00FF00u;
    return RB | AG;
  };
  // The source columns the output reads, blended down first for each output row.
  const int From = XI.front(), To = std::min(W - 1, XI.back() + 1);
  const std::size_t Span = std::size_t(To - From + 1);
  std::vector<std::uint32_t> Row(Span + 1);  // one beyond the columns read: a weight of 0 reads it
  for (int Y = 0; Y < H; ++Y) {
    const TPixel* A = Frame.ScanLine(YI[std::size_t(Y)]) + From;
    const TPixel* B = Frame.ScanLine(std::min(YI[std::size_t(Y)] + 1, H - 1)) + From;
    const std::uint32_t WY = std::uint32_t(YW[std::size_t(Y)]);
    if (WY == 0) std::memcpy(Row.data(), A, Span * sizeof(std::uint32_t));
    else
      for (std::size_t X = 0; X < Span; ++X) Row[X] = Mix(A[X], B[X], WY);
    TPixel* D = Out.ScanLine(Y);
    for (int X = 0; X < W; ++X) {
      const std::size_t L = std::size_t(XI[std::size_t(X)] - From);
      const std::uint32_t WX = std::uint32_t(XW[std::size_t(X)]);
      D[X] = Mix(Row[L], Row[L + 1], WX);
    }
  }
}
