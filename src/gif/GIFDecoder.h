// LZW decoding of one GIF image into the pixel rows of a bottom-up BMP, and the pieces of that
// BMP. Two decoders give the same rows, flags and errors: DecodeLZW follows the code reader and
// pixel writer step by step (and reports progress after every code); DecodeLZWFast keeps
// string lengths and positions so that a known string is copied instead of walked. DecodeFrame
// picks the fast one when nobody listens to progress and the image is an ordinary one.
// DecodeLZWPixels is the fast decoder writing 32-bit pixels straight away, for a picture that
// needs no BMP in between: in stream order each string's pixels are copied from the pixels
// written before, interlaced rows go through indices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "rtl/Colors.h"

// A read position over bytes that another object owns. Tolerant reads deliver fewer bytes at
// the end (the missing ones count as zero); exact reads raise EReadError "Stream read error".
class TGIFCursor {
 public:
  explicit TGIFCursor(std::span<const std::uint8_t> Data) : FData(Data) {}

  std::size_t Position() const { return FPos; }
  std::size_t Size() const { return FData.size(); }
  std::size_t Remaining() const { return FData.size() - FPos; }
  bool HasData() const { return FPos < FData.size(); }
  std::span<const std::uint8_t> Data() const { return FData; }

  std::uint8_t ReadByte() { return FPos < FData.size() ? FData[FPos++] : 0; }
  // Copies what is there of Count bytes into Dst, zeroes the rest, returns how many were there.
  std::size_t Read(std::uint8_t* Dst, std::size_t Count);
  std::uint8_t ReadByteExact();
  void ReadExact(std::uint8_t* Dst, std::size_t Count);
  // The next Count bytes in place (exact).
  std::span<const std::uint8_t> Take(std::size_t Count);

 private:
  std::span<const std::uint8_t> FData;
  std::size_t FPos = 0;
};

struct TGIFPalette {
  std::int32_t Count = 0;
  std::array<std::uint8_t, 256 * 3> Entries{};

  TColor Color(int Index) const {
    return ColorFromRGB(Entries[3 * Index], Entries[3 * Index + 1], Entries[3 * Index + 2]);
  }
  bool operator==(const TGIFPalette&) const = default;
};

// The BMP colour table for a palette: blue, green, red, 0 per entry; grey 128 in all four bytes
// past Count.
std::array<std::uint8_t, 1024> PaletteToQuads(const TGIFPalette& Palette);

// 1, 4 or 8 for a palette of 1..8 bits; EInvalidGraphicOperation
// "Wrong number of colors; must be a power of 2" otherwise.
int BitmapPixelBits(int PaletteBits);
std::size_t BitmapRowBytes(int PixelBits, std::int32_t Width);

// Width, height and bits per pixel of the bitmap the decoder fills.
struct TBitmapInfo {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  int PixelBits = 8;
};

enum class TGIFProgressStage { psStarting, psRunning, psEnding };
using TGIFProgress =
    std::function<void(TGIFProgressStage Stage, int PercentDone, const std::string& Msg)>;

// Returned by ReadNextCode when the sub-blocks end with fewer bits than a code needs.
constexpr std::uint32_t EndOfData = 0xFFFF;

struct TCodeReader {
  std::uint32_t BitPos = 0;
  std::int32_t BitCount = 0;
  std::array<std::uint8_t, 260> Buffer{};
  std::int32_t CodeSize = 0;
  std::uint32_t CodeMask = 0;
};

struct TPixelWriter {
  std::int32_t Columns = 0;
  std::int32_t Rows = 0;
  std::uint32_t X = 0;
  std::int32_t Y = 0;
  int PixelBits = 8;
  std::uint32_t Pass = 0;
  bool Interlace = false;
  std::size_t RowBytes = 0;
  std::uint8_t* Bits = nullptr;
  std::size_t Row = 0;  // offset of image row Y in Bits, while Y < Rows
};

std::uint32_t ReadNextCode(TGIFCursor& Source, TCodeReader& Reader);
void PutPixel(std::uint8_t Value, TPixelWriter& Writer);
std::int32_t NextInterlacedRow(std::int32_t Y, std::int32_t Rows, std::uint32_t& Pass);

// Source is positioned at the LZW minimum code size byte of the image's compressed section;
// Bits is the zero-filled pixel area of Info's bitmap (RowBytes x Height); BitsPerPixel the
// frame palette's bit count. Corrupted tells whether damaged data was tolerated.
void DecodeLZW(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced,
               const TGIFProgress* Progress, bool& Corrupted, std::uint8_t* Bits, int BitsPerPixel,
               bool Tolerate);
// Bytes past the pixel area that let DecodeLZWFast decode 8-bit rows in place.
constexpr std::size_t DecodeSlack = 4096 + 2 + 16;

// Same result as DecodeLZW without progress reports. Returns false, having read nothing, for
// the images it leaves to DecodeLZW (a code size out of range, width or height 0). Capacity is
// how many bytes may be written at Bits; with DecodeSlack of them past the pixel area, what
// lies there afterwards is undefined.
bool DecodeLZWFast(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced, bool& Corrupted,
                   std::uint8_t* Bits, int BitsPerPixel, bool Tolerate, std::size_t Capacity = 0);
// Same rows, flag and error as DecodeLZW, as 32-bit pixels: Pixels gets Width x Height of them,
// top row first, each index mapped through Lut (pixels the data does not reach take Lut[0]).
// Returns false, having read nothing, for the images DecodeLZWFast leaves to DecodeLZW.
bool DecodeLZWPixels(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced,
                     bool& Corrupted, const std::uint32_t (&Lut)[256], std::uint32_t* Pixels,
                     int BitsPerPixel, bool Tolerate);
// Same indices, flag and error as DecodeLZW, one byte each, handed to Row one image row at a
// time from the top. With Window 0 the data's rows are held as indices (never as a bitmap) until
// all are decoded, so that a failure hands on none. Otherwise each row goes on as soon as it is
// decoded, about Window indices held (more while a stream without clear codes still reads
// strings far back); an interlaced picture's passes are decoded in step by a decoder each, on
// threads of their own. A failure may then come after some rows.
// Returns false, having read nothing, for the images DecodeLZWFast leaves to DecodeLZW.
bool DecodeLZWIndexRows(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced,
                        bool& Corrupted, int BitsPerPixel, bool Tolerate,
                        const std::function<void(std::int32_t Y, const std::uint8_t* Indices)>& Row,
                        std::size_t Window = 0);
// The window of a picture whose rows go on as they are decoded.
constexpr std::size_t RowsAsDecodedWindow = std::size_t(1) << 18;
void DecodeFrame(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced,
                 const TGIFProgress* Progress, bool& Corrupted, std::uint8_t* Bits,
                 int BitsPerPixel, bool Tolerate, std::size_t Capacity = 0);

// Writes the 14-byte file header and the 40-byte info header of a bottom-up BMP at Out (54
// bytes); ColorTableBytes and PixelBytes give its layout.
void WriteBitmapHeaders(std::uint8_t* Out, const TBitmapInfo& Info, std::uint32_t ColorTableBytes,
                        std::uint32_t PixelBytes);
