// What the graphics benchmarks measure the same way: the baselines (libjpeg's own decode of a
// file, a plain copy of a 3840x2160 frame) and composing such a frame.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "graphics/Compositor.h"
#include "graphics/Graphics.h"

// libjpeg alone, nothing kept: Data decoded at Eighths/8 of its size to rows of Space. Fast
// decodes as a reduced view allows (no fancy upsampling, the fast integer DCT).
inline void BareJpegDecode(const std::vector<std::uint8_t>& Data, J_COLOR_SPACE Space, int Eighths = 8,
                           bool Fast = false) {
  jpeg_decompress_struct D;
  jpeg_error_mgr Err;
  D.err = jpeg_std_error(&Err);
  jpeg_create_decompress(&D);
  jpeg_mem_src(&D, Data.data(), Data.size());
  jpeg_read_header(&D, TRUE);
  D.out_color_space = Space;
  if (Eighths != 8) {
    D.scale_num = unsigned(Eighths);
    D.scale_denom = 8;
  }
  if (Fast) {
    D.do_fancy_upsampling = FALSE;
    D.dct_method = JDCT_IFAST;
  }
  jpeg_start_decompress(&D);
  std::vector<JSAMPLE> Row(std::size_t(D.output_width) * std::size_t(D.output_components));
  while (D.output_scanline < D.output_height) {
    JSAMPROW P = Row.data();
    jpeg_read_scanlines(&D, &P, 1);
  }
  benchmark::DoNotOptimize(Row.data());
  jpeg_finish_decompress(&D);
  jpeg_destroy_decompress(&D);
}

constexpr int FrameW = 3840, FrameH = 2160;

// Bitmaps both, so that the copy's memory comes as the composed frame's does (on Linux a big
// bitmap is given huge pages, which a plain vector is not).
inline void FramePlainCopy(benchmark::State& State) {
  const TBitmap Source(FrameW, FrameH, 0xFF123456u);
  TBitmap Frame(FrameW, FrameH);
  for (auto _ : State) {
    std::memcpy(Frame.ScanLine(0), Source.ScanLine(0), std::size_t(FrameW) * FrameH * sizeof(TPixel));
    benchmark::DoNotOptimize(Frame.ScanLine(0));
    benchmark::ClobberMemory();
  }
}

// A gradient and a 2400x1600 picture placed by Mode, composed into a 3840x2160 frame.
inline void ComposeGradientFrame(benchmark::State& State, TSizeMode Mode) {
  TBackground Background;
  Background.GradientColorStart = ColorFromRGB(10, 20, 200);
  Background.GradientColorStop = ColorFromRGB(250, 200, 0);
  TPictureView View;
  View.SetViewSize(FrameW, FrameH);
  View.SetSizeMode(Mode);
  View.ShowPicture(TBitmap(2400, 1600, 0xFF808080u));
  TBitmap Frame(FrameW, FrameH);
  for (auto _ : State) {
    ComposeFrame(Frame, Background, View);
    benchmark::DoNotOptimize(Frame.ScanLine(0));
    benchmark::ClobberMemory();
  }
}
