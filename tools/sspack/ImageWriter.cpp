/*
 * Writes a bitmap to a file as PNG or PAM, both with four channels. ImageFormatFor picks the
 * format from the name, and WriteImage does the output. RgbaRow serves both formats by unpacking
 * one row of pixels into bytes; PNG gathers all rows in memory for stb_image_write, while PAM
 * streams them.
 */
#include "ImageWriter.h"

#include <fstream>
#include <vector>

#include "Paths.h"
#include "graphics/Graphics.h"
#include "rtl/SysUtils.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

std::optional<TImageFormat> ImageFormatFor(const std::string& FileName) {
  std::string Ext = TPicture::ExtensionOf(FileName);
  // Only ASCII letters are folded, so the result doesn't depend on the locale: "PNG" and "Png"
  // both match "png".
  for (char& C : Ext)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  if (Ext == "png") return TImageFormat::Png;
  if (Ext == "pam") return TImageFormat::Pam;
  return std::nullopt;
}

namespace {

// Row Y of Image as R, G, B, A bytes.
void RgbaRow(const TBitmap& Image, int Y, std::uint8_t* P) {
  const TPixel* Row = Image.ScanLine(Y);
  for (int X = 0; X < Image.Width(); ++X, P += 4) {
    const TPixel V = Row[X];
    // Shifts make the byte order independent of the machine's: 0x80102030 becomes 10 20 30 80 in
    // hex, alpha last.
    P[0] = std::uint8_t(V >> 16);
    P[1] = std::uint8_t(V >> 8);
    P[2] = std::uint8_t(V);
    P[3] = std::uint8_t(V >> 24);
  }
}

}  // namespace

void WriteImage(const std::string& FileName, TImageFormat Format, const TBitmap& Image) {
  if (Image.Empty()) throw Exception(FileName + ": the picture is empty");
  const std::size_t RowBytes = std::size_t(Image.Width()) * 4;
  std::vector<std::uint8_t> Bytes;
  if (Format == TImageFormat::Png) {
    std::vector<std::uint8_t> Rgba(RowBytes * std::size_t(Image.Height()));
    for (int Y = 0; Y < Image.Height(); ++Y) RgbaRow(Image, Y, Rgba.data() + RowBytes * std::size_t(Y));
    // stb_image_write hands over the encoded bytes through this callback; Context is the &Bytes
    // passed below.
    auto Append = [](void* Context, void* Data, int Size) {
      auto* Out = static_cast<std::vector<std::uint8_t>*>(Context);
      const auto* D = static_cast<const std::uint8_t*>(Data);
      Out->insert(Out->end(), D, D + Size);
    };
    if (!stbi_write_png_to_func(Append, &Bytes, Image.Width(), Image.Height(), 4, Rgba.data(),
                                Image.Width() * 4))
      throw Exception(FileName + ": the PNG could not be encoded");
  }
  // Opening truncates an existing file, so this waits until the PNG is encoded: a failed encoding
  // leaves the old file as it was.
  std::ofstream Out(PathFromUtf8(FileName), std::ios::binary | std::ios::trunc);
  if (Format == TImageFormat::Png) {
    Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  } else {
    // Written a row at a time: a big picture is not held a second time.
    const std::string Header = "P7\nWIDTH " + std::to_string(Image.Width()) + "\nHEIGHT " +
                               std::to_string(Image.Height()) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Out.write(Header.data(), std::streamsize(Header.size()));
    std::vector<std::uint8_t> Row(RowBytes);
    // Stops at the first failed write, and writes no rows if the file didn't open; the check after
    // the loop reports either.
    for (int Y = 0; Y < Image.Height() && Out; ++Y) {
      RgbaRow(Image, Y, Row.data());
      Out.write(reinterpret_cast<const char*>(Row.data()), std::streamsize(RowBytes));
    }
  }
  // Closing flushes what is still buffered and sets the stream's fail state if that fails, so the
  // test must come after it to catch a late error such as a full disk.
  Out.close();
  if (!Out) throw Exception("Cannot create file " + FileName);
}
