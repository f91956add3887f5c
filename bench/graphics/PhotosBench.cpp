// Photos as cameras and wallpapers bring them, side by side with their baselines in one run:
// - a 6000x4000 JPEG stored on its side (Exif orientation 6), fitted to 1920x1080, against an
//   upright 4000x6000 JPEG fitted the same way (target: at most 1.2x on this shared machine; the
//   turn is made on the reduced decode), and against turning the full-size decode first;
// - a 3840x2160 RGBA PNG decoded through our wrapper, against libpng's own simplified reader
//   (target: at most 1.2x), and shown fitted to 1920x1080;
// - the same PNG with every alpha 255 (an alpha channel, yet opaque) loaded and fitted as the
//   slideshow does, row by row, against its bare decode: one decode, not two (about 1x);
// - the PNG with alpha loaded and fitted as the slideshow does (kept as its bytes, its rows
//   blended over what lies beneath for the view), against the way through its whole decode.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "SideBySide.h"
#include "graphics/Compositor.h"
#include "graphics/Exif.h"
#include "graphics/JPEGImage.h"
#include "graphics/PNGImage.h"
#include "graphics/Resample.h"
#include "tests/support/SyntheticJpeg.h"

namespace {

// Smooth shading with fine noise, so that the entropy decoders have realistic work.
std::uint8_t Sample(int X, int Y, int C, std::uint32_t& Noise) {
  Noise = Noise * 1664525u + 1013904223u;
  const int N = int(Noise >> 28) - 8;
  const double V = C == 0 ? 128 + 100 * std::sin(X * 0.003 + Y * 0.001)
                 : C == 1 ? 128 + 90 * std::cos(Y * 0.004)
                          : (X + Y) * 255.0 / 10000;
  return std::uint8_t(std::clamp(int(V) + N, 0, 255));
}

std::vector<std::uint8_t> MakeJpeg(int W, int H) {
  std::uint32_t Noise = 12345;
  return SyntheticJpeg(W, H, [&](int Y, std::uint8_t* Row) {
    for (int X = 0; X < W; ++X)
      for (int K = 0; K < 3; ++K) Row[std::size_t(3 * X + K)] = Sample(X, Y, K, Noise);
  });
}

// The same file with an Exif block (little-endian, IFD0 holding Orientation 6) after SOI.
std::vector<std::uint8_t> WithOrientation6(const std::vector<std::uint8_t>& Jpeg) {
  const std::uint8_t Exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0,
                               8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0,
                               0, 0, 0, 0};
  // Sized first and copied into: GCC 12 warns falsely about vector::insert here.
  std::vector<std::uint8_t> Out(Jpeg.size() + sizeof Exif);
  std::memcpy(Out.data(), Jpeg.data(), 2);
  std::memcpy(Out.data() + 2, Exif, sizeof Exif);
  std::memcpy(Out.data() + 2 + sizeof Exif, Jpeg.data() + 2, Jpeg.size() - 2);
  return Out;
}

const std::vector<std::uint8_t>& TurnedPhoto() {
  static const auto Data = WithOrientation6(MakeJpeg(6000, 4000));
  return Data;
}
const std::vector<std::uint8_t>& UprightPhoto() {
  static const auto Data = MakeJpeg(4000, 6000);
  return Data;
}

void ShowFitted(const std::vector<std::uint8_t>& Data) {
  TJPEGImage Image;
  Image.LoadFromStream(Data);
  TPictureView View;
  View.SetViewSize(1920, 1080);
  View.SetSizeMode(smFit);
  View.ShowPicture(Image);
  benchmark::DoNotOptimize(View.ViewImage().Image.ScanLine(0));
}

void PhotoUprightFit(benchmark::State& State) {
  UprightPhoto();  // made before the clock runs
  for (auto _ : State) ShowFitted(UprightPhoto());
}
BENCHMARK(PhotoUprightFit)->Unit(benchmark::kMillisecond);

void PhotoTurnedFit(benchmark::State& State) {
  if (ExifOrientation(TurnedPhoto()) != 6) State.SkipWithError("no orientation");  // made here
  for (auto _ : State) ShowFitted(TurnedPhoto());
}
BENCHMARK(PhotoTurnedFit)->Unit(benchmark::kMillisecond);

// What the slideshow avoids: the full-size decode turned, then scaled.
void PhotoTurnedFullSizeFirst(benchmark::State& State) {
  for (auto _ : State) {
    const TBitmap Turned = ApplyOrientation(DecodeJPEG(TurnedPhoto()), 6);
    const TBitmap Fitted = Resample(Turned, 720, 1080);
    benchmark::DoNotOptimize(Fitted.ScanLine(0));
  }
}
BENCHMARK(PhotoTurnedFullSizeFirst)->Unit(benchmark::kMillisecond);

