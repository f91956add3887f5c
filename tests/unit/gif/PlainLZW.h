// The LZW decoder as the format describes it, code by code and pixel by pixel into the rows of a
// bottom-up bitmap: the oracle the product's decoder is checked against, rows, flag and error.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gif/GIFDecoder.h"
#include "rtl/SysUtils.h"

namespace plain {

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


inline std::uint32_t ReadNextCode(TGIFCursor& Source, TCodeReader& R) {
  // At most 2 bytes still hold unread bits when a refill starts, so carry plus one sub-block
  // stays within the 260-byte buffer.
  while (R.BitPos + std::uint32_t(R.CodeSize) > std::uint32_t(R.BitCount) && Source.HasData()) {
    const std::uint32_t N = R.BitPos / 8;
    std::memmove(R.Buffer.data(), R.Buffer.data() + N, 3);
    R.BitPos %= 8;
    R.BitCount -= std::int32_t(8 * N);
    const std::uint8_t L = Source.ReadByteExact();
    if (L > 0) Source.ReadExact(R.Buffer.data() + R.BitCount / 8, L);
    R.BitCount += 8 * L;
  }
  // Never a bit beyond what was loaded: a code cut off by the end of the data is no code.
  if (R.BitPos + std::uint32_t(R.CodeSize) > std::uint32_t(R.BitCount)) return EndOfData;
  const std::uint32_t I = R.BitPos / 8;
  std::uint32_t V = R.Buffer[I] | std::uint32_t(R.Buffer[I + 1]) << 8;
  if (R.CodeSize > 8) V |= std::uint32_t(R.Buffer[I + 2]) << 16;
  V >>= R.BitPos % 8;
  R.BitPos += std::uint32_t(R.CodeSize);
  return V & R.CodeMask;
}

inline void PutPixel(std::uint8_t Value, TPixelWriter& W) {
  if (W.Y >= W.Rows) return;
  if (W.Columns > 0) {
    std::uint8_t* Row = W.Bits + W.Row;
    switch (W.PixelBits) {
      case 1: {
        std::uint8_t& B = Row[W.X / 8];
        if (W.X % 8 == 0)
          B = std::uint8_t(Value << 7);
        else
          B |= std::uint8_t(Value << (7 - W.X % 8));
        break;
      }
      case 4: {
        std::uint8_t& B = Row[W.X / 2];
        if (W.X % 2 == 0)
          B = std::uint8_t(Value << 4);
        else
          B |= Value;
        break;
      }
      case 8:
        Row[W.X] = Value;
        break;
      default:
        break;
    }
  }
  if (++W.X >= std::uint32_t(std::max(W.Columns, 0))) {
    W.X = 0;
    W.Y = W.Interlace ? NextInterlacedRow(W.Y, W.Rows, W.Pass) : W.Y + 1;
    if (W.Y < W.Rows) W.Row = std::size_t(W.Rows - 1 - W.Y) * W.RowBytes;
  }
}

constexpr int TableSize = 4096;
constexpr int StackLimit = 4096;

inline int CheckedMinCodeSize(int MinCodeSize, bool Tolerate, bool& Corrupted) {
  if (MinCodeSize >= 2 && MinCodeSize <= 9) return MinCodeSize;
  if (!Tolerate) throw EInvalidGraphicOperation("GIF code size not in range 2 to 9");
  Corrupted = true;
  return MinCodeSize < 2 ? 2 : 9;
}

inline void CheckPaletteBits(int BitsPerPixel) {
  if (BitsPerPixel < 1 || BitsPerPixel > 8)
    throw EInvalidGraphicOperation("Wrong number of colors; must be a power of 2");
}

// An index beyond what a pixel of the bitmap holds (a code size above the palette's bits lets
// codes name indices past the palette) is taken as the largest one it holds.
inline std::uint32_t MaxPixelValue(int PixelBits) { return (1u << PixelBits) - 1; }

[[noreturn]] inline void RaiseCorrupt() { throw EInvalidGraphicOperation("GIF encoded data is corrupt"); }
[[noreturn]] inline void RaiseEndOfData() { throw EInvalidGraphicOperation("Stream read error"); }


// Source is positioned at the LZW minimum code size byte of the image's compressed section;
// Bits is the zero-filled pixel area of Info's bitmap (RowBytes x Height); BitsPerPixel the
// frame palette's bit count. Corrupted tells whether damaged data was tolerated.
inline void DecodeLZW(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced,
                      bool& Corrupted, std::uint8_t* Bits, int BitsPerPixel, bool Tolerate) {
  Corrupted = false;
  std::vector<std::uint16_t> Prefix(TableSize), Suffix(TableSize), Stack(StackLimit + 1);
  int StackDepth = 0;
  std::uint32_t PrevCode = 0, FirstIndex = 0;
  bool TableFull = false;
  {
    CheckPaletteBits(BitsPerPixel);
    const int MinCodeSize = CheckedMinCodeSize(Source.ReadByteExact(), Tolerate, Corrupted);
    const std::uint32_t PixelMax = MaxPixelValue(Info.PixelBits);

    TCodeReader Reader;
    Reader.CodeSize = MinCodeSize + 1;
    Reader.CodeMask = (1u << Reader.CodeSize) - 1;

    TPixelWriter Writer;
    Writer.Columns = Info.Width;
    Writer.Rows = Info.Height;
    Writer.PixelBits = Info.PixelBits;
    Writer.Interlace = Interlaced;
    Writer.RowBytes = BitmapRowBytes(Info.PixelBits, Info.Width);
    Writer.Bits = Bits;
    if (Writer.Rows > 0) Writer.Row = std::size_t(Writer.Rows - 1) * Writer.RowBytes;

    const std::uint32_t ClearCode = 1u << MinCodeSize, EndCode = ClearCode + 1;
    const std::uint32_t FirstSlot = ClearCode + 2;
    const int StartCodeSize = MinCodeSize + 1;
    std::uint32_t NextSlot = FirstSlot, SlotLimit = 1u << Reader.CodeSize;
    // The table is fresh at the start of the data as after a clear code: the next code is
    // written as it is and adds no entry.
    bool Fresh = true;

    std::uint32_t Code = ReadNextCode(Source, Reader);
    while (Code != EndCode && Code != EndOfData && Writer.Y < Writer.Rows) {
      if (Code == ClearCode) {
        Reader.CodeSize = StartCodeSize;
        SlotLimit = 1u << Reader.CodeSize;
        Reader.CodeMask = SlotLimit - 1;
        NextSlot = FirstSlot;
        TableFull = false;
        Fresh = true;
      } else if (Fresh) {
        PrevCode = Code;
        FirstIndex = std::min(Code, PixelMax);
        PutPixel(std::uint8_t(FirstIndex), Writer);
        Fresh = false;
      } else {
        const std::uint32_t CodeRead = Code;
        std::uint32_t WalkCode = Code;
        if (WalkCode >= NextSlot) {
          WalkCode = PrevCode;
          Stack[StackDepth++] = std::uint16_t(FirstIndex);
        }
        // Codes below the clear code are single indices and codes above the end code table
        // entries, whatever the palette's size.
        while (WalkCode > EndCode) {
          if (StackDepth > StackLimit) {
            if (!Tolerate) RaiseCorrupt();
            Corrupted = true;
            break;
          }
          Stack[StackDepth++] = Suffix[WalkCode];
          WalkCode = Prefix[WalkCode];
        }
        if (Corrupted) break;
        FirstIndex = std::min(WalkCode, PixelMax);
        Stack[StackDepth++] = std::uint16_t(FirstIndex);
        while (StackDepth > 0) PutPixel(std::uint8_t(Stack[--StackDepth]), Writer);
        if (!TableFull) {
          Prefix[NextSlot] = std::uint16_t(PrevCode);
          Suffix[NextSlot] = std::uint16_t(FirstIndex);
          if (++NextSlot >= SlotLimit) {
            if (Reader.CodeSize < 12) {
              ++Reader.CodeSize;
              SlotLimit *= 2;
              Reader.CodeMask = (1u << Reader.CodeSize) - 1;
            } else {
              TableFull = true;
            }
          }
        }
        PrevCode = CodeRead;
      }
      Code = ReadNextCode(Source, Reader);
    }
    // The data ran out with rows still missing; a frame whose rows are all there has lost no
    // more than its end code.
    if (Code == EndOfData && Writer.Y < Writer.Rows) RaiseEndOfData();
  }
}


}  // namespace plain
