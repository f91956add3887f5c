// Any byte string either decodes through our libpng wrapper or fails with EInvalidGraphic
// carrying libpng's message, directly and as the pixels of a BMP (BI_PNG); the blended draw
// stays inside its target; decoded row by row, its views are those of the whole decode; an
// interlaced one's rows are those of the whole decode, and it fails where the whole decode fails
// (when its rows are watched for alpha, a pixel that is not opaque may end it first).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/common/RowViews.h"
#include "graphics/BmpDecoder.h"
#include "graphics/PNGImage.h"
#include "rtl/SysUtils.h"

namespace {

struct TRows : TRowSink {
  std::vector<TPixel> Pixels;
  int Width = 0, First = 0, Last = 0, Next = 0;
  int Top() const noexcept override { return First; }
  int Bottom() const noexcept override { return Last; }
  void Row(int Y, const TPixel* Row) noexcept override {
    if (Y != Next++) std::abort();
    Pixels.insert(Pixels.end(), Row, Row + Width);
  }
};

std::string Outcome(std::span<const std::uint8_t> Bytes, int Width, int First, int Last,
                    bool Opaque, std::vector<TPixel>& Pixels) {
  TRows Rows;
  Rows.Width = Width, Rows.First = First, Rows.Last = Last, Rows.Next = First;
  std::string Ending = "ok";
  try {
    DecodePNGRows(TPictureBytes::Borrow(Bytes), Rows, nullptr, Opaque);
    if (Rows.Next != Last) std::abort();
  } catch (const ENotOpaque&) {
    Ending = "not opaque";
  } catch (const EInvalidGraphic& E) {
    Ending = E.what();
  }
  Pixels = std::move(Rows.Pixels);
  return Ending;
}

void CheckInterlacedRows(std::span<const std::uint8_t> Bytes) {
  TPNGHeader Header;
  try {
    Header = ReadPNGHeader(TPictureBytes::Borrow(Bytes));
  } catch (const EInvalidGraphic&) {
    return;
  }
  if (!Header.Interlaced) return;
  const int W = Header.Width, H = Header.Height;
  std::string WholeEnding = "ok";
  TBitmap Whole;
  try {
    Whole = DecodePNG(Bytes);
  } catch (const EInvalidGraphic& E) {
    WholeEnding = E.what();
  }
  bool AllOpaque = true;
  for (int Y = 0; Y < Whole.Height(); ++Y)
    for (int X = 0; X < Whole.Width(); ++X) AllOpaque = AllOpaque && (Whole.Pixel(X, Y) >> 24) == 0xFF;
  for (const bool Opaque : {false, true})
    for (const auto& [First, Last] : {std::pair{0, H}, std::pair{H / 3, H / 2}}) {
      std::vector<TPixel> Rows;
      const std::string Ending = Outcome(Bytes, W, First, Last, Opaque, Rows);
      if (!Opaque && Ending != WholeEnding) std::abort();
      if (Opaque && Ending != WholeEnding && Ending != "not opaque") std::abort();
      if (Opaque && WholeEnding == "ok" && (Ending == "ok") != AllOpaque) std::abort();
      if (Ending != "ok") continue;
      for (int Y = First; Y < Last; ++Y)
        if (!std::equal(Whole.ScanLine(Y), Whole.ScanLine(Y) + W, Rows.begin() + std::ptrdiff_t(Y - First) * W)) std::abort();
    }
}

}  // namespace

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
  CheckInterlacedRows(Bytes);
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
