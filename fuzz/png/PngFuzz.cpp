// Any byte string either decodes through our libpng wrapper or fails with EInvalidGraphic
// carrying libpng's message, directly and as the pixels of a BMP (BI_PNG); the blended draw
// stays inside its target; decoded row by row, its views are those of the whole decode.
#include <cstdint>
#include <vector>

#include "fuzz/common/RowViews.h"
#include "graphics/BmpDecoder.h"
#include "graphics/PNGImage.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  SetMaxPicturePixels(1 << 20);
  const std::span<const std::uint8_t> Bytes(Data, Size);
  try {
    TPNGImage Image;
    Image.LoadFromStream(Bytes);
    TBitmap Target(7, 5);
    Target.Canvas().Draw(-2, -1, Image);
  } catch (const EInvalidGraphic&) {
  }
  CheckRowViews(Bytes, "png");
  // A BITMAPINFOHEADER of a 1 x 1 BI_PNG bitmap before the bytes.
  std::vector<std::uint8_t> Bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                                   40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0};
  Bmp.resize(54, 0);
  Bmp.insert(Bmp.end(), Data, Data + Size);
  try {
    DecodeBMP(Bmp);
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
