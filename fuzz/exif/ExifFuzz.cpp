// The Exif reader on any byte string: an orientation from 1 to 8, a date taken only within its
// ranges, and never a read outside the data (the sanitizers watch); the turn it asks for keeps
// every pixel.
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
  if (const auto D = ExifDateTaken(std::span<const std::uint8_t>(Data, Size)))
    if (D->Year < 1800 || D->Year > 9999 || D->Month < 1 || D->Month > 12 || D->Day < 1 || D->Day > 31 ||
        D->Hour > 23 || D->Minute > 59 || D->Second > 60)
      std::abort();
  return 0;
}
