// Any byte string either decodes through our libjpeg wrapper or fails with EInvalidGraphic
// carrying libjpeg's message; libjpeg's own error exit would end the process and so the run.
#include <cstdint>

#include "graphics/JPEGImage.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::span<const std::uint8_t> Bytes(Data, Size);
  try {
    TJPEGImage Image;
    Image.LoadFromStream(Bytes);
    TBitmap Target(7, 5);
    Target.Canvas().Draw(0, 0, Image);
  } catch (const EInvalidGraphic&) {
  }
  // The DCT-scaled path runs different inverse transforms; the first byte picks the scale.
  try {
    DecodeJPEG(Bytes, Size > 0 ? 1 + Data[0] % 8 : 8);
  } catch (const EInvalidGraphic&) {
  }
  // And straight to a small size, rows resampled as they come.
  try {
    DecodeJPEGToSize(Bytes, 5, 3);
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