constexpr int PngW = 3840, PngH = 2160;

std::vector<std::uint8_t> MakeWallpaper(bool Opaque) {
  {
    std::vector<std::uint8_t> Pixels(std::size_t(PngW) * PngH * 4);
    std::uint32_t Noise = 99;
    for (int Y = 0; Y < PngH; ++Y)
      for (int X = 0; X < PngW; ++X) {
        std::uint8_t* P = &Pixels[(std::size_t(Y) * PngW + X) * 4];
        for (int K = 0; K < 3; ++K) P[K] = Sample(X, Y, K, Noise);
        P[3] = Opaque ? 255 : std::uint8_t(X * 255 / PngW);
      }
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    Image.width = PngW;
    Image.height = PngH;
    Image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t Size = 0;
    png_image_write_to_memory(&Image, nullptr, &Size, 0, Pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> Out(Size);
    png_image_write_to_memory(&Image, Out.data(), &Size, 0, Pixels.data(), 0, nullptr);
    Out.resize(Size);
    return Out;
  }
}

const std::vector<std::uint8_t>& Wallpaper() {
  static const std::vector<std::uint8_t> Data = MakeWallpaper(false);
  return Data;
}

const std::vector<std::uint8_t>& OpaqueWallpaper() {
  static const std::vector<std::uint8_t> Data = MakeWallpaper(true);
  return Data;
}

void PngBareDecode(benchmark::State& State) {
  const auto& Data = Wallpaper();  // made before the clock runs
  std::vector<std::uint8_t> Pixels(std::size_t(PngW) * PngH * 4);
  for (auto _ : State) {
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&Image, Data.data(), Data.size());
    Image.format = PNG_FORMAT_BGRA;
    png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(Pixels.data());
  }
}
BENCHMARK(PngBareDecode)->Unit(benchmark::kMillisecond);

void PngDecode(benchmark::State& State) {
  for (auto _ : State) {
    const TBitmap B = DecodePNG(Wallpaper());
    benchmark::DoNotOptimize(B.ScanLine(0));
  }
}
BENCHMARK(PngDecode)->Unit(benchmark::kMillisecond);

void PngLoadAndFit(benchmark::State& State) {
  Wallpaper();  // made before the clock runs
  for (auto _ : State) {
    TPNGImage Image;
    Image.LoadFromStream(Wallpaper());
    TPictureView View;
    View.SetViewSize(1920, 1080);
    View.SetSizeMode(smFit);
    View.ShowPicture(Image);
    benchmark::DoNotOptimize(View.ViewImage().Image.ScanLine(0));
  }
}
BENCHMARK(PngLoadAndFit)->Unit(benchmark::kMillisecond);

void PngOpaqueAlphaDecode(benchmark::State& State) {
  OpaqueWallpaper();
  for (auto _ : State) {
    const TBitmap B = DecodePNG(OpaqueWallpaper());
    benchmark::DoNotOptimize(B.ScanLine(0));
  }
}
BENCHMARK(PngOpaqueAlphaDecode)->Unit(benchmark::kMillisecond);

void PngOpaqueAlphaFit(benchmark::State& State) {
  OpaqueWallpaper();
  for (auto _ : State) {
    const TPreparedView P = PrepareView(nullptr, LoadPictureFile(TPictureBytes::Borrow(OpaqueWallpaper()), "png"),
                                        1920, 1080, smFit);
    benchmark::DoNotOptimize(P.View.Image.ScanLine(0));
  }
}
BENCHMARK(PngOpaqueAlphaFit)->Unit(benchmark::kMillisecond);

// The transparent PNG as the slideshow loads it: found transparent in its first row, then kept as
// its bytes and blended over what lies beneath for the view.
void PngRowsFit(benchmark::State& State) {
  Wallpaper();
  for (auto _ : State) {
    const TPreparedView P = PrepareView(nullptr, LoadPictureFile(TPictureBytes::Borrow(Wallpaper()), "png"), 1920, 1080, smFit);
    benchmark::DoNotOptimize(P.View.Image.ScanLine(0));
  }
}
BENCHMARK(PngRowsFit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunSideBySide(argc, argv, {{"PhotoTurnedFit", "PhotoUprightFit"},
                                    {"PhotoTurnedFullSizeFirst", "PhotoTurnedFit"},
                                    {"PngDecode", "PngBareDecode"},
                                    {"PngLoadAndFit", "PngDecode"},
                                    {"PngOpaqueAlphaFit", "PngOpaqueAlphaDecode"},
                                    {"PngRowsFit", "PngLoadAndFit"}});
}
