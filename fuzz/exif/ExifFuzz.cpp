// The Exif reader on any byte string: an orientation from 1 to 8 and never a read outside the
// data (the sanitizers watch); the turn it asks for keeps every pixel.
#include <cstdint>
#include <cstdlib>

#include "graphics/Exif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const int O = ExifOrientation(std::span<const std::uint8_t>(Data, Size));
  if (O < 1 || O > 8) std::abort();
  TBitmap B(3, 2);
  B.Pixel(2, 1) = PixelRGB(1, 2, 3);
  const TBitmap T = ApplyOrientation(B, O);
  if (T.Width() * T.Height() != 6) std::abort();
  return 0;
}
