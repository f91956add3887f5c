/*
 * Picks one image out of an icon file, decodes it and blends it onto a canvas. Loading walks the
 * whole directory before decoding, and only the winning entry's data is bounds-checked and
 * decoded. FImage is assigned after decoding succeeds, so a failed load keeps the earlier picture.
 */
#include "graphics/Icon.h"

#include <algorithm>

#include "graphics/BmpDecoder.h"
#include "graphics/ByteReader.h"
#include "graphics/PNGImage.h"
#include "rtl/SysUtils.h"

namespace {

[[noreturn]] void Invalid(const char* Why) {
  throw EInvalidGraphic(std::string("Icon image is not valid (") + Why + ")");
}

struct TEntry {
  int Width = 0, Height = 0, BitCount = 0;
  std::uint32_t Size = 0, Offset = 0;
};

}  // namespace

void TIcon::Draw(TCanvas& Canvas, const TRect& Rect) const {
  Canvas.DrawBlended(Rect, FImage, TRect{0, 0, FImage.Width(), FImage.Height()});
}

void TIcon::LoadFromStream(std::span<const std::uint8_t> Data) {
  TByteReader R(Data, "Icon image is not valid (the file is cut off)");
  if (R.U16() != 0 || R.U16() != 1) Invalid("not an icon file");
  const int Count = R.U16();
  if (Count == 0) Invalid("no images");
  TEntry Best;
  bool Found = false;
  for (int I = 0; I < Count; ++I) {
    TEntry E;
    E.Width = R.U8();
    E.Height = R.U8();
    // The size is held in one byte, so 0 stands for 256.
    if (E.Width == 0) E.Width = 256;
    if (E.Height == 0) E.Height = 256;
    R.Skip(4);  // colour count, reserved, planes
    E.BitCount = R.U16();
    E.Size = R.U32();
    E.Offset = R.U32();
    const std::int64_t Area = std::int64_t(E.Width) * E.Height,
                       BestArea = std::int64_t(Best.Width) * Best.Height;
    // Area decides, then bit count: 48x48 at 4 bits beats 32x32 at 32. A full tie keeps the
    // earlier entry.
    if (!Found || Area > BestArea || (Area == BestArea && E.BitCount > Best.BitCount)) {
      Best = E;
      Found = true;
    }
  }
  // Testing the offset first keeps the unsigned subtraction from wrapping.
  if (Best.Offset >= Data.size() || Best.Size > Data.size() - Best.Offset)
    Invalid("an image lies outside the file");
  const auto Entry = Data.subspan(Best.Offset, Best.Size);
  // Large icons (256 px) are stored as PNG files, their alpha as it is.
  FImage = IsPNG(Entry) ? DecodePNG(Entry) : DecodeDIB(Entry, true);
  FImage.SetMonochrome(false);
}
