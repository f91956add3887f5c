// Any byte string either decodes as a BMP or fails with EInvalidGraphic; the decoded bitmap
// then draws, stretched and colour-keyed, without reading outside it; decoded row by row, its
// views are those of the whole decode.
#include <cstdint>

#include "fuzz/common/RowViews.h"
#include "graphics/BmpDecoder.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  bool Big = false;
  try {
    TBitmap B = DecodeBMP({Data, Size});
    Big = std::int64_t(B.Width()) * B.Height() > (1 << 20);
    TBitmap Target(17, 9);
    Target.Canvas().StretchDraw(Rect(-3, 2, 20, 7), B);
    B.Transparent = true;
    Target.Canvas().Draw(1, -1, B);
  } catch (const EInvalidGraphic&) {
  }
  // Big bitmaps are decoded whole once more for each view: only small ones are compared.
  if (!Big) CheckRowViews({Data, Size}, "bmp");
  return 0;
}
