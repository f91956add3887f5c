// LZW decoding of one GIF image into rows of palette indices, and the pieces of the bottom-up BMP
// a frame may be built as.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// The image row after Y of an interlaced image of Rows rows, Pass its pass (0 at the start); a
// row at or past Rows once the last pass is done.
std::int32_t NextInterlacedRow(std::int32_t Y, std::int32_t Rows, std::uint32_t& Pass);
// Columns indices (each below 2^PixelBits) as one row of a bitmap of PixelBits per pixel.
void PackRow(std::uint8_t* Dst, const std::uint8_t* Src, std::int32_t Columns, int PixelBits);

// One decoded row: Y is its image row, Row its Width elements, valid for the call only.
template <class T>
using TRowSinkOf = std::function<void(std::int32_t Y, const T* Row)>;
using TIndexRowSink = TRowSinkOf<std::uint8_t>;

// The output window a decoder holds by default: about this many elements, more only while a
// stream without clear codes still reads strings far back.
constexpr std::size_t RowsAsDecodedWindow = std::size_t(1) << 18;

// What one table entry says of its string: where it stands in the output and its length (0: walk
// it instead), and the code it extends, for walks. Eight bytes, so that the whole table stays in
// the first-level cache.
struct TLZWEntry {
  std::uint32_t From;
  std::uint16_t Length, Prefix;
};

// The sub-blocks of an image section read where they stand: inside a block a code is one word
// load at its bit position; only around a block's end are the last bytes staged, with the head
// of the block after, so that a code across the length byte between them reads the same way.
struct TLZWBlocks {
  TLZWBlocks(const std::uint8_t* From, const std::uint8_t* End)
      : Src(From), SrcEnd(End), Cur(From), CurEnd(From) {}
  struct TGathered {
    const std::uint8_t* Bits;
    std::size_t BitPos, WindowBits;
  };
  // The bits after the ones at Bits (WindowBits long, read up to BitPos): the unread bytes then
  // the bytes behind them, in place where the rest of a block follows them there.
  TGathered Gather(const std::uint8_t* Bits, std::size_t BitPos, std::size_t WindowBits);

  static constexpr std::size_t StageFill = 32, MinInPlace = 16;
  std::array<std::uint8_t, StageFill + 16> Stage;
  // The next length byte, and the bytes of the current block not yet read.
  const std::uint8_t* Src;
  const std::uint8_t* SrcEnd;
  const std::uint8_t* Cur;
  const std::uint8_t* CurEnd;
  // How many of the staged bytes' last ones stand right before Cur in the current block.
  std::size_t InBlock = 0;
  bool BrokenTail = false, Exhausted = false;
};

// The LZW decoder of one GIF image, writing each index as an element of type T: the index itself
// (TLZWDecoder) or the 32-bit pixel Values gives it (TLZWPixelDecoder).
//
// Decode reads the image section (the minimum code size byte, then the sub-blocks) and hands
// every row of the image to a sink once, in the order the data gives them: an interlaced
// image's rows come out of order, each with its image row. The rows the data does not reach come
// as Values[0], the one it ends in completed with it. The rows are written to an output window;
// when it is full its complete rows go to the sink and what the table still reads moves to its
// start, so that the decoder holds about Window elements whatever the image's size. DecodeInto
// writes the image's elements in the data's order straight into a buffer of the whole image.
//
// A table entry whose string is known to stand in the output records where and how long it is,
// so its code is a copy of a few chunks from there. Entries it cannot vouch for (made after a
// code that was not in the table, or on a link that a clear code left stale) are walked through
// their prefixes.
//
// Damaged data: with Tolerate, a code size out of range is clamped (only the element after each
// clear code is written, the first other code ends the decode) and a table that loops ends the
// decode, both setting Corrupted; otherwise both raise EInvalidGraphicOperation. Data that
// ends before the last row raises EInvalidGraphicOperation "Stream read error"; a sub-block
// cut short, once its bits are needed, EReadError. A sink may raise to stop the decode.
template <class T>
class TLZWDecoderOf {
 public:
  // Values: 256 elements, one for each index; nullptr for each index as itself.
  TLZWDecoderOf(std::span<const std::uint8_t> Section, const TBitmapInfo& Info, bool Interlaced,
                int BitsPerPixel, bool Tolerate, std::size_t Window = RowsAsDecodedWindow,
                const T* Values = nullptr);
  ~TLZWDecoderOf();
  TLZWDecoderOf(const TLZWDecoderOf&) = delete;
  TLZWDecoderOf& operator=(const TLZWDecoderOf&) = delete;

