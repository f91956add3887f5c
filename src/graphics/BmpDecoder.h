// Windows bitmaps as Windows reads them: OS/2 core, OS/2 2.x, info, v4 and v5 headers; 1, 2, 4,
// 8, 16, 24 and 32 bits per pixel; BI_RGB, BI_BITFIELDS, RLE4 and RLE8; either row order.
// Pixels come out opaque: the alpha of 32-bit bitmaps plays no part in how Windows draws them.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/Graphics.h"

// A BMP file, file header first. EInvalidGraphic with a message naming the fault.
TBitmap DecodeBMP(std::span<const std::uint8_t> File);

// A device-independent bitmap without the file header, as icons store them: Data starts with
// the info header, the colour table and the pixels follow it directly. For an icon entry the
// header's height counts the colour bitmap and the AND mask together; pixels the mask (or, in a
// 32-bit entry with an alpha channel, the alpha) leaves out get alpha 0, partial alpha is kept.
TBitmap DecodeDIB(std::span<const std::uint8_t> Data, bool IconEntry);
