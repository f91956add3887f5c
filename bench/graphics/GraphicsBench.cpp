// Two speed targets, each measured side by side with its baseline in the same run:
// - decoding a 6000x4000 JPEG photo and stretching it to 1920x1080, against libjpeg's bare
//   full-size decode of the same file (target: at most 1.3x);
// - composing a 3840x2160 frame (gradient plus a centred picture), against a plain copy of a
//   frame of that size (target: at most 4x).
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "SideBySide.h"
#include "graphics/Compositor.h"
#include "graphics/JPEGImage.h"

namespace {

// A photograph stand-in: smooth shading with some fine texture, so that the entropy decoder
// has realistic work. Made once with libjpeg at quality 90, 4:2:0.
const std::vector<std::uint8_t>& Photo() {
  static const std::vector<std::uint8_t> Data = [] {
    const int W = 6000, H = 4000;
    jpeg_compress_struct C;
    jpeg_error_mgr Err;
    C.err = jpeg_std_error(&Err);
    jpeg_create_compress(&C);
    unsigned char* Out = nullptr;
    unsigned long Size = 0;
    jpeg_mem_dest(&C, &Out, &Size);
    C.image_width = W;
    C.image_height = H;
    C.input_components = 3;
    C.in_color_space = JCS_RGB;
    jpeg_set_defaults(&C);
    jpeg_set_quality(&C, 90, TRUE);
    jpeg_start_compress(&C, TRUE);
    std::vector<JSAMPLE> Row(std::size_t(W) * 3);
    std::uint32_t Noise = 12345;
    while (C.next_scanline < C.image_height) {
      const int Y = int(C.next_scanline);
      for (int X = 0; X < W; ++X) {
        Noise = Noise * 1664525u + 1013904223u;
        const int N = int(Noise >> 28) - 8;
        Row[3 * X] = JSAMPLE(std::clamp(int(128 + 100 * std::sin(X * 0.003 + Y * 0.001)) + N, 0, 255));
        Row[3 * X + 1] = JSAMPLE(std::clamp(int(128 + 90 * std::cos(Y * 0.004)) + N, 0, 255));
        Row[3 * X + 2] = JSAMPLE(std::clamp((X + Y) * 255 / (W + H) + N, 0, 255));
      }
      JSAMPROW P = Row.data();
      jpeg_write_scanlines(&C, &P, 1);
    }
    jpeg_finish_compress(&C);
    std::vector<std::uint8_t> Result(Out, Out + Size);
    jpeg_destroy_compress(&C);
    std::free(Out);
    return Result;
  }();
  return Data;
}

// The baseline: libjpeg's own full-size decode to RGB rows, nothing more.
void JpegBareFullDecode(benchmark::State& State) {
  const auto& Data = Photo();
  for (auto _ : State) {
    jpeg_decompress_struct D;
    jpeg_error_mgr Err;
    D.err = jpeg_std_error(&Err);
    jpeg_create_decompress(&D);
    jpeg_mem_src(&D, Data.data(), Data.size());
    jpeg_read_header(&D, TRUE);
    D.out_color_space = JCS_RGB;
    jpeg_start_decompress(&D);
    std::vector<JSAMPLE> Row(std::size_t(D.output_width) * 3);
    while (D.output_scanline < D.output_height) {
      JSAMPROW P = Row.data();
      jpeg_read_scanlines(&D, &P, 1);
    }
    benchmark::DoNotOptimize(Row.data());
    jpeg_finish_decompress(&D);
    jpeg_destroy_decompress(&D);
  }
}
BENCHMARK(JpegBareFullDecode)->Unit(benchmark::kMillisecond);

// The slideshow's path: load the picture, show it in a stretched 1920x1080 view, scale it.
void JpegDecodeAndStretch(benchmark::State& State) {
  const auto& Data = Photo();
  for (auto _ : State) {
    TJPEGImage Image;
    Image.LoadFromStream(Data);
    TPictureView View;
    View.SetViewSize(1920, 1080);
    View.SetStretch(true);
    View.ShowPicture(Image);
    benchmark::DoNotOptimize(View.ViewImage().Image.ScanLine(0));
  }
}
BENCHMARK(JpegDecodeAndStretch)->Unit(benchmark::kMillisecond);

// Where the time of the slideshow's path goes: decoding at eighths/8, then resampling.
void JpegBreakdown(benchmark::State& State) {
  const auto& Data = Photo();
  for (auto _ : State) {
    TBitmap R = DecodeJPEG(Data, int(State.range(0)));
    benchmark::DoNotOptimize(R.ScanLine(0));
    if (State.range(1)) {
      TBitmap S = Resample(R, 1920, 1080);
      benchmark::DoNotOptimize(S.ScanLine(0));
    }
  }
}
BENCHMARK(JpegBreakdown)
    ->ArgNames({"eighths", "resample"})
    ->Args({8, 0})
    ->Args({4, 0})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond);

constexpr int FrameW = 3840, FrameH = 2160;

void FramePlainCopy(benchmark::State& State) {
  const std::vector<TPixel> Source(std::size_t(FrameW) * FrameH, 0xFF123456u);
  std::vector<TPixel> Frame(Source.size());
  for (auto _ : State) {
    std::memcpy(Frame.data(), Source.data(), Source.size() * sizeof(TPixel));
    benchmark::DoNotOptimize(Frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FramePlainCopy)->Unit(benchmark::kMillisecond);

void ComposeGradientAndCentredPicture(benchmark::State& State) {
  TBackground Background;
  Background.GradientColorStart = ColorFromRGB(10, 20, 200);
  Background.GradientColorStop = ColorFromRGB(250, 200, 0);
  TPictureView View;
  View.SetViewSize(FrameW, FrameH);
  View.ShowPicture(TBitmap(2400, 1600, 0xFF808080u));
  TBitmap Frame(FrameW, FrameH);
  for (auto _ : State) {
    ComposeFrame(Frame, Background, View);
    benchmark::DoNotOptimize(Frame.ScanLine(0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ComposeGradientAndCentredPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunSideBySide(argc, argv, {{"JpegDecodeAndStretch", "JpegBareFullDecode"},
                                    {"ComposeGradientAndCentredPicture", "FramePlainCopy"}});
}
