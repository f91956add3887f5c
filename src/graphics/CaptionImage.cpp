/*
 * Turns a text's coverage into a captioned band with straight alpha, then blends that band into a
 * frame. CaptionPixels softens the coverage into a shadow, then stacks band, shadow and text in
 * each pixel. OverlayCaption later mixes the stored result into the frame's colours, so one
 * caption image can serve many frames.
 */
#include "graphics/CaptionImage.h"

#include <algorithm>
#include <vector>

namespace {

// A box blur of Radius across and down, twice: close to a Gaussian, cheap on a caption's band.
std::vector<std::uint8_t> Soften(const std::vector<std::uint8_t>& In, int W, int H, int Radius) {
  std::vector<std::uint8_t> A = In, B(In.size());
  const int N = 2 * Radius + 1;
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        int Sum = 0;
        // Columns past an edge repeat the edge pixel, so the sum has N terms everywhere and
        // dividing by N keeps it within a byte.
        for (int K = -Radius; K <= Radius; ++K) Sum += A[std::size_t(Y) * W + std::clamp(X + K, 0, W - 1)];
        B[std::size_t(Y) * W + X] = std::uint8_t(Sum / N);
      }
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        int Sum = 0;
        for (int K = -Radius; K <= Radius; ++K) Sum += B[std::size_t(std::clamp(Y + K, 0, H - 1)) * W + X];
        A[std::size_t(Y) * W + X] = std::uint8_t(Sum / N);
      }
  }
  return A;
}

}  // namespace

TBitmap CaptionPixels(const std::vector<std::uint8_t>& Coverage, int W, int H, int FontHeight) {
  TBitmap Out(W, H, 0);
  if (W <= 0 || H <= 0) return Out;
  const int Offset = std::max(1, FontHeight / 16), Radius = std::max(1, FontHeight / 12);
  const std::vector<std::uint8_t> Shadow = Soften(Coverage, W, H, Radius);
  constexpr int BandAlpha = 96, ShadowAlpha = 220;  // of 255
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const int SX = X - Offset, SY = Y - Offset;
      // The first Offset rows and columns have no shadow source, so only the band darkens them.
      const int S = SX >= 0 && SY >= 0 ? Shadow[std::size_t(SY) * W + SX] * ShadowAlpha / 255 : 0;
      // Black band, then black shadow over it: alpha adds as over does.
      const int Dark = S + BandAlpha * (255 - S) / 255;
      const int C = Coverage[std::size_t(Y) * W + X];
      const int A = C + Dark * (255 - C) / 255;
      // Only the text adds light, so its share of A is the grey: C = 128 without shadow gives Dark
      // 96, A 175 and Grey 186.
      const int Grey = A == 0 ? 0 : C * 255 / A;  // white text over black, in straight alpha
      Out.Pixel(X, Y) = TPixel(std::uint32_t(A) << 24 | std::uint32_t(Grey) << 16 | std::uint32_t(Grey) << 8 |
                               std::uint32_t(Grey));
    }
  return Out;
}

void OverlayCaption(TBitmap& Frame, const TCaptionImage& Caption) {
  if (Caption.Empty()) return;
  const TRect R = Intersection(Caption.At, Bounds(0, 0, Frame.Width(), Frame.Height()));
  for (int Y = R.Top; Y < R.Bottom; ++Y) {
    const TPixel* S = Caption.Pixels.ScanLine(Y - Caption.At.Top) - Caption.At.Left;
    TPixel* D = Frame.ScanLine(Y);
    for (int X = R.Left; X < R.Right; ++X) {
      const std::uint32_t P = S[X], A = P >> 24;
      if (A == 0) continue;
      // The frame keeps its own alpha; only the three colour bytes are blended, each rounded to
      // nearest by the 127.
      std::uint32_t Q = D[X], Out = Q & 0xFF000000u;
      for (int Shift = 0; Shift < 24; Shift += 8) {
        const std::uint32_t Top = P >> Shift & 0xFF, Under = Q >> Shift & 0xFF;
        Out |= ((Top * A + Under * (255 - A) + 127) / 255) << Shift;
      }
      D[X] = TPixel(Out);
    }
  }
}
