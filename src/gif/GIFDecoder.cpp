#include "gif/GIFDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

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
// The decoded indices go to a linear buffer in stream order. A table entry whose string is known
// to stand in that buffer already (every well-formed entry: the previous code's output plus the
// first index of the current one) records where and how long it is, so its code is one short
// copy. Entries that this cannot vouch for (built after a code that was not in the table, or on
// a link that a clear code left stale) are walked through Prefix and Suffix exactly as
// DecodeLZW does. The rows are packed into the bitmap at the end.

namespace {

// Room past the end of the linear buffer for the longest string and one word of overshoot.
constexpr std::size_t LinearSlack = DecodeSlack;
static_assert(LinearSlack >= StackLimit + 2 + 8);


inline void CopyString(std::uint8_t* Dst, const std::uint8_t* Src, std::uint32_t Length) {
  // Src ends at or before Dst (or lies in the identity strings), so each word read holds either
  // settled bytes or bytes past the string that later output overwrites.
  for (std::uint32_t I = 0; I < Length; I += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, Src + I, 8);
    std::memcpy(Dst + I, &Word, 8);
  }
}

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

// What a code below NextSlot outputs as a string to copy: its first 8 indices (Head: a short
// string is one store that never reads output just written), its length and where it stands in
// the buffer (Length 0: walk it instead), and the code it extends, for walks. A code below the
// clear code is its index.
struct TEntry {
  std::uint64_t Head;
  std::uint32_t From;
  std::uint16_t Length, Prefix;
};

struct TWalkTables {
  const TEntry* Table;
  const std::uint8_t* Suffix;
  std::uint16_t* Stack;
  std::uint32_t EndCode, PixelMax;
};
struct TWalkResult {
  int Written;  // -1: the table loops
  std::uint32_t FirstIndex;
};

// The string of WalkCode written at Out through Prefix and Suffix, as DecodeLZW writes it; Depth
// is 1 when FirstIndex goes last (a code not yet in the table). Kept out of line and apart
// from the decoder's state, which then stays in registers.
[[gnu::noinline]] TWalkResult WalkString(const TWalkTables& T, std::uint32_t WalkCode, int Depth,
                                         std::uint32_t FirstIndex, std::uint8_t* Out) {
  if (Depth) T.Stack[0] = std::uint16_t(FirstIndex);
  while (WalkCode > T.EndCode) {
    if (Depth > StackLimit) return {-1, FirstIndex};
    T.Stack[Depth++] = T.Suffix[WalkCode];
    WalkCode = T.Table[WalkCode].Prefix;
  }
  FirstIndex = std::min(WalkCode, T.PixelMax);
  T.Stack[Depth++] = std::uint16_t(FirstIndex);
  const int Written = Depth;
  while (Depth > 0) *Out++ = std::uint8_t(T.Stack[--Depth]);
  return {Written, FirstIndex};
}

// The sub-blocks of an image section gathered into one run of bytes, a window at a time.
struct TBlockWindow {
  static constexpr std::size_t Size = 16384;
  TBlockWindow(const std::uint8_t* From, const std::uint8_t* End) : Src(From), SrcEnd(End) {}

  struct TGathered {
    std::uint64_t BitPos, WindowBits;
  };
  // Moves the bytes from bit BitPos on to the front, appends whole sub-blocks while they fit,
  // and returns where BitPos is then and how many bits the window holds.
  [[gnu::noinline]] TGathered Gather(std::uint64_t BitPos) {
    const std::size_t Used = std::size_t(BitPos >> 3);
    std::memmove(Bytes.data(), Bytes.data() + Used, Have - Used);
    Have -= Used;
    BitPos &= 7;
    while (!Exhausted && Have < Size) {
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
      std::memcpy(Bytes.data() + Have, Src + 1, L);
      Have += L;
      Src += L + 1;
    }
    std::memset(Bytes.data() + Have, 0, 8);
    return {BitPos, std::uint64_t(Have) * 8};
  }

  std::array<std::uint8_t, Size + 256 + 16> Bytes;
  const std::uint8_t* Src;
  const std::uint8_t* const SrcEnd;
  std::size_t Have = 0;
  bool BrokenTail = false, Exhausted = false;
};

