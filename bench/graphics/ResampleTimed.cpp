// The program's reduction of a big photo to the view, timed side by side without the benchmark
// library, so that it also runs as the 32-bit Windows program under Wine, the code users run:
// - against a plain copy of the photo (what any reduction must at least do: read every pixel
//   once) and against the widened Catmull-Rom the program had before: 6000x4000 to a 1920x1080
//   stretch (blocks averaged first) and 3000x2000, a 24 MP JPEG decoded at 4/8, to its 1620x1080
//   fit view (the filter alone);
// - the photo path, a JPEG decoded at its DCT scale and then filtered to the fit view, with the
//   filter before beside it (target: at most 1.2x): 4000x3000 to 1440x1080 and 1800x1350, and
//   6000x4000 to 1620x1080; and the same decoded at one eighth more.
// Rounds alternate the ways; the medians are compared.
#include <cstdio>
#include <cstring>
#include <vector>

#include "../Timed.h"
#include "WidenedCatmullRom.h"
#include "graphics/JPEGImage.h"
#include "graphics/Resample.h"
#include "tests/support/SyntheticJpeg.h"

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
  std::vector<double> Copies, Scales, Before;
  volatile std::uint32_t Sink = 0;
  for (int R = 0; R < Rounds; ++R) {
    Copies.push_back(Milliseconds([&] {
      std::memcpy(Copy.ScanLine(0), Source.ScanLine(0), std::size_t(SW) * std::size_t(SH) * sizeof(TPixel));
    }));
    Sink = Sink + Copy.Pixel(R, R);
    TBitmap Out;
    Scales.push_back(Milliseconds([&] { Out = Resample(Source, W, H); }));
    Sink = Sink + Out.Pixel(R, R);
    Before.push_back(Milliseconds([&] { Out = WidenedCatmullRom::Resample(Source, W, H); }));
    Sink = Sink + Out.Pixel(R, R);
  }
  const double C = Median(Copies), S = Median(Scales), B = Median(Before);
  std::printf("copy %dx%d: %.2f ms; windowed sinc to %dx%d: %.2f ms; widened Catmull-Rom before: %.2f ms (medians of %d)\n",
              SW, SH, C, W, H, S, B, Rounds);
  std::printf("ratio windowed sinc %dx%d to %dx%d / copy = %.3f\n", SW, SH, W, H, S / C);
  std::printf("ratio windowed sinc %dx%d to %dx%d / Catmull-Rom before = %.3f\n", SW, SH, W, H, S / B);
}

// The JPEG decoded at the scale the program takes for the view, then filtered by each filter.
// Also at one eighth more than that scale, which leaves more of the detail near the view's limit
// to the filter.
void ComparePhotoPath(int SW, int SH, int W, int H) {
  const std::vector<std::uint8_t> Jpeg = PhotoJpeg(SW, SH);
  const int M = JPEGScaleFor(SW, SH, W, H);
  // The filter the picture source takes for rows at that scale.
  const TResampleFilter Filter = JPEGSource(TPictureBytes::Borrow(Jpeg))->FilterAt(M);
  const TRect View{0, 0, W, H};
  std::vector<double> Now, Before, Larger;
  volatile std::uint32_t Sink = 0;
  for (int R = 0; R < Rounds; ++R) {
    TBitmap Out;
    Now.push_back(Milliseconds([&] { Out = Resample(DecodeJPEG(Jpeg, M), W, H, View, Filter); }));
    Sink = Sink + Out.Pixel(R, R);
    Before.push_back(Milliseconds([&] { Out = WidenedCatmullRom::Resample(DecodeJPEG(Jpeg, M), W, H); }));
    Sink = Sink + Out.Pixel(R, R);
    if (M < 8) Larger.push_back(Milliseconds([&] { Out = Resample(DecodeJPEG(Jpeg, M + 1), W, H); }));
    Sink = Sink + Out.Pixel(R, R);
  }
  const double N = Median(Now), B = Median(Before);
  std::printf("JPEG %dx%d at %d/8 to %dx%d: windowed sinc %.2f ms, widened Catmull-Rom before %.2f ms (medians of %d)\n",
              SW, SH, M, W, H, N, B, Rounds);
  std::printf("ratio photo path %dx%d to %dx%d, windowed sinc / Catmull-Rom before = %.3f (target: at most 1.2)\n", SW,
              SH, W, H, N / B);
  if (M < 8)
    std::printf("ratio photo path %dx%d to %dx%d at %d/8, windowed sinc / Catmull-Rom before at %d/8 = %.3f\n", SW, SH,
                W, H, M + 1, M, Median(Larger) / B);
}

}  // namespace

int main() {
  Compare(6000, 4000, 1920, 1080);
  Compare(3000, 2000, 1620, 1080);
  ComparePhotoPath(4000, 3000, 1440, 1080);
  ComparePhotoPath(4000, 3000, 1800, 1350);
  ComparePhotoPath(6000, 4000, 1620, 1080);
  return 0;
}
