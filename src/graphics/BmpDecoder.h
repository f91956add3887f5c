// Windows bitmaps as Windows reads them: OS/2 core, OS/2 2.x, info, v4 and v5 headers; 1, 2, 4,
// 8, 16, 24 and 32 bits per pixel; BI_RGB, BI_BITFIELDS, RLE4 and RLE8; either row order.
// Pixels come out opaque: the alpha of 32-bit bitmaps plays no part in how Windows draws them.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "graphics/Graphics.h"
#include "graphics/PictureSource.h"

// A BMP file, file header first. EInvalidGraphic with a message naming the fault.
TBitmap DecodeBMP(std::span<const std::uint8_t> File);

// How File's pixels can be had without decoding it whole: its rows one at a time (an
// uncompressed bitmap with all its rows, a run-length one, or one holding a PNG file), or the
// JPEG file it holds, from Embedded on. DecodeBMP's exception for headers it refuses.
struct TBMPPixels {
  enum TKind { Whole, Rows, JPEG } Kind = Whole;
  int Width = 0, Height = 0;   // of Rows
  std::int64_t Embedded = 0;   // where a held JPEG starts
  TRowOrder Order = TRowOrder::TopDown;  // of Rows, as the file stores them
};
TBMPPixels BMPPixelsOf(const TPictureBytes& File);
// The pixels of DecodeBMP handed to Sink row by row from the top, only the rows it wants made:
// one row in memory at a time (a strip of them from an uncompressed file; a run-length file's
// codes are held, and a held PNG goes through the PNG decoder's rows). A bitmap holding a JPEG
// is decoded whole on the way. EPictureCancelled as soon as *Cancel turns true.
void DecodeBMPRows(const TPictureBytes& File, TRowSink& Sink, const std::atomic<bool>* Cancel = nullptr);
// A BMP file as a picture source: its rows, the JPEG it holds, or (for a bitmap whose rows
// cannot be had one at a time) the bitmap loaded whole. DecodeBMP's exception for headers it
// refuses.
TPictureSourcePtr BMPSource(TPictureBytes Bytes);

// A device-independent bitmap without the file header, as icons store them: Data starts with
// the info header, the colour table and the pixels follow it directly. For an icon entry the
// header's height counts the colour bitmap and the AND mask together; pixels the mask (or, in a
// 32-bit entry with an alpha channel, the alpha) leaves out get alpha 0, partial alpha is kept.
TBitmap DecodeDIB(std::span<const std::uint8_t> Data, bool IconEntry);