  void Decode(const TRowSinkOf<T>& Row);
  // Out holds Width x Height elements (at least one row of one per row when Width is 0).
  void DecodeInto(T* Out);
  bool Corrupted() const { return FCorrupted; }

  // The constants of one decode, and where its tables are.
  struct TCodes {
    std::uint32_t ClearCode, EndCode, FirstSlot, PixelMax;
    int StartCodeSize;
    TLZWEntry* Entries;  // one past the table takes a full table's writes
    T* Suffix;           // the last element of each entry that is walked
    T* Stack;            // a walked string, last element first
    T* Scratch;          // a string made apart, near the output's end or walked
    const T* Literals;   // what each single-index code writes
  };
  // What changes from code to code: copied into locals while codes are decoded, so that it stays
  // in registers whatever the output writes.
  struct TState {
    // The bits codes are read from: a sub-block in place, or the bytes staged around its end.
    const std::uint8_t* Bits = nullptr;
    std::size_t BitPos = 0, WindowBits = 0;
    std::size_t SafeEnd = 0;  // below it a whole code of any width is in Bits
    // The code table: codes are CodeSize bits wide; the next entry goes to NextSlot.
    int CodeSize = 0;
    std::uint32_t CodeMask = 0, NextSlot = 0, SlotLimit = 0;
    std::uint32_t Made = 0;  // slots below it (or below NextSlot) were made since the start
    // The previous code's string (it starts at PrevStart and ends at Pos) and the entry it makes
    // with the next string's first element, packed as the table holds it.
    std::size_t PrevStart = 0;
    std::uint64_t PrevMeta = 0;
    // The output: Out[Pos] is written next. A string that ends at or below LimitPos is written
    // in place; decoding stops at Stop to hand rows on, and for good at End (the image's end).
    T* Out = nullptr;
    std::size_t Pos = 0, LimitPos = 0, Stop = 0, End = 0;
    std::uint32_t Code = 0;  // read, not yet decoded
  };

 private:
  void Start();
  void Run(const TRowSinkOf<T>* Row);
  void DecodeClamped(const TRowSinkOf<T>* Row);
  void Slide(const TRowSinkOf<T>& Row);
  std::size_t HandRows(std::size_t Upto, const TRowSinkOf<T>& Row);
  void HandRest(const TRowSinkOf<T>& Row);
  void HandRow(const TRowSinkOf<T>& Row, const T* Elements);

  // What the image is.
  std::span<const std::uint8_t> FSection;
  TBitmapInfo FInfo;
  bool FInterlaced, FTolerate, FCorrupted = false;
  int FBitsPerPixel;
  const T* FValues;
  std::size_t FColumns = 1, FCount = 0;  // elements a row (at least 1) and in the image
  // The rows: how many went to the sink, the image row and pass of the next.
  std::int32_t FRowsHanded = 0, FNextY = 0;
  std::uint32_t FPass = 0;
  // The input and the table.
  std::optional<TLZWBlocks> FBlocks;
  TCodes FCodes{};
  std::unique_ptr<std::uint8_t[]> FTables;
  std::array<T, 512> FLiterals{};
  // The output window: Window elements decoded before the next slide, Base the image position
  // of its first.
  std::unique_ptr<T[]> FWindow;
  std::size_t FWindowSize, FBase = 0;
  TState FState;
};

using TLZWDecoder = TLZWDecoderOf<std::uint8_t>;
using TLZWPixelDecoder = TLZWDecoderOf<std::uint32_t>;
extern template class TLZWDecoderOf<std::uint8_t>;
extern template class TLZWDecoderOf<std::uint32_t>;

// Writes the 14-byte file header and the 40-byte info header of a bottom-up BMP at Out (54
// bytes); ColorTableBytes and PixelBytes give its layout.
void WriteBitmapHeaders(std::uint8_t* Out, const TBitmapInfo& Info, std::uint32_t ColorTableBytes,
                        std::uint32_t PixelBytes);
