// An interlaced 24 MP PNG (6000x4000, photo-like, Paeth-filtered) reduced row by row to its
// 1620x1080 fit view, in each way of reading its passes, against the way that holds the first six
// passes (the even rows, half the picture) until the seventh brings the odd rows: the time of
// each and what it holds at the picture's size; and its middle 1920x1080 cut out (the centre
// mode), where the rows below those shown are decoded once. The whole decode at full size is timed beside
// them as what a decode costs. Timed side by side without the benchmark library, so that it also
// runs as the 32-bit Windows program under Wine; rounds take the ways by turns and the medians
// are compared. A PNG file named on the command line is taken instead of the made one.
#include <cmath>
#include <cstdio>
#include <cstring>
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

struct TCut : TRowSink {
  TBitmap Out;
  int Left = 0, First = 0;
  int Top() const noexcept override { return First; }
  int Bottom() const noexcept override { return First + Out.Height(); }
  void Row(int Y, const TPixel* Pixels) noexcept override {
    std::memcpy(Out.ScanLine(Y - First), Pixels + Left, sizeof(TPixel) * std::size_t(Out.Width()));
  }
};

TBitmap CentreView(const TPictureBytes& Bytes, int W, int H, unsigned Streamed) {
  TCut Cut;
  Cut.Out = TBitmap::ForOverwrite(std::min(W, 1920), std::min(H, 1080));
  Cut.Left = (W - Cut.Out.Width()) / 2;
  Cut.First = (H - Cut.Out.Height()) / 2;
  DecodePNGRows(Bytes, Cut, Streamed);
  return std::move(Cut.Out);
}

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
  enum TView { Fit, Centre, Whole };
  struct TWay {
    TView View;
    const char* Name;
    unsigned Streamed;
    std::vector<double> Ms;
  };
  TWay Ways[] = {{Fit, "fit: all passes read in step", 0x7F, {}},
                 {Fit, "fit: passes 1-3 held by the 4th's reader", 0x78, {}},
                 {Fit, "fit: passes 1-4 held by the 5th's reader", 0x70, {}},
                 {Fit, "fit: passes 1-5 held by the 6th's reader", 0x60, {}},
                 {Fit, "fit: passes 1-6 held (the even rows)", 0x40, {}},
                 {Centre, "centre: all passes read in step", 0x7F, {}},
                 {Centre, "centre: passes 1-6 held (the even rows)", 0x40, {}},
                 {Whole, "whole decode at full size", 0, {}}};
  volatile std::uint32_t Sink = 0;
  for (int R = 0; R < Rounds; ++R)
    for (TWay& Way : Ways)
      Way.Ms.push_back(Milliseconds([&] {
        const TBitmap Out = Way.View == Fit      ? FitView(Bytes, W, H, Way.Streamed)
                            : Way.View == Centre ? CentreView(Bytes, W, H, Way.Streamed)
                                                 : DecodePNG(File);
        Sink = Sink + Out.Pixel(R, R);
      }));
  for (const TWay& Way : Ways)
    std::printf("%-44s %8.1f ms (median of %d), holds %6.1f MiB%s\n", Way.Name, Median(Way.Ms), Rounds,
                Way.View != Whole ? HeldMiB(W, H, Way.Streamed) : double(W) * H * 4 / (1 << 20),
                Way.View != Whole && Way.Streamed == kPNGStreamedPasses ? "  <- the default" : "");
  for (const TWay& Way : Ways) {
    const TWay* Baseline = nullptr;
    for (const TWay& B : Ways)
      if (B.View == (Way.View == Whole ? Fit : Way.View) && B.Streamed == 0x40) Baseline = &B;
    if (Baseline != &Way)
      std::printf("ratio %s / %s = %.3f\n", Way.Name, Baseline->Name, Median(Way.Ms) / Median(Baseline->Ms));
  }
  return 0;
}
