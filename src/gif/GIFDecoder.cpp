#include "gif/GIFDecoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "rtl/SysUtils.h"

static_assert(std::endian::native == std::endian::little,
              "the fast code reader loads the bit stream as little-endian words");

// ---- cursor ----------------------------------------------------------------------------------

std::size_t TGIFCursor::Read(std::uint8_t* Dst, std::size_t Count) {
  const std::size_t Have = std::min(Count, Remaining());
  if (Have) std::memcpy(Dst, FData.data() + FPos, Have);
  if (Have < Count) std::memset(Dst + Have, 0, Count - Have);
  FPos += Have;
  return Have;
}

std::uint8_t TGIFCursor::ReadByteExact() {
  if (FPos >= FData.size()) throw EReadError();
  return FData[FPos++];
}

void TGIFCursor::ReadExact(std::uint8_t* Dst, std::size_t Count) {
  if (Count > Remaining()) throw EReadError();
  if (Count) std::memcpy(Dst, FData.data() + FPos, Count);
  FPos += Count;
}

std::span<const std::uint8_t> TGIFCursor::Take(std::size_t Count) {
  if (Count > Remaining()) throw EReadError();
  auto View = FData.subspan(FPos, Count);
  FPos += Count;
  return View;
}

// ---- bitmap pieces ---------------------------------------------------------------------------

std::array<std::uint8_t, 1024> PaletteToQuads(const TGIFPalette& Palette) {
  std::array<std::uint8_t, 1024> Quads;
  Quads.fill(128);
  const int Count = std::clamp(Palette.Count, 0, 256);
  for (int I = 0; I < Count; ++I) {
    Quads[4 * I] = Palette.Entries[3 * I + 2];
    Quads[4 * I + 1] = Palette.Entries[3 * I + 1];
    Quads[4 * I + 2] = Palette.Entries[3 * I];
    Quads[4 * I + 3] = 0;
  }
  return Quads;
}

int BitmapPixelBits(int PaletteBits) {
  if (PaletteBits == 1) return 1;
  if (PaletteBits >= 2 && PaletteBits <= 4) return 4;
  if (PaletteBits >= 5 && PaletteBits <= 8) return 8;
  throw EInvalidGraphicOperation("Wrong number of colors; must be a power of 2");
}

std::size_t BitmapRowBytes(int PixelBits, std::int32_t Width) {
  const std::uint64_t Bits = std::uint64_t(PixelBits) * std::uint64_t(std::max(Width, 0));
  return std::size_t((Bits + 31) / 32 * 4);
}

static void Put16(std::uint8_t* P, std::uint32_t V) {
  P[0] = std::uint8_t(V);
  P[1] = std::uint8_t(V >> 8);
}
static void Put32(std::uint8_t* P, std::uint32_t V) {
  Put16(P, V);
  Put16(P + 2, V >> 16);
}

void WriteBitmapHeaders(std::uint8_t* Out, const TBitmapInfo& Info, std::uint32_t ColorTableBytes,
                        std::uint32_t PixelBytes) {
  std::memset(Out, 0, 54);
  Put16(Out, 0x4D42);
  Put32(Out + 2, 54 + ColorTableBytes + PixelBytes);
  Put32(Out + 10, 54 + ColorTableBytes);
  Put32(Out + 14, 40);
  Put32(Out + 18, std::uint32_t(Info.Width));
  Put32(Out + 22, std::uint32_t(Info.Height));
  Put16(Out + 26, 1);
  Put16(Out + 28, std::uint32_t(Info.PixelBits));
  Put32(Out + 34, PixelBytes);
}

// ---- code reader and pixel writer ------------------------------------------------------------

