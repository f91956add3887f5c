// The Catmull-Rom reduction of a big photo to the view against a plain copy of the photo (what
// any reduction must at least do: read every pixel once), timed side by side without the
// benchmark library, so that it also runs as the 32-bit Windows program under Wine, the code
// users run: 6000x4000 to a 1920x1080 stretch (blocks averaged first) and 3000x2000, a 24 MP JPEG
// decoded at 4/8, to its 1620x1080 fit view (the cubic alone). Rounds alternate the two ways;
// the medians are compared.
#include <cstdio>
#include <cstring>
#include <vector>

#include "../Timed.h"
#include "graphics/Resample.h"

namespace {

constexpr int Rounds = 15;

TBitmap Photo(int W, int H) {
  TBitmap B = TBitmap::ForOverwrite(W, H);
  std::uint32_t Seed = 1;
  for (int Y = 0; Y < H; ++Y) {
    TPixel* P = B.ScanLine(Y);
    for (int X = 0; X < W; ++X) P[X] = kOpaque | ((Seed = Seed * 1664525u + 1013904223u) >> 8 & 0x3F3F3F) | PixelRGB(std::uint8_t(X / 32), std::uint8_t(Y / 24), 96);
  }
  return B;
}

void Compare(int SW, int SH, int W, int H) {
  const TBitmap Source = Photo(SW, SH);
  TBitmap Copy = TBitmap::ForOverwrite(SW, SH);
  std::vector<double> Copies, Scales;
  volatile std::uint32_t Sink = 0;
  for (int R = 0; R < Rounds; ++R) {
    Copies.push_back(Milliseconds([&] {
      std::memcpy(Copy.ScanLine(0), Source.ScanLine(0), std::size_t(SW) * std::size_t(SH) * sizeof(TPixel));
    }));
    Sink = Sink + Copy.Pixel(R, R);
    TBitmap Out;
    Scales.push_back(Milliseconds([&] { Out = Resample(Source, W, H); }));
    Sink = Sink + Out.Pixel(R, R);
  }
  const double C = Median(Copies), S = Median(Scales);
  std::printf("copy %dx%d: %.2f ms; Catmull-Rom to %dx%d: %.2f ms (medians of %d)\n", SW, SH, C, W, H, S, Rounds);
  std::printf("ratio Catmull-Rom %dx%d to %dx%d / copy = %.3f\n", SW, SH, W, H, S / C);
}

}  // namespace

int main() {
  Compare(6000, 4000, 1920, 1080);
  Compare(3000, 2000, 1620, 1080);
  return 0;
}
