// Any byte string either decodes through our libpng wrapper or fails with EInvalidGraphic
// carrying libpng's message, directly and as the pixels of a BMP (BI_PNG); the blended draw
// stays inside its target; decoded row by row, its views are those of the whole decode; an
// interlaced one's rows, read by a reader for each pass in step, are those of one reader holding
// the first six passes, and so is how the decode ends, also when its rows are watched for alpha.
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

std::string Outcome(std::span<const std::uint8_t> Bytes, unsigned Streamed, int Width, int First, int Last,
                    bool Opaque, std::vector<TPixel>& Pixels) {
  TRows Rows;
  Rows.Width = Width, Rows.First = First, Rows.Last = Last, Rows.Next = First;
  std::string Ending = "ok";
  try {
    DecodePNGRows(TPictureBytes::Borrow(Bytes), Rows, Streamed, nullptr, Opaque);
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
  for (const bool Opaque : {false, true})
    for (const auto& [First, Last] : {std::pair{0, H}, std::pair{H / 3, H / 2}}) {
      std::vector<TPixel> InStep, Held;
      const std::string A = Outcome(Bytes, kPNGStreamedPasses, W, First, Last, Opaque, InStep);
      const std::string B = Outcome(Bytes, 0x40, W, First, Last, Opaque, Held);
      if (A != B) std::abort();
      // Rows handed over before the end may differ: the readers meet it at other rows.
      if (A == "ok" && InStep != Held) std::abort();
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