std::uint32_t ReadNextCode(TGIFCursor& Source, TCodeReader& R) {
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

std::int32_t NextInterlacedRow(std::int32_t Y, std::int32_t Rows, std::uint32_t& Pass) {
  Y += Pass <= 1 ? 8 : Pass == 2 ? 4 : 2;
  if (Y < Rows) return Y;
  if (Pass == 0) {
    Pass = 1;
    Y = 4;
    if (Rows > 4) return 4;
  }
  if (Pass == 1) {
    Pass = 2;
    Y = 2;
    if (Rows > 2) return 2;
  }
  if (Pass == 2) {
    Pass = 3;
    Y = 1;
  }
  return Y;
}

void PutPixel(std::uint8_t Value, TPixelWriter& W) {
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

// ---- the decoder as written ------------------------------------------------------------------

namespace {

constexpr int TableSize = 4096;
constexpr int StackLimit = 4096;

int CheckedMinCodeSize(int MinCodeSize, bool Tolerate, bool& Corrupted) {
  if (MinCodeSize >= 2 && MinCodeSize <= 9) return MinCodeSize;
  if (!Tolerate) throw EInvalidGraphicOperation("GIF code size not in range 2 to 9");
  Corrupted = true;
  return MinCodeSize < 2 ? 2 : 9;
}

void CheckPaletteBits(int BitsPerPixel) {
  if (BitsPerPixel < 1 || BitsPerPixel > 8)
    throw EInvalidGraphicOperation("Wrong number of colors; must be a power of 2");
}

// An index beyond what a pixel of the bitmap holds (a code size above the palette's bits lets
// codes name indices past the palette) is taken as the largest one it holds.
std::uint32_t MaxPixelValue(int PixelBits) { return (1u << PixelBits) - 1; }

[[noreturn]] void RaiseCorrupt() { throw EInvalidGraphicOperation("GIF encoded data is corrupt"); }
[[noreturn]] void RaiseEndOfData() { throw EInvalidGraphicOperation("Stream read error"); }

}  // namespace

void DecodeLZW(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced,
               const TGIFProgress* Progress, bool& Corrupted, std::uint8_t* Bits, int BitsPerPixel,
               bool Tolerate) {
  Corrupted = false;
  std::vector<std::uint16_t> Prefix(TableSize), Suffix(TableSize), Stack(StackLimit + 1);
  int StackDepth = 0;
  std::uint32_t PrevCode = 0, FirstIndex = 0;
  bool TableFull = false;
  const bool Reporting = Progress && *Progress;
  if (Reporting) (*Progress)(TGIFProgressStage::psStarting, 0, "");
  try {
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
      if (Reporting && Source.Size() > 0)
        (*Progress)(TGIFProgressStage::psRunning,
                    int(100.0 * double(Source.Position()) / double(Source.Size())), "");
    }
    // The data ran out with rows still missing; a frame whose rows are all there has lost no
    // more than its end code.
    if (Code == EndOfData && Writer.Y < Writer.Rows) RaiseEndOfData();
  } catch (const std::exception& E) {
    if (Reporting) (*Progress)(TGIFProgressStage::psEnding, 0, E.what());
    throw;
  }
  if (Reporting) (*Progress)(TGIFProgressStage::psEnding, 100, "");
}

// ---- the fast decoder ------------------------------------------------------------------------
//
// The decoded elements (indices, or the 32-bit pixels they map to) go to a linear run in stream
// order: for a frame in stream order that run is the bitmap itself. A table entry whose string
// is known to stand in the run already (every well-formed entry: the previous code's output plus
// the first element of the current one) records where and how long it is, so its code is a copy
// of a few chunks from there. Entries that this cannot vouch for (built after a code that was
// not in the table, or on a link that a clear code left stale) are walked through their prefixes
// exactly as DecodeLZW does. Index rows are packed into the bitmap at the end.

namespace {

// Room past the end of the linear buffer for what a string written in place may run past it.
constexpr std::size_t LinearSlack = DecodeSlack;

// Each index as itself, for the decoder that writes indices.
constexpr std::array<std::uint8_t, 256> Identity = [] {
  std::array<std::uint8_t, 256> A{};
  for (int I = 0; I < 256; ++I) A[std::size_t(I)] = std::uint8_t(I);
  return A;
}();


// The output of a decode that hands its rows on as they are complete: the buffer holds only the
// output from the first element that a table entry, the previous string or a row not yet handed
// on still needs. When the decode reaches the window's end, Flush hands on what is complete below
// End (output positions) and returns the first position it still needs; what is still needed
// then moves to the buffer's start, into a larger buffer while it fills more than half of it (a
// stream without clear codes for long keeps its strings far back).
template <class T>
struct TSlidingOutput {
  std::size_t Window = 0;       // elements decoded before the next slide
  std::unique_ptr<T[]> Buffer;  // Window + SlideExtra elements
  std::size_t Base = 0;         // the output position of Buffer[0]
  std::function<std::size_t(const T* Buffer, std::size_t Base, std::size_t End)> Flush;
};
// Past the window: a string from the scratch run started below it, then what may be written in
// place or read past a chunk.
constexpr std::size_t SlideExtra = StackLimit + 16 + LinearSlack;

void PackRow(std::uint8_t* Dst, const std::uint8_t* Src, std::int32_t Columns, int PixelBits) {
  switch (PixelBits) {
    case 8:
      std::memcpy(Dst, Src, std::size_t(Columns));
      break;
    case 4: {
      std::int32_t X = 0;
      for (; X + 1 < Columns; X += 2) *Dst++ = std::uint8_t(Src[X] << 4 | Src[X + 1]);
      if (X < Columns) *Dst = std::uint8_t(Src[X] << 4);
      break;
    }
    case 1: {
      std::int32_t X = 0;
      for (; X + 8 <= Columns; X += 8) {
        const std::uint8_t* S = Src + X;
        *Dst++ = std::uint8_t(S[0] << 7 | S[1] << 6 | S[2] << 5 | S[3] << 4 | S[4] << 3 |
                              S[5] << 2 | S[6] << 1 | S[7]);
      }
      if (X < Columns) {
        std::uint8_t B = 0;
        for (int K = 0; X < Columns; ++X, ++K) B |= std::uint8_t(Src[X] << (7 - K));
        *Dst = B;
      }
      break;
    }
    default:
      break;
  }
}

// What a code below NextSlot outputs as a string to copy: where it stands in the output and its
// length (Length 0: walk it instead; the single indices and the clear and end codes have 0 too,
// so that one test sends every code that is not a plain copy aside), and the code it extends,
// for walks. Eight bytes, so that the whole table stays in the first-level cache (with the
// string's first elements beside them, 64 KiB did not).
struct TEntry {
  std::uint32_t From;
  std::uint16_t Length, Prefix;
};
// Written as one little-endian word.
static_assert(offsetof(TEntry, Length) == 4 && offsetof(TEntry, Prefix) == 6 &&
              sizeof(TEntry) == 8);

template <class T>
struct TWalkTables {
  const TEntry* Table;
  const T* Suffix;
  const T* Output;
  T* Stack;
  const T* Values;
  std::uint32_t EndCode, PixelMax;
};
template <class T>
struct TWalkResult {
  int Written;  // -1: the table loops
  T First;
};

// The string of WalkCode written at Out through Prefix and Suffix, as DecodeLZW writes it; Depth
// is 1 when First goes last (a code not yet in the table). Entries from Made on were never
// made, and walk as the clear code's entry: index 0, after code 0. Kept out of line and apart
// from the decoder's state, which then stays in registers.
template <class T>
[[gnu::noinline]] TWalkResult<T> WalkString(const TWalkTables<T>& W, std::uint32_t WalkCode,
                                            std::uint32_t Made, int Depth, T First, T* Out) {
  if (Depth) W.Stack[0] = First;
  while (WalkCode > W.EndCode) {
    if (Depth > StackLimit) return {-1, First};
    // An entry's last element: where its string stands, the element that ends it; else kept
    // apart when the entry was made.
    const std::uint32_t Slot = WalkCode < Made ? WalkCode : W.EndCode - 1;
    const TEntry& E = W.Table[Slot];
    W.Stack[Depth++] = E.Length ? W.Output[E.From + E.Length - 1u] : W.Suffix[Slot];
    WalkCode = E.Prefix;
  }
  First = W.Values[std::min(WalkCode, W.PixelMax)];
  W.Stack[Depth++] = First;
  const int Written = Depth;
  while (Depth > 0) *Out++ = W.Stack[--Depth];
  return {Written, First};
}

// The sub-blocks of an image section read where they stand: inside a block a code is one word
// load at its bit position. Only around a block's end are the last bytes staged, with the head
// of the block after, in a buffer of their own, so that a code across the length byte between
// them is read the same way; copying every block into a window cost the large pictures more
// than a tenth of their decode.
struct TBlockWindow {
  TBlockWindow(const std::uint8_t* From, const std::uint8_t* End)
      : Src(From), SrcEnd(End), Cur(From), CurEnd(From) {}

  struct TGathered {
    const std::uint8_t* Bits;
    std::size_t BitPos, WindowBits;
  };
  // The window after the one at Bits (WindowBits long, read up to BitPos): the unread bytes
  // then the bytes behind them, in place where the rest of a block follows them there.
  [[gnu::noinline]] TGathered Gather(const std::uint8_t* Bits, std::size_t BitPos,
                                     std::size_t WindowBits) {
    const std::size_t Used = std::size_t(BitPos >> 3);
    const std::size_t Tail = std::size_t(WindowBits >> 3) - Used;
    BitPos &= 7;
    // A word load reads 7 bytes past the window: in place, those must still be the section's.
    if (Tail <= InBlock && std::size_t(CurEnd - Cur) >= MinInPlace &&
        std::size_t(SrcEnd - CurEnd) >= 8) {
      const std::uint8_t* const From = Cur - Tail;
      InBlock = Tail + std::size_t(CurEnd - Cur);
      Cur = CurEnd;
      return {From, BitPos, InBlock * 8};
    }
    if (Tail) std::memmove(Stage.data(), Bits + Used, Tail);
    std::size_t Have = Tail;
    InBlock = std::min(InBlock, Tail);
    while (Have < StageFill) {
      if (Cur == CurEnd) {
        if (Src >= SrcEnd) {
          Exhausted = true;
          break;
        }
        const std::size_t L = *Src;
        if (L > std::size_t(SrcEnd - Src - 1)) {
          BrokenTail = true;
          Exhausted = true;
          break;
        }
        Cur = Src + 1;
        CurEnd = Cur + L;
        Src = CurEnd;
        InBlock = 0;
        continue;
      }
      const std::size_t Take = std::min(std::size_t(CurEnd - Cur), StageFill - Have);
      std::memcpy(Stage.data() + Have, Cur, Take);
      Have += Take;
      Cur += Take;
      InBlock += Take;
    }
    std::memset(Stage.data() + Have, 0, 8);
    return {Stage.data(), BitPos, Have * 8};
  }

  static constexpr std::size_t StageFill = 32, MinInPlace = 16;
  std::array<std::uint8_t, StageFill + 16> Stage;
  // The next length byte, and the bytes of the current block not yet in a window.
  const std::uint8_t* Src;
  const std::uint8_t* const SrcEnd;
  const std::uint8_t* Cur;
  const std::uint8_t* CurEnd;
  // How many of the window's last bytes stand right before Cur in the current block.
  std::size_t InBlock = 0;
  bool BrokenTail = false, Exhausted = false;
};

// Bytes a string written in place may run past its end: the chunks copied whatever its length,
// or the last chunk of a copy.
constexpr std::size_t Overshoot = 64;
constexpr std::size_t ChunkBytes = 16;
static_assert(LinearSlack >= Overshoot);

template <class T>
inline void CopyChunk(T* Dst, const T* Src) {
  std::uint8_t Bytes[ChunkBytes];
  std::memcpy(Bytes, Src, ChunkBytes);
  std::memcpy(Dst, Bytes, ChunkBytes);
}

template <std::size_t Count, class T>
inline void CopyChunks(T* Dst, const T* Src) {
  constexpr std::size_t Step = ChunkBytes / sizeof(T);
  // Straight-line: GCC kept the four chunks a loop, with which every picture decoded slower (the
  // photo-like one by a seventh).
#pragma GCC unroll 4
  for (std::size_t I = 0; I < Count; ++I) CopyChunk(Dst + I * Step, Src + I * Step);
}

template <class T>
inline void CopyString(T* Dst, const T* Src, std::size_t Length) {
  // Every element the string needs lies before Dst (a string is copied from earlier output), so
  // a chunk that reads past the string's end only carries bytes that later output overwrites.
  constexpr std::size_t Step = ChunkBytes / sizeof(T);
  for (std::size_t I = 0; I < Length; I += Step) CopyChunk(Dst + I, Src + I);
}

// The code at BitPos: a load of the machine's word where it starts (its 7 + 12 bits at most fit
// in 32; the window has 7 bytes behind it), not of 64 bits on a 32-bit processor.
inline std::uint32_t CodeAt(const std::uint8_t* Bits, std::size_t BitPos, std::uint32_t Mask) {
  std::size_t Word;
  std::memcpy(&Word, Bits + (BitPos >> 3), sizeof Word);
  return std::uint32_t(Word >> (BitPos & 7)) & Mask;
}

// A run of single-index codes: where it stands in the bits and the output, the next slot, the
// code read next and the last one written.
struct TLiteralRun {
  std::size_t BitPos;
  std::size_t Pos;
  std::uint32_t NextSlot, Code, LastCode;
};

// Writes single-index codes while they come, each after the one at Run.Pos, with the entry it
// makes after the one before, as long as every code lies below SafeEnd in the window, slots
// stay below SlotStop and the output below LimitPos.
template <class T>
inline void LiteralRun(TLiteralRun& Run, const std::uint8_t* Bits, std::size_t SafeEnd,
                       std::uint32_t CodeMask, int CodeSize, std::uint32_t ClearCode,
                       std::size_t LimitPos, std::uint32_t SlotStop, T* Out, TEntry* Entries,
                       const T* Literals) {
  std::size_t BitPos = Run.BitPos;
  std::size_t Pos = Run.Pos;
  std::uint32_t NextSlot = Run.NextSlot, Code = Run.Code, LastCode = Run.LastCode;
  // How many codes may come before one of the limits is reached, counted once.
  const std::size_t Room = Pos + 1 < LimitPos ? LimitPos - Pos - 1 : 0;
  const std::size_t Slots = NextSlot < SlotStop ? SlotStop - NextSlot : 0;
  const std::size_t Reads = BitPos < SafeEnd ? (SafeEnd - BitPos - 1) / std::size_t(CodeSize) + 1 : 0;
  std::size_t Left = std::min({Room, Slots, Reads});
  while (Code < ClearCode && Left) {
    --Left;
    ++Pos;
    Out[Pos] = Literals[Code];
    const std::uint64_t M =
        std::uint64_t(Pos - 1) | std::uint64_t(2) << 32 | std::uint64_t(LastCode) << 48;
    std::memcpy(&Entries[NextSlot++], &M, 8);
    LastCode = Code;
    Code = CodeAt(Bits, BitPos, CodeMask);
    BitPos += std::size_t(CodeSize);
  }
  Run = {BitPos, Pos, NextSlot, Code, LastCode};
}

// Decodes the LZW data behind the code size byte into Out, in stream order, element by element
// through Values (an index's byte or its 32-bit pixel), until N elements are there, and returns
// how many of the N it produced. Capacity (at least N) is how many elements may be written at
// Out; strings that would come within Overshoot bytes of it, or past N, go through a scratch
// run and only what fits below N is kept. With Slide, Out and Capacity are ignored: the output
// goes through its buffer, handed on as it comes. Rows, flag and error are those of DecodeLZW.
template <class T>
std::size_t DecodeRun(TGIFCursor& Source, int MinCodeSize, std::size_t N, std::size_t Capacity,
                      int PixelBits, const T* Values, bool Tolerate, bool& Corrupted, T* Out,
                      TSlidingOutput<T>* Slide = nullptr) {
  constexpr std::size_t Chunk = ChunkBytes / sizeof(T);
  // Elements copied for every string, whatever its length: 32 indices or 16 pixels in 16-byte
  // moves; half as many where a chunk takes four moves of 32 bits (on a 32-bit build without
  // SSE2 sixteen pixels made the photo-like picture slower by a sixth).
#ifdef __SSE2__
  constexpr std::size_t Fixed = (sizeof(T) == 1 ? 2 : 4) * Chunk;
#else
  constexpr std::size_t Fixed = (sizeof(T) == 1 ? 1 : 2) * Chunk;
#endif
  static_assert(Overshoot / sizeof(T) >= Fixed);
  // Positions are the buffer's: End is where the output ends, Stop where the window does (a
  // slide moves both). A string ending at or below LimitPos is written in place; it leaves the
  // output below End.
  std::size_t End = N, Stop = N;
  if (Slide) {
    Out = Slide->Buffer.get();
    Capacity = Slide->Window + SlideExtra;
    Stop = std::min(N, Slide->Window);
  }
  const std::size_t Room = Overshoot / sizeof(T);
  std::size_t LimitPos = std::min(Capacity > Room ? Capacity - Room : 0, End - 1);

  // A code is one word load at its bit position in the window, which is a block in place or the
  // bytes staged around a block's end. A length byte with fewer bytes behind it ends the data; needing
  // bits from it raises EReadError, as the sub-block reader does when it gets there.
  TBlockWindow Window(Source.Data().data() + Source.Position(),
                      Source.Data().data() + Source.Size());
  std::size_t BitPos = 0, WindowBits = 0;
  // Below this bit position a whole code of any width is in the window.
  std::size_t SafeEnd = 0;
  const std::uint8_t* Bits = nullptr;

  // One slot past the table takes the entries a full table no longer keeps. Only the entries
  // of the single indices and of the clear and end codes are set here: the others are read
  // once made (for a picture of a few hundred pixels, setting all 4096 cost more than its
  // decode), an entry never made walks as the clear code's, as the plain decoder's zeroed
  // tables do: index 0, after code 0. The last element of an entry that is walked is kept
  // apart, set when such an entry is made.
  const auto Table = std::make_unique_for_overwrite<TEntry[]>(TableSize + 1);
  const auto Suffix = std::make_unique_for_overwrite<T[]>(TableSize + 1);
  const auto Stack = std::make_unique_for_overwrite<T[]>(StackLimit + 2);
  std::vector<T> Scratch(StackLimit + 16);
  TEntry* const Entries = Table.get();

  const std::uint32_t ClearCode = 1u << MinCodeSize, EndCode = ClearCode + 1;
  const std::uint32_t PixelMax = MaxPixelValue(PixelBits);
  std::array<T, 512> Literals;
  for (std::uint32_t C = 0; C < ClearCode; ++C) {
    Literals[C] = Values[std::min(C, PixelMax)];
    Table[C] = {0, 0, 0};
  }
  Table[ClearCode] = Table[EndCode] = {0, 0, 0};
  Suffix[ClearCode] = Suffix[EndCode] = Values[0];
  const std::uint32_t FirstSlot = ClearCode + 2;
  const int StartCodeSize = MinCodeSize + 1;
  int CodeSize = StartCodeSize;
  std::uint32_t CodeMask = (1u << CodeSize) - 1;
  std::uint32_t NextSlot = FirstSlot, SlotLimit = 1u << CodeSize;
  // Slots below this one (or below NextSlot) have been made since the decode began.
  std::uint32_t Made = FirstSlot;
  // The previous code's output: where it stands (its first element is what the plain decoder
  // calls FirstIndex); its length is how far the output has come since. And the entry it makes
  // with the next string's first element: where it stands, its length (the output's plus one
  // when that output is the code's string for as long as the table holds, else 0: walked) and
  // its prefix code, packed as the entry holds them.
  std::size_t PrevStart = 0;
  std::uint64_t PrevMeta = 0;
  const auto Meta = [](std::size_t Start, std::size_t Length, std::uint32_t Code) {
    return std::uint64_t(Start) | std::uint64_t(Length) << 32 | std::uint64_t(Code) << 48;
  };
  const auto MetaLength = [](std::uint64_t M) { return std::uint32_t(M >> 32) & 0xFFFF; };
  const auto MetaCode = [](std::uint64_t M) { return std::uint32_t(M >> 48); };
  std::size_t Pos = 0;

  const auto NextCode = [&]() -> std::uint32_t {
    if (BitPos >= SafeEnd) [[unlikely]] {
      if (BitPos + std::size_t(CodeSize) > WindowBits && !Window.Exhausted) {
        const auto G = Window.Gather(Bits, BitPos, WindowBits);
        Bits = G.Bits;
        BitPos = G.BitPos;
        WindowBits = G.WindowBits;
        SafeEnd = WindowBits >= 12 ? WindowBits - 11 : 0;
      }
      if (BitPos + std::size_t(CodeSize) > WindowBits) {
        if (Window.BrokenTail) throw EReadError();
        return EndOfData;
      }
    }
    const std::uint32_t Code = CodeAt(Bits, BitPos, CodeMask);
    BitPos += std::size_t(CodeSize);
    return Code;
  };
  TWalkTables<T> Tables{Entries, Suffix.get(), Out, Stack.get(), Values, EndCode, PixelMax};
  // The table is fresh, as at the start: the codes after the clear codes that follow here, up to
  // the first other one, which is written as it is and adds no entry. False when the data ends.
  const auto Afresh = [&](std::uint32_t& Code) -> bool {
    do {
      Made = std::max(Made, NextSlot);
      CodeSize = StartCodeSize;
      SlotLimit = 1u << CodeSize;
      CodeMask = SlotLimit - 1;
      NextSlot = FirstSlot;
      Code = NextCode();
    } while (Code == ClearCode);
    if (Code == EndCode || Code == EndOfData) return false;
    const T Value = Values[std::min(Code, PixelMax)];
    PrevStart = Pos;
    PrevMeta = Meta(Pos, Code < ClearCode ? 2 : 0, Code);
    Out[Pos++] = Value;
    return true;
  };

  const auto Grow = [&] {
    if (CodeSize < 12) {
      ++CodeSize;
      SlotLimit *= 2;
      CodeMask = (1u << CodeSize) - 1;
    } else {
      // Full: no slot is made until the next clear code; the spare one takes the writes.
      SlotLimit = 2 * TableSize;
    }
  };
  // The entry the previous string and the first element of the string after it, at First,
  // make.
  const auto AddEntry = [&](const T* First) {
    std::memcpy(&Entries[NextSlot], &PrevMeta, 8);
    // A string that is walked (length 0) keeps its last element apart.
    if (!MetaLength(PrevMeta)) [[unlikely]] Suffix[NextSlot] = *First;
    NextSlot += NextSlot < TableSize;
    if (NextSlot == SlotLimit) [[unlikely]] Grow();
  };

  // The output hands on what is complete and keeps, from the buffer's start, what is still
  // needed: by the rows not handed on, by the previous string and by the table's strings. An
  // entry made before the last clear code is read only by a walk through a damaged stream, for
  // its last element: one whose string goes keeps that element apart, as a walked entry does.
  const auto SlideOutput = [&] {
    std::size_t Keep = std::min(Slide->Flush(Out, Slide->Base, Slide->Base + Pos) - Slide->Base, PrevStart);
    // The entries since the clear code stand in the order they were made.
    for (std::uint32_t S = FirstSlot; S < NextSlot; ++S)
      if (Entries[S].Length) {
        Keep = std::min<std::size_t>(Keep, Entries[S].From);
        break;
      }
    const std::uint32_t Slots = std::min<std::uint32_t>(std::max(Made, NextSlot), TableSize);
    for (std::uint32_t S = FirstSlot; S < Slots; ++S) {
      TEntry& E = Entries[S];
      if (!E.Length) continue;
      if (E.From >= Keep) {
        E.From -= std::uint32_t(Keep);
      } else {
        Suffix[S] = Out[E.From + E.Length - 1u];
        E.Length = 0;
      }
    }
    const std::size_t Kept = Pos - Keep;
    End -= Keep;
    if (2 * Kept > Slide->Window && End > Slide->Window) {
      const std::size_t Window = std::min(2 * Kept, End);
      std::unique_ptr<T[]> Larger(new (std::nothrow) T[Window + SlideExtra]);
      if (!Larger) throw EOutOfMemory();
      std::memcpy(Larger.get(), Out + Keep, sizeof(T) * Kept);
      Slide->Buffer = std::move(Larger);
      Slide->Window = Window;
    } else {
      std::memmove(Out, Out + Keep, sizeof(T) * Kept);
    }
    Out = Slide->Buffer.get();
    Tables.Output = Out;
    Slide->Base += Keep;
    Pos = Kept;
    PrevStart -= Keep;
    PrevMeta -= Keep;  // its start, the low bits, is PrevStart
    Capacity = Slide->Window + SlideExtra;
    Stop = std::min(End, Slide->Window);
    LimitPos = std::min(Capacity - Room, End - 1);
  };

  std::uint32_t Code = 0;
  if (Afresh(Code)) {
    Code = NextCode();
    // Every string ends below End (a string that reaches it ends the loop), so Pos stays below
    // End from one code to the next. Each code starts below Stop; one that ends the data stops
    // the loop there.
    for (;;) {
    while (Pos < Stop) {
      const std::size_t Start = Pos;
      const std::size_t PrevLength = Start - PrevStart;
      std::size_t Length;
      bool Known = true;
      if (Code < ClearCode && Pos < LimitPos) {
        // A single element, from a table small enough to stay at hand; and while single
        // elements follow, each with the entry it makes after one of them.
        Out[Pos] = Literals[Code];
        AddEntry(Out + Pos);
        std::uint32_t LastCode = Code;
        Code = NextCode();
        for (;;) {
          // As long as no code can reach the window's end, the table neither grows a bit nor
          // fills and the room lasts, in a loop of its own whose state stays in registers.
          TLiteralRun Run{BitPos, Pos, NextSlot, Code, LastCode};
          const std::uint32_t SlotStop = std::min(SlotLimit - 1, std::uint32_t(TableSize));
          LiteralRun(Run, Bits, SafeEnd, CodeMask, CodeSize, ClearCode, LimitPos, SlotStop, Out,
                     Entries, Literals.data());
          BitPos = Run.BitPos;
          Pos = Run.Pos;
          NextSlot = Run.NextSlot;
          Code = Run.Code;
          LastCode = Run.LastCode;
          if (!(Code < ClearCode && ++Pos < LimitPos)) break;
          Out[Pos] = Literals[Code];
          const std::uint64_t M = Meta(Pos - 1, 2, LastCode);
          std::memcpy(&Entries[NextSlot], &M, 8);
          NextSlot += NextSlot < TableSize;
          if (NextSlot == SlotLimit) [[unlikely]] Grow();
          LastCode = Code;
          Code = NextCode();
        }
        if (Code < ClearCode) --Pos;  // the run stopped at the room's end, not at a string
        PrevStart = Pos;
        PrevMeta = Meta(Pos, 2, LastCode);
        ++Pos;
        continue;
      } else if (const TEntry& E = Entries[Code < NextSlot ? Code : ClearCode];
                 E.Length && LimitPos - Pos >= E.Length && Pos < LimitPos) {
        // A string of the table, copied from where it stands. Most strings need no test of their
        // length: the chunks that hold them are copied either way (a test whose outcome follows
        // the strings' lengths, 1 to 25 or so in a dithered picture, went the wrong way often
        // enough to cost most of such a picture's decode).
        Length = E.Length;
        CopyChunks<Fixed / Chunk>(Out + Pos, Out + E.From);
        if (Length > Fixed) CopyString(Out + Pos + Fixed, Out + E.From + Fixed, Length - Fixed);
        Pos += Length;
      } else if (Code >= NextSlot && Code != EndOfData && MetaLength(PrevMeta) &&
                 Pos < LimitPos && LimitPos - Pos >= MetaLength(PrevMeta)) {
        // Not yet in the table: the previous string and its first element.
        const T First = Out[PrevStart];
        Length = PrevLength + 1;
        if (PrevLength == 1) {
          // A single element was one store of its own: a chunk loaded over it would wait for it.
          Out[Pos] = First;
          Out[Pos + 1] = First;
        } else {
          // Copied in chunks from the places it was written from (they were its own string's
          // chunks, just stored): each load then finds a store of its own size, not a piece of
          // two.
          CopyChunks<Fixed / Chunk>(Out + Pos, Out + PrevStart);
          if (PrevLength > Fixed)
            CopyString(Out + Pos + Fixed, Out + PrevStart + Fixed, PrevLength - Fixed);
          Out[Pos + PrevLength] = First;
        }
        Pos += Length;
        Known = Code == NextSlot;
      } else {
        if (Code == EndCode || Code == EndOfData) break;
        if (Code == ClearCode) {
          if (!Afresh(Code)) break;
          Code = NextCode();
          continue;
        }
        // Near the end of the room, or a string to walk: made in the scratch run, then as much
        // of it as fits below N kept.
        int Written = 0;
        if (Code < ClearCode) {
          Written = 1;
          Scratch[0] = Literals[Code];
        } else if (E.Length) {
          Written = E.Length;
          std::memcpy(Scratch.data(), Out + E.From, sizeof(T) * E.Length);
        } else if (Code >= NextSlot && MetaLength(PrevMeta)) {
          Written = int(PrevLength + 1);
          std::memcpy(Scratch.data(), Out + PrevStart, sizeof(T) * PrevLength);
          Scratch[PrevLength] = Out[PrevStart];
          Known = Code == NextSlot;
        } else {
          const bool InTable = Code < NextSlot;
          Written = WalkString(Tables, InTable ? Code : MetaCode(PrevMeta),
                               std::max(Made, NextSlot), InTable ? 0 : 1, Out[PrevStart],
                               Scratch.data())
                        .Written;
          if (Written < 0) {
            if (!Tolerate) RaiseCorrupt();
            Corrupted = true;
            break;
          }
          Known = false;
        }
        Length = std::size_t(Written);
        const std::size_t Kept = std::min(Length, End - Pos);
        std::memcpy(Out + Pos, Scratch.data(), sizeof(T) * Kept);
        Pos += Kept;
      }
      AddEntry(Out + Start);
      PrevStart = Start;
      PrevMeta = Meta(Start, Known ? Length + 1 : 0, Code);
      Code = NextCode();
    }
    if (Pos < Stop || Pos >= End) break;
    SlideOutput();
    }
  }
  if (Code == EndOfData && Pos < End) RaiseEndOfData();
  return (Slide ? Slide->Base : 0) + Pos;
}

// The code size for the images the fast paths take, -1 for those they leave to DecodeLZW (a
// code size out of range, width or height 0), having read nothing then.
int FastCodeSize(const TGIFCursor& Source, const TBitmapInfo& Info, int BitsPerPixel) {
  if (Info.Width <= 0 || Info.Height <= 0 || BitsPerPixel < 1 || BitsPerPixel > 8) return -1;
  if (Info.PixelBits != 1 && Info.PixelBits != 4 && Info.PixelBits != 8) return -1;
  if (!Source.HasData()) return -1;
  const int MinCodeSize = Source.Data()[Source.Position()];
  return MinCodeSize >= 2 && MinCodeSize <= 9 ? MinCodeSize : -1;
}

std::size_t PixelCount(const TBitmapInfo& Info) {
  const std::uint64_t Pixels = std::uint64_t(Info.Width) * std::uint64_t(Info.Height);
  if (Pixels > SIZE_MAX - LinearSlack) throw EOutOfMemory();
  return std::size_t(Pixels);
}

std::unique_ptr<std::uint8_t[]> NewLinearBuffer(std::size_t N) {
  std::unique_ptr<std::uint8_t[]> Linear(new (std::nothrow) std::uint8_t[N + LinearSlack]);
  if (!Linear) throw EOutOfMemory();
  return Linear;
}

}  // namespace

bool DecodeLZWFast(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced, bool& Corrupted,
                   std::uint8_t* Bits, int BitsPerPixel, bool Tolerate, std::size_t Capacity) {
  const int MinCodeSize = FastCodeSize(Source, Info, BitsPerPixel);
  if (MinCodeSize < 0) return false;
  const std::size_t N = PixelCount(Info);
  Source.ReadByte();
  Corrupted = false;
  // Rows of exactly Width bytes in order can be decoded where they go and turned over after;
  // other layouts go through a buffer of their own.
  const bool InPlace = Info.PixelBits == 8 && !Interlaced &&
                       BitmapRowBytes(8, Info.Width) == std::size_t(Info.Width) &&
                       Capacity >= N + LinearSlack;
  std::unique_ptr<std::uint8_t[]> Linear;
  if (!InPlace) Linear = NewLinearBuffer(N);
  std::uint8_t* const Lin = InPlace ? Bits : Linear.get();
  const std::size_t Produced = DecodeRun(Source, MinCodeSize, N, N + LinearSlack, Info.PixelBits,
                                         Identity.data(), Tolerate, Corrupted, Lin);

  // Rows that received pixels, the last one completed with index 0; the rest of the bitmap is
  // zero already, except where it was decoded in place.
  const std::size_t Columns = std::size_t(Info.Width);
  if (InPlace) {
    std::memset(Lin + Produced, 0, N - Produced);
    for (std::size_t Top = 0, Bottom = std::size_t(Info.Height) - 1; Top < Bottom; ++Top, --Bottom)
      std::swap_ranges(Lin + Top * Columns, Lin + (Top + 1) * Columns, Lin + Bottom * Columns);
    return true;
  }
  const std::size_t Rows = (Produced + Columns - 1) / Columns;
  std::memset(Lin + Produced, 0, Rows * Columns - Produced);
  const std::size_t RowBytes = BitmapRowBytes(Info.PixelBits, Info.Width);
  std::int32_t Y = 0;
  std::uint32_t Pass = 0;
  for (std::size_t R = 0; R < Rows; ++R) {
    PackRow(Bits + std::size_t(Info.Height - 1 - Y) * RowBytes, Lin + R * Columns, Info.Width,
            Info.PixelBits);
    Y = Interlaced ? NextInterlacedRow(Y, Info.Height, Pass) : Y + 1;
  }
  return true;
}

bool DecodeLZWPixels(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced,
                     bool& Corrupted, const std::uint32_t (&Lut)[256], std::uint32_t* Pixels,
                     int BitsPerPixel, bool Tolerate) {
  const int MinCodeSize = FastCodeSize(Source, Info, BitsPerPixel);
  if (MinCodeSize < 0) return false;
  const std::size_t N = PixelCount(Info);
  Source.ReadByte();
  Corrupted = false;
  if (!Interlaced) {
    // Rows in stream order are the bitmap's own: each string's pixels are written where they
    // go, copied from the pixels of the earlier output.
    const std::size_t Produced = DecodeRun(Source, MinCodeSize, N, N, Info.PixelBits, Lut,
                                           Tolerate, Corrupted, Pixels);
    std::fill(Pixels + Produced, Pixels + N, Lut[0]);
    return true;
  }
  const auto Linear = NewLinearBuffer(N);
  std::uint8_t* const Lin = Linear.get();
  const std::size_t Produced = DecodeRun(Source, MinCodeSize, N, N + LinearSlack, Info.PixelBits,
                                         Identity.data(), Tolerate, Corrupted, Lin);
  std::memset(Lin + Produced, 0, N - Produced);
  const std::size_t Columns = std::size_t(Info.Width);
  std::int32_t Y = 0;
  std::uint32_t Pass = 0;
  for (std::size_t R = 0; R < std::size_t(Info.Height); ++R) {
    const std::uint8_t* S = Lin + R * Columns;
    std::uint32_t* D = Pixels + std::size_t(Y) * Columns;
    for (std::size_t X = 0; X < Columns; ++X) D[X] = Lut[S[X]];
    Y = NextInterlacedRow(Y, Info.Height, Pass);
  }
  return true;
}

namespace {

using TRowHand = std::function<void(std::int32_t, const std::uint8_t*)>;

// Decodes the data behind the code size byte at Source and hands the rows First .. Last - 1 of
// the stream (rows past the data's end are index 0) to Hand one by one, each as soon as it is
// decoded, in a window of about Window indices. Stops there, or at the next window's end once
// Stop is set, without an error.
void StreamRows(TGIFCursor Source, int MinCodeSize, const TBitmapInfo& Info, bool Tolerate, bool& Corrupted,
                std::size_t Window, std::int32_t First, std::int32_t Last, const TRowHand& Hand,
                const std::atomic<bool>* Stop = nullptr) {
  struct TDone {};
  const std::size_t Columns = std::size_t(Info.Width), N = PixelCount(Info);
  Source.ReadByte();
  TSlidingOutput<std::uint8_t> Slide;
  Slide.Window = Window;
  Slide.Buffer.reset(new (std::nothrow) std::uint8_t[Window + SlideExtra]);
  if (!Slide.Buffer) throw EOutOfMemory();
  std::int32_t Next = First;
  Slide.Flush = [&](const std::uint8_t* Buffer, std::size_t Base, std::size_t End) {
    for (; Next < Last && std::size_t(Next + 1) * Columns <= End; ++Next)
      Hand(Next, Buffer + (std::size_t(Next) * Columns - Base));
    if (Next == Last || (Stop && Stop->load())) throw TDone();
    // Rows before First are not needed: what a decoder of a later pass holds is only what its
    // table still reads.
    return std::size_t(Next) * Columns;
  };
  try {
    const std::size_t Produced = DecodeRun(Source, MinCodeSize, N, 0, Info.PixelBits, Identity.data(), Tolerate,
                                           Corrupted, static_cast<std::uint8_t*>(nullptr), &Slide);
    Slide.Flush(Slide.Buffer.get(), Slide.Base, Produced);
    // The row the data ends in, completed with index 0, and the rows it never reached.
    std::vector<std::uint8_t> Rest(Columns, 0);
    if (const std::size_t From = std::size_t(Next) * Columns; Next < Last && From < Produced) {
      std::memcpy(Rest.data(), Slide.Buffer.get() + (From - Slide.Base), Produced - From);
      Hand(Next++, Rest.data());
      std::fill(Rest.begin(), Rest.end(), std::uint8_t(0));
    }
    for (; Next < Last; ++Next) Hand(Next, Rest.data());
  } catch (const TDone&) {
  }
}

// An interlaced picture's rows from the top as they are decoded. Its four passes lie in the data
// one after another, so four decoders run over it in step, each on a thread of its own and each
// handing on only its pass's rows through a ring of its own: image row Y is taken from the ring
// of its pass as Y goes down. The decoder of the last pass that has rows
// decodes all the data: its flag is the decode's. An error is the first in the data, whichever
// decoder meets it.
// Its work is the decoders'; built for size.
[[gnu::cold]] void InterlacedRows(const TGIFCursor& Source, int MinCodeSize, const TBitmapInfo& Info, bool Tolerate,
                    bool& Corrupted, std::size_t Window, const TRowHand& Row) {
  static constexpr std::int32_t FirstRow[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
  const std::int32_t H = Info.Height;
  const std::size_t Columns = std::size_t(Info.Width);
  std::int32_t Start[5] = {0};
  for (int P = 0; P < 4; ++P)
    Start[P + 1] = Start[P] + (H > FirstRow[P] ? (H - FirstRow[P] + Step[P] - 1) / Step[P] : 0);
  // Rows a ring holds: a handful of waits per pass, not one for each row (each of which, with a
  // switch of threads, cost more than decoding the row).
  const std::size_t RingRows = std::clamp<std::size_t>((std::size_t(1) << 19) / Columns, 2, 256);
  struct TPass {
    std::vector<std::uint8_t> Ring;
    std::size_t Made = 0, Taken = 0;  // rows put into the ring and taken from it
    std::size_t Need = 0;             // how many the rows taken next need made
    bool Ended = false, Corrupted = false;
    std::exception_ptr Error;
  };
  struct TStopped {};
  std::array<TPass, 4> Passes;
  std::mutex Lock;
  std::condition_variable Changed;
  std::atomic<bool> Stop{false};
  const auto Run = [&](int P) {
    TPass& Pass = Passes[std::size_t(P)];
    bool Flag = false;
    std::exception_ptr Error;
    try {
      StreamRows(Source, MinCodeSize, Info, Tolerate, Flag, Window, Start[P], Start[P + 1],
                 [&](std::int32_t, const std::uint8_t* Indices) {
                   std::unique_lock<std::mutex> Guard(Lock);
                   Changed.wait(Guard, [&] { return Pass.Made - Pass.Taken < RingRows || Stop.load(); });
                   if (Stop.load()) throw TStopped();
                   std::memcpy(Pass.Ring.data() + (Pass.Made % RingRows) * Columns, Indices, Columns);
                   if (++Pass.Made == Pass.Need) Changed.notify_all();
                 },
                 &Stop);
    } catch (const TStopped&) {
    } catch (...) {
      Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> Guard(Lock);
      Pass.Ended = true;
      Pass.Corrupted = Flag;
      Pass.Error = Error;
    }
    Changed.notify_all();
  };
  const auto PassOf = [](std::int32_t Y) { return std::size_t(Y % 8 == 0 ? 0 : Y % 8 == 4 ? 1 : Y % 4 == 2 ? 2 : 3); };
  std::vector<std::thread> Threads;
  std::exception_ptr Failure;
  try {
    for (int P = 0; P < 4; ++P)
      if (Start[P + 1] > Start[P]) {
        Passes[std::size_t(P)].Ring.resize(RingRows * Columns);
        Threads.emplace_back(Run, P);
      }
    // The rows are taken a ring's worth at a time (half a ring from the last pass's at most):
    // the decoders are waited for, and wake what waits for them, once a batch, not once a row.
    for (std::int32_t Y0 = 0; Y0 < H; Y0 += std::int32_t(RingRows)) {
      const std::int32_t Y1 = std::min(H, Y0 + std::int32_t(RingRows));
      std::array<std::size_t, 4> Next{};
      {
        std::unique_lock<std::mutex> Guard(Lock);
        for (std::size_t P = 0; P < 4; ++P) Passes[P].Need = Next[P] = Passes[P].Taken;
        for (std::int32_t Y = Y0; Y < Y1; ++Y) ++Passes[PassOf(Y)].Need;
        Changed.wait(Guard, [&] {
          return std::all_of(Passes.begin(), Passes.end(),
                             [](const TPass& Pass) { return Pass.Made >= Pass.Need || Pass.Ended; });
        });
        // A decoder ends before its rows are all handed on only when it fails.
        for (const TPass& Pass : Passes)
          if (Pass.Made < Pass.Need)
            std::rethrow_exception(Pass.Error ? Pass.Error : std::make_exception_ptr(EReadError()));
      }
      // The rows stay in the rings until they are taken.
      for (std::int32_t Y = Y0; Y < Y1; ++Y) {
        const std::size_t P = PassOf(Y);
        Row(Y, Passes[P].Ring.data() + (Next[P]++ % RingRows) * Columns);
      }
      bool Freed = false;
      {
        std::lock_guard<std::mutex> Guard(Lock);
        for (std::size_t P = 0; P < 4; ++P) {
          Freed = Freed || Passes[P].Made - Passes[P].Taken == RingRows;
          Passes[P].Taken = Next[P];
        }
      }
      if (Freed) Changed.notify_all();
    }
  } catch (...) {
    Failure = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> Guard(Lock);
    Stop.store(true);
  }
  Changed.notify_all();
  for (std::thread& T : Threads) T.join();
  if (Failure) std::rethrow_exception(Failure);
  int Last = 3;
  while (Start[Last + 1] == Start[Last]) --Last;
  Corrupted = Passes[std::size_t(Last)].Corrupted;
}

}  // namespace

bool DecodeLZWIndexRows(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced,
                        bool& Corrupted, int BitsPerPixel, bool Tolerate,
                        const std::function<void(std::int32_t Y, const std::uint8_t* Indices)>& Row,
                        std::size_t Window) {
  const int MinCodeSize = FastCodeSize(Source, Info, BitsPerPixel);
  if (MinCodeSize < 0) return false;
  const std::size_t N = PixelCount(Info);
  Corrupted = false;
  if (Window && N > Window) {
    if (Interlaced)
      InterlacedRows(Source, MinCodeSize, Info, Tolerate, Corrupted, Window, Row);
    else
      StreamRows(Source, MinCodeSize, Info, Tolerate, Corrupted, Window, 0, Info.Height, Row);
    return true;
  }
  Source.ReadByte();
  const std::size_t Columns = std::size_t(Info.Width);
  const auto Linear = NewLinearBuffer(N);
  std::uint8_t* const Lin = Linear.get();
  const std::size_t Produced = DecodeRun(Source, MinCodeSize, N, N + LinearSlack, Info.PixelBits,
                                         Identity.data(), Tolerate, Corrupted, Lin);
  std::memset(Lin + Produced, 0, N - Produced);
  if (!Interlaced) {
    for (std::int32_t Y = 0; Y < Info.Height; ++Y) Row(Y, Lin + std::size_t(Y) * Columns);
    return true;
  }
  // The stream row of each image row, so that the rows go out from the top.
  std::vector<std::int32_t> StreamRow(std::size_t(Info.Height));
  std::int32_t Y = 0;
  std::uint32_t Pass = 0;
  for (std::int32_t R = 0; R < Info.Height && Y < Info.Height; ++R) {
    StreamRow[std::size_t(Y)] = R;
    Y = NextInterlacedRow(Y, Info.Height, Pass);
  }
  for (Y = 0; Y < Info.Height; ++Y) Row(Y, Lin + std::size_t(StreamRow[std::size_t(Y)]) * Columns);
  return true;
}

void DecodeFrame(TGIFCursor& Source, const TBitmapInfo& Info, bool Interlaced,
                 const TGIFProgress* Progress, bool& Corrupted, std::uint8_t* Bits,
                 int BitsPerPixel, bool Tolerate, std::size_t Capacity) {
  const bool Reporting = Progress && *Progress;
  if (!Reporting &&
      DecodeLZWFast(Source, Info, Interlaced, Corrupted, Bits, BitsPerPixel, Tolerate, Capacity))
    return;
  DecodeLZW(Source, Info, Interlaced, Progress, Corrupted, Bits, BitsPerPixel, Tolerate);
}