// Decodes the LZW data behind the code size byte into Lin, in stream order, until N pixels are
// there (a string may run up to LinearSlack bytes past them), and returns how many of the N it
// produced. Rows, flag and error are those of DecodeLZW.
std::size_t DecodeLinear(TGIFCursor& Source, int MinCodeSize, std::size_t N, int PixelBits,
                         bool Tolerate, bool& Corrupted, std::uint8_t* Lin) {
  // The sub-blocks' bytes are gathered into a window of their own, so that a code is one word
  // load at its bit position. A length byte with fewer bytes behind it ends the data; needing
  // bits from it raises EReadError, as the sub-block reader does when it gets there.
  TBlockWindow Window(Source.Data().data() + Source.Position(),
                      Source.Data().data() + Source.Size());
  std::uint64_t BitPos = 0, WindowBits = 0;
  const std::uint8_t* const Bits = Window.Bytes.data();

  // The entries, with Prefix and Suffix as DecodeLZW has them for walks.
  std::vector<TEntry> Table(TableSize, TEntry{0, 0, 0, 0});
  std::vector<std::uint8_t> Suffix(TableSize);
  std::vector<std::uint16_t> Stack(StackLimit + 1);

  const std::uint32_t ClearCode = 1u << MinCodeSize, EndCode = ClearCode + 1;
  const std::uint32_t PixelMax = MaxPixelValue(PixelBits);
  for (std::uint32_t C = 0; C < ClearCode; ++C) Table[C] = {std::min(C, PixelMax), 0, 1, 0};
  const std::uint32_t FirstSlot = ClearCode + 2;
  const int StartCodeSize = MinCodeSize + 1;
  int CodeSize = StartCodeSize;
  std::uint32_t CodeMask = (1u << CodeSize) - 1;
  std::uint32_t NextSlot = FirstSlot, SlotLimit = 1u << CodeSize;
  std::uint32_t PrevCode = 0, FirstIndex = 0;
  bool TableFull = false, Fresh = true;
  std::size_t P = 0;
  // The previous code's output (its first 8 bytes too), and whether it is that code's string for
  // as long as the table holds (so that the entry built on it may be copied).
  std::size_t PrevStart = 0, PrevLength = 0;
  std::uint64_t PrevHead = 0;
  bool PrevKnown = false;

  const auto NextCode = [&]() -> std::uint32_t {
    if (BitPos + std::uint64_t(CodeSize) > WindowBits) [[unlikely]] {
      if (!Window.Exhausted) {
        const auto G = Window.Gather(BitPos);
        BitPos = G.BitPos;
        WindowBits = G.WindowBits;
      }
      if (BitPos + std::uint64_t(CodeSize) > WindowBits) {
        if (Window.BrokenTail) throw EReadError();
        return EndOfData;
      }
    }
    std::uint64_t Word;
    std::memcpy(&Word, Bits + (BitPos >> 3), 8);
    const std::uint32_t Code = std::uint32_t(Word >> (BitPos & 7)) & CodeMask;
    BitPos += std::uint64_t(CodeSize);
    return Code;
  };
  const auto Store8 = [](std::uint8_t* Dst, std::uint64_t Word) { std::memcpy(Dst, &Word, 8); };
  const auto Load8 = [](const std::uint8_t* Src) {
    std::uint64_t Word;
    std::memcpy(&Word, Src, 8);
    return Word;
  };
  // The first Length bytes of a string's first 8.
  const auto HeadOf = [](std::uint64_t Head, std::size_t Length) {
    return Length < 8 ? Head & ((std::uint64_t(1) << (8 * Length)) - 1) : Head;
  };
  const TWalkTables Tables{Table.data(), Suffix.data(), Stack.data(), EndCode, PixelMax};
  // Walks WalkCode as DecodeLZW does, Depth being 1 when FirstIndex was pushed for a code not in
  // the table. False when the walk found the table looping.
  const auto Walk = [&](std::uint32_t WalkCode, int Depth) -> bool {
    const TWalkResult R = WalkString(Tables, WalkCode, Depth, FirstIndex, Lin + P);
    if (R.Written < 0) {
      if (!Tolerate) RaiseCorrupt();
      Corrupted = true;
      return false;
    }
    FirstIndex = R.FirstIndex;
    P += std::size_t(R.Written);
    return true;
  };

  std::uint32_t Code = NextCode();
  while (Code != EndCode && Code != EndOfData && P < N) {
    if (Code == ClearCode) [[unlikely]] {
      CodeSize = StartCodeSize;
      SlotLimit = 1u << CodeSize;
      CodeMask = SlotLimit - 1;
      NextSlot = FirstSlot;
      TableFull = false;
      Fresh = true;
      Code = NextCode();
      continue;
    }
    if (Fresh) [[unlikely]] {
      PrevCode = Code;
      FirstIndex = std::min(Code, PixelMax);
      PrevStart = P;
      PrevLength = 1;
      PrevHead = FirstIndex;
      PrevKnown = Code < ClearCode;
      Lin[P++] = std::uint8_t(FirstIndex);
      Fresh = false;
      Code = NextCode();
      continue;
    }
    const std::size_t Start = P;
    std::uint64_t Head;
    bool Known;
    if (Code < NextSlot) [[likely]] {
      const TEntry& E = Table[Code];
      if (const std::uint32_t L = E.Length) [[likely]] {
        Head = E.Head;
        Store8(Lin + P, Head);
        if (L > 8) CopyString(Lin + P + 8, Lin + E.From + 8, L - 8);
        P += L;
        Known = true;
      } else {
        if (!Walk(Code, 0)) break;
        Head = Load8(Lin + Start);
        Known = false;
      }
      FirstIndex = std::uint32_t(Head & 0xFF);
    } else {
      if (PrevKnown) {
        const std::uint8_t Last = std::uint8_t(FirstIndex);
        FirstIndex = std::uint32_t(PrevHead & 0xFF);
        if (PrevLength < 8) {
          Head = PrevHead | std::uint64_t(FirstIndex) << (8 * PrevLength);
          Store8(Lin + P, Head);
          P += PrevLength + 1;
        } else {
          Head = PrevHead;
          CopyString(Lin + P, Lin + PrevStart, std::uint32_t(PrevLength));
          P += PrevLength;
          Lin[P++] = Last;
        }
      } else {
        if (!Walk(PrevCode, 1)) break;
        Head = Load8(Lin + Start);
      }
      // The entry made below is this code's string exactly when the code named it.
      Known = PrevKnown && Code == NextSlot;
    }
    if (!TableFull) {
      TEntry& E = Table[NextSlot];
      E.Prefix = std::uint16_t(PrevCode);
      Suffix[NextSlot] = std::uint8_t(FirstIndex);
      E.Length = PrevKnown ? std::uint16_t(PrevLength + 1) : 0;
      E.From = std::uint32_t(PrevStart);
      E.Head = PrevLength < 8 ? PrevHead | std::uint64_t(FirstIndex) << (8 * PrevLength) : PrevHead;
      if (++NextSlot >= SlotLimit) [[unlikely]] {
        if (CodeSize < 12) {
          ++CodeSize;
          SlotLimit *= 2;
          CodeMask = (1u << CodeSize) - 1;
        } else {
          TableFull = true;
        }
      }
    }
    PrevCode = Code;
    PrevStart = Start;
    PrevLength = P - Start;
    PrevHead = HeadOf(Head, PrevLength);
    PrevKnown = Known;
    Code = NextCode();
  }
  if (Code == EndOfData && P < N) RaiseEndOfData();
  return std::min(P, N);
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
  const std::size_t Produced =
      DecodeLinear(Source, MinCodeSize, N, Info.PixelBits, Tolerate, Corrupted, Lin);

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
  const auto Linear = NewLinearBuffer(N);
  std::uint8_t* const Lin = Linear.get();
  const std::size_t Produced =
      DecodeLinear(Source, MinCodeSize, N, Info.PixelBits, Tolerate, Corrupted, Lin);
  std::memset(Lin + Produced, 0, N - Produced);
  const std::size_t Columns = std::size_t(Info.Width);
  std::int32_t Y = 0;
  std::uint32_t Pass = 0;
  for (std::size_t R = 0; R < std::size_t(Info.Height); ++R) {
    const std::uint8_t* S = Lin + R * Columns;
    std::uint32_t* D = Pixels + std::size_t(Y) * Columns;
    for (std::size_t X = 0; X < Columns; ++X) D[X] = Lut[S[X]];
    Y = Interlaced ? NextInterlacedRow(Y, Info.Height, Pass) : Y + 1;
  }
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
