// An interlaced 24 MP PNG (6000x4000, photo-like, Paeth-filtered) reduced row by row to its
// 1620x1080 fit view, in each way of reading its passes, against the way that holds the first six
// passes (the even rows, half the picture) until the seventh brings the odd rows: the time of
// each and what it holds at the picture's size. The whole decode at full size is timed beside
// them as what a decode costs. Timed side by side without the benchmark library, so that it also
// runs as the 32-bit Windows program under Wine; rounds take the ways by turns and the medians
// are compared. A PNG file named on the command line is taken instead of the made one.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>

#include "../Timed.h"
#include "graphics/PNGImage.h"
#include "graphics/Resample.h"
#include "tests/support/SyntheticPng.h"

namespace {

constexpr int Rounds = 5;

std::vector<std::uint8_t> Photo(int W, int H) {
  std::uint32_t Noise = 12345;
  return SyntheticInterlacedPng(W, H, PNG_COLOR_TYPE_RGB, 8, [&](int X, int Y, int C) {
    Noise = Noise * 1664525u + 1013904223u;
    const double V = C == 0 ? 128 + 100 * std::sin(X * 0.003 + Y * 0.001)
                   : C == 1 ? 128 + 90 * std::cos(Y * 0.004)
                            : (X + Y) * 255.0 / 10000;
    return unsigned(std::clamp(int(V) + int(Noise >> 28) - 8, 0, 255));
  }, {}, {}, true);
}

struct TFeed : TRowSink {
  TRowResampler* Rows = nullptr;
  TRect Need;
  int Top() const noexcept override { return Need.Top; }
  int Bottom() const noexcept override { return Need.Bottom; }
  void Row(int Y, const TPixel* Pixels) noexcept override { Rows->Push(Y, Pixels); }
};

TBitmap FitView(const TPictureBytes& Bytes, int W, int H, unsigned Streamed) {
  const int VW = W * 1080 / H, VH = 1080;
  TRowResampler Rows(W, H, VW, VH, TRect{0, 0, VW, VH});
  TFeed Feed;
  Feed.Rows = &Rows;
  Feed.Need = Rows.SourceNeeded();
  DecodePNGRows(Bytes, Feed, Streamed);
  return Rows.Take();
}

// The bytes held whole by the way: the passes each reader holds before its own.
double HeldMiB(int W, int H, unsigned Streamed) {
  double Bytes = 0;
  for (int P = 0; P < 6; ++P)
    if (!(Streamed >> P & 1)) Bytes += double(PNG_PASS_ROWS(png_uint_32(H), P)) * PNG_PASS_COLS(png_uint_32(W), P) * 4;
  return Bytes / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::uint8_t> File;
  if (argc > 1) {
    std::ifstream In(argv[1], std::ios::binary);
    File.assign(std::istreambuf_iterator<char>(In), {});
  } else {
    File = Photo(6000, 4000);
  }
  const TPictureBytes Bytes = TPictureBytes::Borrow(File);
  const TPNGHeader Header = ReadPNGHeader(Bytes);
  const int W = Header.Width, H = Header.Height;
  std::printf("interlaced %dx%d PNG of %zu bytes%s\n", W, H, File.size(), Header.Interlaced ? "" : " (NOT interlaced)");
  struct TWay {
    const char* Name;
    unsigned Streamed;  // 0: the whole decode
    std::vector<double> Ms;
  };
  TWay Ways[] = {{"all passes read in step", 0x7F, {}},
                 {"passes 1-3 held by the 4th's reader", 0x78, {}},
                 {"passes 1-4 held by the 5th's reader", 0x70, {}},
                 {"passes 1-5 held by the 6th's reader", 0x60, {}},
                 {"passes 1-6 held (the even rows)", 0x40, {}},
                 {"whole decode at full size", 0, {}}};
  volatile std::uint32_t Sink = 0;
  for (int R = 0; R < Rounds; ++R)
    for (TWay& Way : Ways)
      Way.Ms.push_back(Milliseconds([&] {
        if (Way.Streamed) {
          const TBitmap View = FitView(Bytes, W, H, Way.Streamed);
          Sink = Sink + View.Pixel(R, R);
        } else {
          const TBitmap Whole = DecodePNG(File);
          Sink = Sink + Whole.Pixel(R, R);
        }
      }));
  const double Baseline = Median(Ways[4].Ms);
  for (const TWay& Way : Ways)
    std::printf("%-38s %8.1f ms (median of %d), holds %6.1f MiB%s\n", Way.Name, Median(Way.Ms), Rounds,
                Way.Streamed ? HeldMiB(W, H, Way.Streamed) : double(W) * H * 4 / (1 << 20),
                Way.Streamed == kPNGStreamedPasses ? "  <- the default" : "");
  for (const TWay& Way : Ways)
    if (Way.Streamed != 0x40)
      std::printf("ratio %s / passes 1-6 held = %.3f\n", Way.Name, Median(Way.Ms) / Baseline);
  return 0;
}
