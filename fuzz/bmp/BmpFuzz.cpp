// Any byte string either decodes as a BMP or fails with EInvalidGraphic; the decoded bitmap
// then draws, stretched and colour-keyed, without reading outside it.
#include <cstdint>

#include "graphics/BmpDecoder.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  try {
    TBitmap B = DecodeBMP({Data, Size});
    TBitmap Target(17, 9);
    Target.Canvas().StretchDraw(Rect(-3, 2, 20, 7), B);
    B.Transparent = true;
    Target.Canvas().Draw(1, -1, B);
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
