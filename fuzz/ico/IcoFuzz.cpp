// Any byte string either loads as an icon or fails with EInvalidGraphic; a loaded icon draws.
#include <cstdint>

#include "graphics/Icon.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  try {
    TIcon I;
    I.LoadFromStream({Data, Size});
    TBitmap Target(13, 11);
    Target.Canvas().Draw(-2, 3, I);
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
