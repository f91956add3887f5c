#include "gif/GIFDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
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

// ---- rows ------------------------------------------------------------------------------------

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

// ---- sub-blocks ------------------------------------------------------------------------------

[[gnu::noinline]] TLZWBlocks::TGathered TLZWBlocks::Gather(
  const std::uint8_t* Bits, std::size_t BitPos, std::size_t WindowBits) {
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

// ---- the decoder -----------------------------------------------------------------------------

namespace {

constexpr std::uint32_t TableSize = 4096;
constexpr int StackLimit = 4096;
// Returned for a code the sub-blocks no longer hold the bits of.
constexpr std::uint32_t EndOfData = 0xFFFF;

// Bytes a string written in place may run past its end: the chunks copied whatever its length,
// or the last chunk of a copy.
constexpr std::size_t Overshoot = 64;
constexpr std::size_t ChunkBytes = 16;
// Elements past the window: a string from the scratch run started below it, then what may be
// written in place or read past a chunk.
constexpr std::size_t WindowSlack = StackLimit + 16 + 4096 + 2 + 16;

template <class T>
struct TCopy {
  static constexpr std::size_t Chunk = ChunkBytes / sizeof(T);
  // Elements copied for every string, whatever its length: 32 indices or 16 pixels in 16-byte
  // moves; half as many where a chunk takes four moves of 32 bits.
#ifdef __SSE2__
  static constexpr std::size_t Fixed = (sizeof(T) == 1 ? 2 : 4) * Chunk;
#else
  static constexpr std::size_t Fixed = (sizeof(T) == 1 ? 1 : 2) * Chunk;
#endif
  static constexpr std::size_t Room = Overshoot / sizeof(T);
  static_assert(Room >= Fixed);
};

template <class T>
inline void CopyChunk(T* Dst, const T* Src) {
  std::uint8_t Bytes[ChunkBytes];
  std::memcpy(Bytes, Src, ChunkBytes);
  std::memcpy(Dst, Bytes, ChunkBytes);
}

// A string copied from earlier output: every element it needs lies before Dst, so a chunk that
// reads past the string's end only carries elements that later output overwrites.
template <class T>
inline void CopyString(T* Dst, const T* Src, std::size_t Length) {
  constexpr std::size_t Chunk = TCopy<T>::Chunk, Fixed = TCopy<T>::Fixed;
  // Straight-line: GCC kept the chunks a loop, with which every picture decoded slower.
#pragma GCC unroll 4
  for (std::size_t I = 0; I < Fixed; I += Chunk) CopyChunk(Dst + I, Src + I);
  for (std::size_t I = Fixed; I < Length; I += Chunk) CopyChunk(Dst + I, Src + I);
}

// The code at BitPos: a load of the machine's word where it starts (its 7 + 12 bits at most fit
// in 32; the window has 7 bytes behind it), not of 64 bits on a 32-bit processor.
inline std::uint32_t CodeAt(const std::uint8_t* Bits, std::size_t BitPos, std::uint32_t Mask) {
  std::size_t Word;
  std::memcpy(&Word, Bits + (BitPos >> 3), sizeof Word);
  return std::uint32_t(Word >> (BitPos & 7)) & Mask;
}

// An entry as one word: where its string starts, its length (0: walked) and its prefix code.
inline std::uint64_t Meta(std::size_t Start, std::size_t Length, std::uint32_t Code) {
  return std::uint64_t(Start) | std::uint64_t(Length) << 32 | std::uint64_t(Code) << 48;
}
inline std::uint32_t MetaLength(std::uint64_t M) { return std::uint32_t(M >> 32) & 0xFFFF; }
inline std::uint32_t MetaCode(std::uint64_t M) { return std::uint32_t(M >> 48); }
static_assert(offsetof(TLZWEntry, Length) == 4 && offsetof(TLZWEntry, Prefix) == 6 &&
              sizeof(TLZWEntry) == 8);

int CheckedMinCodeSize(int MinCodeSize, bool Tolerate, bool& Corrupted) {
  if (MinCodeSize >= 2 && MinCodeSize <= 9) return MinCodeSize;
  if (!Tolerate) throw EInvalidGraphicOperation("GIF code size not in range 2 to 9");
  Corrupted = true;
  return MinCodeSize < 2 ? 2 : 9;
}

[[noreturn]] void RaiseCorrupt() { throw EInvalidGraphicOperation("GIF encoded data is corrupt"); }
[[noreturn]] void RaiseEndOfData() { throw EInvalidGraphicOperation("Stream read error"); }

// The next code; EndOfData when the data holds no whole code more.
template <class S_>
[[gnu::always_inline]] inline std::uint32_t NextCode(S_& S, TLZWBlocks& Blocks) {
  if (S.BitPos >= S.SafeEnd) [[unlikely]] {
    if (S.BitPos + std::size_t(S.CodeSize) > S.WindowBits && !Blocks.Exhausted) {
      const auto G = Blocks.Gather(S.Bits, S.BitPos, S.WindowBits);
      S.Bits = G.Bits;
      S.BitPos = G.BitPos;
      S.WindowBits = G.WindowBits;
      S.SafeEnd = G.WindowBits >= 12 ? G.WindowBits - 11 : 0;
    }
    if (S.BitPos + std::size_t(S.CodeSize) > S.WindowBits) {
      if (Blocks.BrokenTail) throw EReadError();
      return EndOfData;
    }
  }
  const std::uint32_t Code = CodeAt(S.Bits, S.BitPos, S.CodeMask);
  S.BitPos += std::size_t(S.CodeSize);
  return Code;
}

// The decoding of codes, over the state and constants of a decoder of T.
template <class T>
struct TCodeRun {
  using TCodes = typename TLZWDecoderOf<T>::TCodes;
  using TState = typename TLZWDecoderOf<T>::TState;
  enum TEnd { Full, Ended, Looped };

  // Codes one bit wider once the table reaches the next power of two; a full table makes no
  // slot until the next clear code, the spare one past it taking the writes.
  [[gnu::always_inline]] static void Grow(TState& S) {
    if (S.CodeSize < 12) {
      ++S.CodeSize;
      S.SlotLimit *= 2;
      S.CodeMask = (1u << S.CodeSize) - 1;
    } else {
      S.SlotLimit = 2 * TableSize;
    }
  }

  // The entry that the previous string and the first element of the string at First make.
  [[gnu::always_inline]] static void AddEntry(TState& S, const TCodes& K, const T* First) {
    std::memcpy(&K.Entries[S.NextSlot], &S.PrevMeta, 8);
    // A string that is walked (length 0) keeps its last element apart.
    if (!MetaLength(S.PrevMeta)) [[unlikely]] K.Suffix[S.NextSlot] = *First;
    S.NextSlot += S.NextSlot < TableSize;
    if (S.NextSlot == S.SlotLimit) [[unlikely]] Grow(S);
  }

  // The table is fresh, as at the start: the codes after the clear codes that follow here, up to
  // the first other one, which is written as it is and adds no entry. False when the data ends.
  [[gnu::always_inline]] static bool Afresh(TState& S, const TCodes& K, TLZWBlocks& Blocks) {
    do {
      S.Made = std::max(S.Made, S.NextSlot);
      S.CodeSize = K.StartCodeSize;
      S.SlotLimit = 1u << S.CodeSize;
      S.CodeMask = S.SlotLimit - 1;
      S.NextSlot = K.FirstSlot;
      S.Code = NextCode(S, Blocks);
    } while (S.Code == K.ClearCode);
    if (S.Code == K.EndCode || S.Code == EndOfData) return false;
    S.PrevStart = S.Pos;
    S.PrevMeta = Meta(S.Pos, S.Code < K.ClearCode ? 2 : 0, S.Code);
    S.Out[S.Pos++] = K.Literals[std::min(S.Code, K.PixelMax)];
    S.Code = NextCode(S, Blocks);
    return true;
  }

  // A run of single-index codes: where it stands in the bits and the output, the next slot, the
  // code read next and the last one written.
  struct TLiterals {
    std::size_t BitPos, Pos;
    std::uint32_t NextSlot, Code, LastCode;
  };

  // Single-index codes while they come, each with the entry it makes after the one before, as
  // long as no code can reach the bits' end (SafeEnd), the table neither grows a bit nor fills
  // and the room lasts: a loop of its own whose state stays in registers.
  static void LiteralRun(TLiterals& Run, const std::uint8_t* Bits, std::size_t SafeEnd,
                         std::uint32_t CodeMask, int CodeSize, std::size_t LimitPos,
                         std::uint32_t SlotLimit, T* Out, const TCodes& K) {
    std::size_t BitPos = Run.BitPos, Pos = Run.Pos;
    std::uint32_t NextSlot = Run.NextSlot, Code = Run.Code, Last = Run.LastCode;
    const std::uint32_t SlotStop = std::min(SlotLimit - 1, TableSize);
    const std::size_t Room = Pos + 1 < LimitPos ? LimitPos - Pos - 1 : 0;
    const std::size_t Slots = NextSlot < SlotStop ? SlotStop - NextSlot : 0;
    const std::size_t Reads =
        BitPos < SafeEnd ? (SafeEnd - BitPos - 1) / std::size_t(CodeSize) + 1 : 0;
    std::size_t Left = std::min({Room, Slots, Reads});
    TLZWEntry* const Entries = K.Entries;
    const T* const Literals = K.Literals;
    const std::uint32_t ClearCode = K.ClearCode;
    while (Code < ClearCode && Left) {
      --Left;
      ++Pos;
      Out[Pos] = Literals[Code];
      const std::uint64_t M = Meta(Pos - 1, 2, Last);
      std::memcpy(&Entries[NextSlot++], &M, 8);
      Last = Code;
      Code = CodeAt(Bits, BitPos, CodeMask);
      BitPos += std::size_t(CodeSize);
    }
    Run = {BitPos, Pos, NextSlot, Code, Last};
  }

  // A single element from the table of literals at hand; and while single elements follow,
  // each with the entry it makes after the one before.
  [[gnu::always_inline]] static void WriteLiterals(TState& S, const TCodes& K, TLZWBlocks& Blocks) {
    S.Out[S.Pos] = K.Literals[S.Code];
    AddEntry(S, K, S.Out + S.Pos);
    std::uint32_t LastCode = S.Code;
    S.Code = NextCode(S, Blocks);
    for (;;) {
      TLiterals Run{S.BitPos, S.Pos, S.NextSlot, S.Code, LastCode};
      LiteralRun(Run, S.Bits, S.SafeEnd, S.CodeMask, S.CodeSize, S.LimitPos, S.SlotLimit, S.Out, K);
      S.BitPos = Run.BitPos;
      S.Pos = Run.Pos;
      S.NextSlot = Run.NextSlot;
      S.Code = Run.Code;
      LastCode = Run.LastCode;
      if (!(S.Code < K.ClearCode && ++S.Pos < S.LimitPos)) break;
      S.Out[S.Pos] = K.Literals[S.Code];
      const std::uint64_t M = Meta(S.Pos - 1, 2, LastCode);
      std::memcpy(&K.Entries[S.NextSlot], &M, 8);
      S.NextSlot += S.NextSlot < TableSize;
      if (S.NextSlot == S.SlotLimit) [[unlikely]] Grow(S);
      LastCode = S.Code;
      S.Code = NextCode(S, Blocks);
    }
    if (S.Code < K.ClearCode) --S.Pos;  // the run stopped at the room's end, not at a string
    S.PrevStart = S.Pos;
    S.PrevMeta = Meta(S.Pos, 2, LastCode);
    ++S.Pos;
  }

  // The string of WalkCode through the entries' prefixes and last elements, written at Out;
  // Depth is 1 when First goes last (a code not yet in the table). Entries from Made on were
  // never made, and walk as the clear code's: index 0, after code 0. -1 when the table loops.
  [[gnu::noinline]] static int WalkString(TCodes K, const T* Output, std::uint32_t WalkCode,
                                          std::uint32_t Made, int Depth, T First, T* Out) {
    if (Depth) K.Stack[0] = First;
    while (WalkCode > K.EndCode) {
      if (Depth > StackLimit) return -1;
      const std::uint32_t Slot = WalkCode < Made ? WalkCode : K.EndCode - 1;
      const TLZWEntry& E = K.Entries[Slot];
      K.Stack[Depth++] = E.Length ? Output[E.From + E.Length - 1u] : K.Suffix[Slot];
      WalkCode = E.Prefix;
    }
    K.Stack[Depth++] = K.Literals[std::min(WalkCode, K.PixelMax)];
    const int Written = Depth;
    while (Depth > 0) *Out++ = K.Stack[--Depth];
    return Written;
  }

  // A string near the end of the room, or one to walk: made in the scratch run, then as much of
  // it as fits below End kept. Its length, -1 when the table loops; Known false when the entry
  // it makes is to be walked.
  [[gnu::always_inline]] static int WriteApart(TState& S, const TCodes& K, const TLZWEntry& E,
                                               bool& Known) {
    const std::size_t PrevLength = S.Pos - S.PrevStart;
    int Written = 0;
    if (S.Code < K.ClearCode) {
      Written = 1;
      K.Scratch[0] = K.Literals[S.Code];
    } else if (E.Length) {
      Written = E.Length;
      std::memcpy(K.Scratch, S.Out + E.From, sizeof(T) * E.Length);
    } else if (S.Code >= S.NextSlot && MetaLength(S.PrevMeta)) {
      Written = int(PrevLength + 1);
      std::memcpy(K.Scratch, S.Out + S.PrevStart, sizeof(T) * PrevLength);
      K.Scratch[PrevLength] = S.Out[S.PrevStart];
      Known = S.Code == S.NextSlot;
    } else {
      const bool InTable = S.Code < S.NextSlot;
      Written = WalkString(K, S.Out, InTable ? S.Code : MetaCode(S.PrevMeta),
                           std::max(S.Made, S.NextSlot), InTable ? 0 : 1, S.Out[S.PrevStart],
                           K.Scratch);
      if (Written < 0) return -1;
      Known = false;
    }
    const std::size_t Kept = std::min(std::size_t(Written), S.End - S.Pos);
    std::memcpy(S.Out + S.Pos, K.Scratch, sizeof(T) * Kept);
    S.Pos += Kept;
    return Written;
  }

  // Decodes codes until the output reaches Stop or the data ends. Every string ends below End
  // (a string that reaches it ends the image), so Pos stays below End from one code to the next.
  [[gnu::always_inline]] static TEnd Codes(TState& S, const TCodes& K, TLZWBlocks& Blocks) {
    while (S.Pos < S.Stop) {
      const std::size_t Start = S.Pos, PrevLength = Start - S.PrevStart;
      const std::uint32_t Code = S.Code;
      std::size_t Length;
      bool Known = true;
      if (Code < K.ClearCode && S.Pos < S.LimitPos) {
        WriteLiterals(S, K, Blocks);
        continue;
      }
      const TLZWEntry& E = K.Entries[Code < S.NextSlot ? Code : K.ClearCode];
      if (E.Length && S.LimitPos - S.Pos >= E.Length && S.Pos < S.LimitPos) {
        // A string of the table, copied from where it stands; most need no test of their
        // length: the chunks that hold them are copied either way.
        Length = E.Length;
        CopyString(S.Out + S.Pos, S.Out + E.From, Length);
        S.Pos += Length;
      } else if (Code >= S.NextSlot && Code != EndOfData && MetaLength(S.PrevMeta) &&
                 S.Pos < S.LimitPos && S.LimitPos - S.Pos >= MetaLength(S.PrevMeta)) {
        // Not yet in the table: the previous string and its first element.
        const T First = S.Out[S.PrevStart];
        Length = PrevLength + 1;
        if (PrevLength == 1) {
          // A single element was one store of its own: a chunk loaded over it would wait for it.
          S.Out[S.Pos] = First;
          S.Out[S.Pos + 1] = First;
        } else {
          // Copied in chunks from the places it was written from: each load then finds a store
          // of its own size, not a piece of two.
          CopyString(S.Out + S.Pos, S.Out + S.PrevStart, PrevLength);
          S.Out[S.Pos + PrevLength] = First;
        }
        S.Pos += Length;
        Known = Code == S.NextSlot;
      } else {
        if (Code == K.EndCode || Code == EndOfData) return Ended;
        if (Code == K.ClearCode) {
          if (!Afresh(S, K, Blocks)) return Ended;
          continue;
        }
        const int Written = WriteApart(S, K, E, Known);
        if (Written < 0) return Looped;
        Length = std::size_t(Written);
      }
      AddEntry(S, K, S.Out + Start);
      S.PrevStart = Start;
      S.PrevMeta = Meta(Start, Known ? Length + 1 : 0, Code);
      S.Code = NextCode(S, Blocks);
    }
    return Full;
  }

  // The same over copies of the state and the constants: written to the output element by
  // element, what lies in the decoder object would be read again after every write.
  static TEnd Decode(TState& Shared, const TCodes& SharedCodes, TLZWBlocks& Blocks) {
    TState S = Shared;
    // The literals too: on the stack they are at hand without a register of their own.
    std::array<T, 512> Literals;
    std::copy_n(SharedCodes.Literals, Literals.size(), Literals.begin());
    TCodes K = SharedCodes;
    K.Literals = Literals.data();
    const TEnd End = Codes(S, K, Blocks);
    Shared = S;
    return End;
  }
};

}  // namespace

template <class T>
TLZWDecoderOf<T>::TLZWDecoderOf(std::span<const std::uint8_t> Section, const TBitmapInfo& Info,
                                bool Interlaced, int BitsPerPixel, bool Tolerate,
                                std::size_t Window, const T* Values)
    : FSection(Section),
      FInfo(Info),
      FInterlaced(Interlaced),
      FTolerate(Tolerate),
      FBitsPerPixel(BitsPerPixel),
      FValues(Values),
      FWindowSize(std::max<std::size_t>(Window, 1)) {}

template <class T>
TLZWDecoderOf<T>::~TLZWDecoderOf() = default;

// Reads the code size and sets the tables up for the first code.
template <class T>
void TLZWDecoderOf<T>::Start() {
  FCorrupted = false;
  if (FBitsPerPixel < 1 || FBitsPerPixel > 8)
    throw EInvalidGraphicOperation("Wrong number of colors; must be a power of 2");
  TGIFCursor Source(FSection);
  const int MinCodeSize = CheckedMinCodeSize(Source.ReadByteExact(), FTolerate, FCorrupted);
  FBlocks.emplace(FSection.data() + 1, FSection.data() + FSection.size());
  // A row of no columns still takes a pixel to pass.
  FColumns = std::size_t(std::max(FInfo.Width, 1));
  const std::uint64_t Count = std::uint64_t(FColumns) * std::uint64_t(std::max(FInfo.Height, 0));
  if (Count > SIZE_MAX / 2 / sizeof(T)) throw EOutOfMemory();
  FCount = std::size_t(Count);

  TCodes& K = FCodes;
  K.ClearCode = 1u << MinCodeSize;
  K.EndCode = K.ClearCode + 1;
  K.FirstSlot = K.ClearCode + 2;
  K.StartCodeSize = MinCodeSize + 1;
  // An index beyond what a pixel of the bitmap holds is taken as the largest one it holds.
  K.PixelMax = (1u << FInfo.PixelBits) - 1;
  for (std::uint32_t C = 0; C < 512; ++C) {
    const std::uint32_t Index = std::min(C, K.PixelMax);
    FLiterals[C] = FValues ? FValues[Index] : T(Index);
  }
  K.Literals = FLiterals.data();
  // Only the entries of the single indices and of the clear and end codes are set here: the
  // others are read once made, and an entry never made walks as the clear code's.
  const std::size_t EntryBytes = sizeof(TLZWEntry) * (TableSize + 1);
  const std::size_t Elements = (TableSize + 1) + (StackLimit + 2) + (StackLimit + 16);
  FTables.reset(new (std::nothrow) std::uint8_t[EntryBytes + sizeof(T) * Elements]);
  if (!FTables) throw EOutOfMemory();
  K.Entries = reinterpret_cast<TLZWEntry*>(FTables.get());
  K.Suffix = reinterpret_cast<T*>(FTables.get() + EntryBytes);
  K.Stack = K.Suffix + (TableSize + 1);
  K.Scratch = K.Stack + (StackLimit + 2);
  for (std::uint32_t C = 0; C <= K.EndCode; ++C) K.Entries[C] = {0, 0, 0};
  K.Suffix[K.ClearCode] = K.Suffix[K.EndCode] = K.Literals[0];

  TState& S = FState;
  S = TState{};
  S.CodeSize = K.StartCodeSize;
  S.CodeMask = (1u << S.CodeSize) - 1;
  S.NextSlot = S.Made = K.FirstSlot;
  S.SlotLimit = 1u << S.CodeSize;
  S.End = FCount;
}

template <class T>
void TLZWDecoderOf<T>::Decode(const TRowSinkOf<T>& Row) {
  Start();
  const std::size_t Size = std::min(FWindowSize, std::max<std::size_t>(FCount, 1));
  FWindow.reset(new (std::nothrow) T[Size + WindowSlack]);
  if (!FWindow) throw EOutOfMemory();
  FWindowSize = Size;
  FBase = 0;
  FRowsHanded = FNextY = 0;
  FPass = 0;
  TState& S = FState;
  S.Out = FWindow.get();
  S.Stop = std::min(Size, FCount);
  S.LimitPos = std::min(Size + WindowSlack - TCopy<T>::Room, S.End ? S.End - 1 : 0);
  Run(&Row);
  HandRest(Row);
}

template <class T>
void TLZWDecoderOf<T>::DecodeInto(T* Out) {
  Start();
  TState& S = FState;
  S.Out = Out;
  S.Stop = FCount;
  S.LimitPos = std::min(FCount > TCopy<T>::Room ? FCount - TCopy<T>::Room : 0, S.End ? S.End - 1 : 0);
  Run(nullptr);
  std::fill(Out + S.Pos, Out + FCount, FLiterals[0]);
}

// Decodes the whole data, the window's rows going to Row as it fills (none without a window).
template <class T>
void TLZWDecoderOf<T>::Run(const TRowSinkOf<T>* Row) {
  if (FCount == 0) {
    // Nothing to decode, but a first code cut short is still an error.
    NextCode(FState, *FBlocks);
    return;
  }
  using TRun = TCodeRun<T>;
  if (FCorrupted) {
    DecodeClamped(Row);
  } else {
    auto End = TRun::Afresh(FState, FCodes, *FBlocks) ? TRun::Full : TRun::Ended;
    while (End == TRun::Full) {
      End = TRun::Decode(FState, FCodes, *FBlocks);
      if (FState.Pos < FState.Stop || FState.Pos >= FState.End) break;
      Slide(*Row);
    }
    if (End == TRun::Looped) {
      if (!FTolerate) RaiseCorrupt();
      FCorrupted = true;
    }
  }
  // The data ran out with rows still missing; an image whose rows are all there has lost no
  // more than its end code.
  if (FState.Code == EndOfData && FState.Pos < FState.End) RaiseEndOfData();
}

// Data whose code size was out of range and clamped: only the element right after each clear
// code is written, and the first other code ends the decode.
template <class T>
void TLZWDecoderOf<T>::DecodeClamped(const TRowSinkOf<T>* Row) {
  TState& S = FState;
  const TCodes& K = FCodes;
  bool Fresh = true;
  S.Code = NextCode(S, *FBlocks);
  while (S.Code != K.EndCode && S.Code != EndOfData && S.Pos < S.End) {
    if (S.Code == K.ClearCode) {
      Fresh = true;
    } else if (!Fresh) {
      return;
    } else {
      if (S.Pos == S.Stop) Slide(*Row);
      S.PrevStart = S.Pos;
      S.Out[S.Pos++] = K.Literals[std::min(S.Code, K.PixelMax)];
      Fresh = false;
    }
    S.Code = NextCode(S, *FBlocks);
  }
}

template <class T>
void TLZWDecoderOf<T>::HandRow(const TRowSinkOf<T>& Row, const T* Elements) {
  if (FInfo.Width > 0) Row(FNextY, Elements);
  ++FRowsHanded;
  FNextY = FInterlaced ? NextInterlacedRow(FNextY, FInfo.Height, FPass) : FNextY + 1;
}

// Hands on the rows complete below the image position Upto; returns the first position the rows
// not handed on still need.
template <class T>
std::size_t TLZWDecoderOf<T>::HandRows(std::size_t Upto, const TRowSinkOf<T>& Row) {
  while (FRowsHanded < FInfo.Height && std::size_t(FRowsHanded + 1) * FColumns <= Upto)
    HandRow(Row, FWindow.get() + (std::size_t(FRowsHanded) * FColumns - FBase));
  return std::size_t(FRowsHanded) * FColumns;
}

// The rows after the data: the one it ends in completed with Values[0], then those it never
// reached.
template <class T>
void TLZWDecoderOf<T>::HandRest(const TRowSinkOf<T>& Row) {
  const std::size_t Produced = FBase + FState.Pos;
  const std::size_t From = HandRows(Produced, Row);
  if (FRowsHanded >= FInfo.Height) return;
  std::vector<T> Rest(FColumns, FLiterals[0]);
  if (From < Produced) {
    std::copy(FWindow.get() + (From - FBase), FWindow.get() + (Produced - FBase), Rest.begin());
    HandRow(Row, Rest.data());
    std::fill(Rest.begin(), Rest.end(), FLiterals[0]);
  }
  while (FRowsHanded < FInfo.Height) HandRow(Row, Rest.data());
}

// The window is full: its complete rows go on, and what is still needed (by the rows not handed
// on, the previous string and the table's strings) moves to its start, into a larger window
// while it fills more than half of it. An entry made before the last clear code is read only by
// a walk through a damaged stream, for its last element: one whose string goes keeps that
// element apart, as a walked entry does.
template <class T>
void TLZWDecoderOf<T>::Slide(const TRowSinkOf<T>& Row) {
  TState& S = FState;
  const TCodes& K = FCodes;
  std::size_t Keep = std::min(HandRows(FBase + S.Pos, Row) - FBase, S.PrevStart);
  // The entries since the clear code stand in the order they were made.
  for (std::uint32_t Slot = K.FirstSlot; Slot < S.NextSlot; ++Slot)
    if (K.Entries[Slot].Length) {
      Keep = std::min<std::size_t>(Keep, K.Entries[Slot].From);
      break;
    }
  const std::uint32_t Slots = std::min(std::max(S.Made, S.NextSlot), TableSize);
  for (std::uint32_t Slot = K.FirstSlot; Slot < Slots; ++Slot) {
    TLZWEntry& E = K.Entries[Slot];
    if (!E.Length) continue;
    if (E.From >= Keep) {
      E.From -= std::uint32_t(Keep);
    } else {
      K.Suffix[Slot] = S.Out[E.From + E.Length - 1u];
      E.Length = 0;
    }
  }
  const std::size_t Kept = S.Pos - Keep;
  S.End -= Keep;
  if (2 * Kept > FWindowSize && S.End > FWindowSize) {
    const std::size_t Size = std::min(2 * Kept, S.End);
    std::unique_ptr<T[]> Larger(new (std::nothrow) T[Size + WindowSlack]);
    if (!Larger) throw EOutOfMemory();
    std::memcpy(Larger.get(), S.Out + Keep, sizeof(T) * Kept);
    FWindow = std::move(Larger);
    FWindowSize = Size;
  } else {
    std::memmove(S.Out, S.Out + Keep, sizeof(T) * Kept);
  }
  S.Out = FWindow.get();
  FBase += Keep;
  S.Pos = Kept;
  S.PrevStart -= Keep;
  S.PrevMeta -= Keep;  // its start, the low bits, is PrevStart
  S.Stop = std::min(S.End, FWindowSize);
  S.LimitPos = std::min(FWindowSize + WindowSlack - TCopy<T>::Room, S.End - 1);
}

template class TLZWDecoderOf<std::uint8_t>;
template class TLZWDecoderOf<std::uint32_t>;
