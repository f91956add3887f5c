#include "graphics/PNGImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "rtl/SysUtils.h"

namespace {

struct TSource {
  const std::uint8_t* Data;
  std::size_t Size, Position;
};

// Between setjmp and the end everything lives in libpng's memory or in plain C objects, so a
// longjmp out of libpng skips no C++ destructor.
struct TJob {
  TSource Source;
  char Message[200];
  bool TooLarge;
  png_uint_32 Width, Height;
  // Filled by Allocate once the size is known; never throws.
  TPixel* (*Allocate)(void* User, int Width, int Height);
  void* User;
};

void ReadData(png_structp Png, png_bytep Out, png_size_t Length) {
  auto* S = static_cast<TSource*>(png_get_io_ptr(Png));
  if (Length > S->Size - S->Position) png_error(Png, "Read Error: the file is cut off");
  std::memcpy(Out, S->Data + S->Position, Length);
  S->Position += Length;
}

void Error(png_structp Png, png_const_charp Message) {
  auto* Job = static_cast<TJob*>(png_get_error_ptr(Png));
  std::snprintf(Job->Message, sizeof Job->Message, "%s", Message ? Message : "PNG error");
  png_longjmp(Png, 1);
}

void Warning(png_structp, png_const_charp) {}

bool Run(TJob& Job) {
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Job, Error, Warning);
  if (!Png) {
    std::snprintf(Job.Message, sizeof Job.Message, "Out of memory");
    return false;
  }
  png_infop Info = png_create_info_struct(Png);
  if (!Info) {
    png_destroy_read_struct(&Png, nullptr, nullptr);
    std::snprintf(Job.Message, sizeof Job.Message, "Out of memory");
    return false;
  }
  // Rows are collected in the caller's bitmap; libpng's row pointers live in its own memory.
  png_bytepp Rows = nullptr;
  if (setjmp(png_jmpbuf(Png))) {
    if (Rows) png_free(Png, Rows);
    png_destroy_read_struct(&Png, &Info, nullptr);
    return false;
  }
  png_set_read_fn(Png, &Job.Source, ReadData);
  // Damaged ancillary chunks (text, colour profiles, times) are passed over as the viewers
  // do; only what the pixels need must be sound.
  png_set_crc_action(Png, PNG_CRC_WARN_DISCARD, PNG_CRC_ERROR_QUIT);
  png_set_benign_errors(Png, 1);
  png_set_user_limits(Png, 65535, 65535);
  png_read_info(Png, Info);
  png_uint_32 W = 0, H = 0;
  int Depth = 0, ColorType = 0, Interlace = 0;
  png_get_IHDR(Png, Info, &W, &H, &Depth, &ColorType, &Interlace, nullptr, nullptr);
  Job.Width = W;
  Job.Height = H;
  if (std::int64_t(W) * std::int64_t(H) > MaxPicturePixels()) {
    Job.TooLarge = true;
    png_longjmp(Png, 1);
  }
  // Everything to 8-bit B, G, R, A in memory order, which is a TPixel on a little-endian machine.
  if (ColorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(Png);
  if (ColorType == PNG_COLOR_TYPE_GRAY && Depth < 8) png_set_expand_gray_1_2_4_to_8(Png);
  if (png_get_valid(Png, Info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(Png);
  if (Depth == 16) png_set_strip_16(Png);
  if (ColorType == PNG_COLOR_TYPE_GRAY || ColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(Png);
  png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(Png);
  if (Interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  if (png_get_rowbytes(Png, Info) != png_size_t(W) * 4) png_error(Png, "Unexpected row size");
  TPixel* Pixels = Job.Allocate(Job.User, int(W), int(H));
  if (!Pixels) {
    std::snprintf(Job.Message, sizeof Job.Message, "Out of memory");
    png_longjmp(Png, 1);
  }
  Rows = static_cast<png_bytepp>(png_malloc(Png, sizeof(png_bytep) * H));
  for (png_uint_32 Y = 0; Y < H; ++Y) Rows[Y] = reinterpret_cast<png_bytep>(Pixels + std::size_t(Y) * W);
  png_read_image(Png, Rows);
  png_read_end(Png, nullptr);
  png_free(Png, Rows);
  Rows = nullptr;
  png_destroy_read_struct(&Png, &Info, nullptr);
  return true;
}

}  // namespace

bool IsPNG(std::span<const std::uint8_t> Data) {
  static const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return Data.size() >= 8 && std::memcmp(Data.data(), Signature, 8) == 0;
}

TBitmap DecodePNG(std::span<const std::uint8_t> Data) {
  static_assert(sizeof(TPixel) == 4);
  TBitmap Result;
  TJob Job{};
  Job.Source = TSource{Data.data(), Data.size(), 0};
  Job.User = &Result;
  Job.Allocate = [](void* User, int W, int H) -> TPixel* {
    try {
      auto* B = static_cast<TBitmap*>(User);
      *B = TBitmap::ForOverwrite(W, H);
      return B->ScanLine(0);
    } catch (...) {
      return nullptr;
    }
  };
  if (!Run(Job)) {
    if (Job.TooLarge) CheckPictureSize(Job.Width, Job.Height);
    throw EInvalidGraphic(Job.Message[0] ? Job.Message : "PNG image is not valid");
  }
  return Result;
}

void TPNGImage::LoadFromStream(std::span<const std::uint8_t> Data) {
  TBitmap Image = DecodePNG(Data);
  bool HasAlpha = false;
  for (int Y = 0; Y < Image.Height() && !HasAlpha; ++Y) {
    const TPixel* Row = Image.ScanLine(Y);
    for (int X = 0; X < Image.Width(); ++X)
      if ((Row[X] >> 24) != 0xFF) {
        HasAlpha = true;
        break;
      }
  }
  FImage = std::move(Image);
  FHasAlpha = HasAlpha;
  Transparent = HasAlpha;
}

void TPNGImage::Draw(TCanvas& Canvas, const TRect& Rect) const {
  if (FImage.Empty()) return;
  Canvas.DrawBlended(Rect, FImage, TRect{0, 0, FImage.Width(), FImage.Height()});
}
