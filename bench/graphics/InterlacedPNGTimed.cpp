// An interlaced 24 MP PNG (6000x4000, photo-like, Paeth-filtered) reduced by its rows to its
// 1620x1080 fit view, and its middle 1920x1080 cut out (the centre mode), against the whole
// decode at full size alone: the time of each and what each holds. An interlaced picture is
// decoded whole before its rows are handed over, so the views cost the whole decode and a little. Timed side by side without the benchmark library, so that it also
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

TBitmap CentreView(const TPictureBytes& Bytes, int W, int H) {
  TCut Cut;
  Cut.Out = TBitmap::ForOverwrite(std::min(W, 1920), std::min(H, 1080));
  Cut.Left = (W - Cut.Out.Width()) / 2;
  Cut.First = (H - Cut.Out.Height()) / 2;
  DecodePNGRows(Bytes, Cut);
  return std::move(Cut.Out);
}

TBitmap FitView(const TPictureBytes& Bytes, int W, int H) {
  const int VW = W * 1080 / H, VH = 1080;
  TRowResampler Rows(W, H, VW, VH, TRect{0, 0, VW, VH});
  TFeed Feed;
  Feed.Rows = &Rows;
  Feed.Need = Rows.SourceNeeded();
  DecodePNGRows(Bytes, Feed);
  return Rows.Take();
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
    std::vector<double> Ms;
  };
  TWay Ways[] = {{Fit, "fit view by its rows", {}}, {Centre, "centre view by its rows", {}},
                 {Whole, "whole decode at full size", {}}};
  volatile std::uint32_t Sink = 0;
  for (int R = 0; R < Rounds; ++R)
    for (TWay& Way : Ways)
      Way.Ms.push_back(Milliseconds([&] {
        const TBitmap Out = Way.View == Fit      ? FitView(Bytes, W, H)
                            : Way.View == Centre ? CentreView(Bytes, W, H)
                                                 : DecodePNG(File);
        Sink = Sink + Out.Pixel(R, R);
      }));
  // Each holds the picture at full size while it decodes.
  const double HeldMiB = double(W) * H * 4 / (1 << 20);
  for (const TWay& Way : Ways)
    std::printf("%-28s %8.1f ms (median of %d), holds %6.1f MiB\n", Way.Name, Median(Way.Ms), Rounds, HeldMiB);
  for (int I = 0; I < 2; ++I)
    std::printf("ratio %s / %s = %.3f\n", Ways[I].Name, Ways[2].Name, Median(Ways[I].Ms) / Median(Ways[2].Ms));
  return 0;
}
