/*
 * Encodes computed pixels into a JPEG held in memory, pulling one row at a time from a callback
 * into libjpeg. The photograph maker is such a callback over the general encoder, and its fixed
 * seed makes equal sizes yield equal pixels.
 */
#include "SyntheticJpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

std::vector<std::uint8_t> SyntheticJpeg(int W, int H, const TJpegRowFiller& Fill,
                                        const TJpegOptions& Options) {
  const bool Cmyk = Options.Samples == TJpegSamples::CMYKAsYCCK;
  jpeg_compress_struct C;
  jpeg_error_mgr Err;
  C.err = jpeg_std_error(&Err);
  jpeg_create_compress(&C);
  unsigned char* Out = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Out, &Size);
  C.image_width = JDIMENSION(W);
  C.image_height = JDIMENSION(H);
  C.input_components = Cmyk ? 4 : 3;
  C.in_color_space = Cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&C);
  // Must follow jpeg_set_defaults, which would store CMYK input as plain CMYK.
  if (Cmyk) jpeg_set_colorspace(&C, JCS_YCCK);
  jpeg_set_quality(&C, Options.Quality, TRUE);
  jpeg_start_compress(&C, TRUE);
  std::vector<JSAMPLE> Row(std::size_t(W) * std::size_t(C.input_components));
  while (C.next_scanline < C.image_height) {
    Fill(int(C.next_scanline), Row.data());
    JSAMPROW P = Row.data();
    jpeg_write_scanlines(&C, &P, 1);
  }
  jpeg_finish_compress(&C);
  jpeg_destroy_compress(&C);
  // libjpeg allocated Out with malloc, so free releases it, after the return value has copied the
  // bytes.
  const std::unique_ptr<unsigned char, decltype(&std::free)> Owned(Out, &std::free);
  return std::vector<std::uint8_t>(Out, Out + Size);
}

std::vector<std::uint8_t> PhotoJpeg(int W, int H) {
  std::uint32_t Noise = 12345;
  return SyntheticJpeg(W, H, [&](int Y, std::uint8_t* Row) {
    for (int X = 0; X < W; ++X) {
      Noise = Noise * 1664525u + 1013904223u;
      // The top four bits give 0 to 15, so N runs from -8 to 7.
      const int N = int(Noise >> 28) - 8;
      Row[3 * X] = std::uint8_t(std::clamp(int(128 + 100 * std::sin(X * 0.003 + Y * 0.001)) + N, 0, 255));
      Row[3 * X + 1] = std::uint8_t(std::clamp(int(128 + 90 * std::cos(Y * 0.004)) + N, 0, 255));
      Row[3 * X + 2] = std::uint8_t(std::clamp(int((std::int64_t(X) + Y) * 255 / (W + H)) + N, 0, 255));
    }
  });
}
