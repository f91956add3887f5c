// GIF files built byte by byte for the tests: a code writer for hand-made code streams, an LZW
// encoder for ordinary image data, and a builder for the blocks around them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

// Codes of given widths, least significant bit first.
class CodeWriter {
 public:
  void Put(unsigned Code, int Width) {
    Acc |= std::uint64_t(Code) << Bits;
    Bits += Width;
    while (Bits >= 8) {
      Out.push_back(std::uint8_t(Acc));
      Acc >>= 8;
      Bits -= 8;
    }
  }
  Bytes Finish() {
    if (Bits > 0) Out.push_back(std::uint8_t(Acc));
    Acc = 0;
    Bits = 0;
    return Out;
  }

 private:
  Bytes Out;
  std::uint64_t Acc = 0;
  int Bits = 0;
};

// Payload cut into sub-blocks of at most Block bytes, with the zero terminator when asked.
inline Bytes SubBlocks(const Bytes& Payload, std::size_t Block = 255, bool Terminator = true) {
  Bytes Out;
  for (std::size_t I = 0; I < Payload.size(); I += Block) {
    const std::size_t N = std::min(Block, Payload.size() - I);
    Out.push_back(std::uint8_t(N));
    Out.insert(Out.end(), Payload.begin() + long(I), Payload.begin() + long(I + N));
  }
  if (Terminator) Out.push_back(0);
  return Out;
}

// An ordinary LZW encoder: clear code first (unless LeadingClear is false, as some encoders
// do), end code last; with ClearWhenFull a clear code when the table is full, otherwise the
// table stays full and the codes stay 12 bits wide.
inline Bytes LzwEncode(const Bytes& Indices, int MinCodeSize, bool ClearWhenFull = true,
                       bool EndCode = true, bool LeadingClear = true) {
  const unsigned Clear = 1u << MinCodeSize, End = Clear + 1, First = Clear + 2;
  CodeWriter W;
  std::map<std::pair<unsigned, unsigned>, unsigned> Dict;
  unsigned Next = First;
  const auto Width = [&](unsigned Slots) {
    int S = MinCodeSize + 1;
    while ((1u << S) < Slots && S < 12) ++S;
    return S;
  };
  if (LeadingClear) W.Put(Clear, MinCodeSize + 1);
  if (Indices.empty()) {
    if (EndCode) W.Put(End, Width(Next + 1));
    return W.Finish();
  }
  unsigned Prefix = Indices[0];
  for (std::size_t I = 1; I < Indices.size(); ++I) {
    const unsigned C = Indices[I];
    auto It = Dict.find({Prefix, C});
    if (It != Dict.end()) {
      Prefix = It->second;
      continue;
    }
    W.Put(Prefix, Width(Next));
    if (Next < 4096) {
      Dict[{Prefix, C}] = Next++;
      if (Next == 4096 && ClearWhenFull) {
        W.Put(Clear, 12);
        Dict.clear();
        Next = First;
      }
    }
    Prefix = C;
  }
  W.Put(Prefix, Width(Next));
  if (EndCode) W.Put(End, Width(Next + 1));
  return W.Finish();
}

// The image's compressed section: code size byte, then the sub-blocks.
inline Bytes ImageSection(int MinCodeSize, const Bytes& Codes, std::size_t Block = 255,
                          bool Terminator = true) {
  Bytes Out{std::uint8_t(MinCodeSize)};
  const Bytes S = SubBlocks(Codes, Block, Terminator);
  Out.insert(Out.end(), S.begin(), S.end());
  return Out;
}

inline Bytes Palette(int Bits, std::uint8_t Seed = 0) {
  Bytes Out;
  for (int I = 0; I < (1 << Bits); ++I) {
    Out.push_back(std::uint8_t(I * 37 + Seed));
    Out.push_back(std::uint8_t(I * 91 + 7 + Seed));
    Out.push_back(std::uint8_t(I * 13 + 101 + Seed));
  }
  return Out;
}

class Gif {
 public:
  explicit Gif(int Width, int Height, int GlobalBits = 0, std::uint8_t Background = 0,
               const char* Signature = "GIF89a") {
    Out.assign(Signature, Signature + 6);
    U16(std::uint16_t(Width));
    U16(std::uint16_t(Height));
    Out.push_back(std::uint8_t(GlobalBits ? 0x80 | 0x70 | (GlobalBits - 1) : 0));
    Out.push_back(Background);
    Out.push_back(0);
    if (GlobalBits) Raw(GlobalPalette = Palette(GlobalBits));
  }
  Gif& Raw(const Bytes& B) {
    Out.insert(Out.end(), B.begin(), B.end());
    return *this;
  }
  Gif& Byte(std::uint8_t B) {
    Out.push_back(B);
    return *this;
  }
  Gif& U16(std::uint16_t V) {
    Out.push_back(std::uint8_t(V));
    Out.push_back(std::uint8_t(V >> 8));
    return *this;
  }
  // Graphic control extension.
  Gif& Control(int Transparent, unsigned DelayCs = 0, int Disposal = 0) {
    Raw({0x21, 0xF9, 4, std::uint8_t((Disposal << 2) | (Transparent >= 0 ? 1 : 0))});
    U16(std::uint16_t(DelayCs));
    return Raw({std::uint8_t(Transparent >= 0 ? Transparent : 0), 0});
  }
  Gif& Comment(const std::vector<std::string>& Blocks) {
    Raw({0x21, 0xFE});
    for (const std::string& S : Blocks) {
      Out.push_back(std::uint8_t(S.size()));
      Out.insert(Out.end(), S.begin(), S.end());
    }
    return Byte(0);
  }
  Gif& Loop(unsigned Count, const char* Id = "NETSCAPE2.0", std::uint8_t BlockSize = 11) {
    Raw({0x21, 0xFF, BlockSize});
    Out.insert(Out.end(), Id, Id + 11);
    Raw({3, 1});
    U16(std::uint16_t(Count));
    return Byte(0);
  }
  Gif& PlainText() {
    Raw({0x21, 0x01, 12});
    for (int I = 0; I < 12; ++I) Out.push_back(0);
    return Raw({2, 'h', 'i', 0});
  }
  Gif& Descriptor(int Left, int Top, int Width, int Height, int LocalBits = 0,
                  bool Interlaced = false) {
    Byte(',');
    U16(std::uint16_t(Left)).U16(std::uint16_t(Top)).U16(std::uint16_t(Width));
    U16(std::uint16_t(Height));
    Byte(std::uint8_t((LocalBits ? 0x80 | (LocalBits - 1) : 0) | (Interlaced ? 0x40 : 0)));
    if (LocalBits) Raw(Palette(LocalBits, 50));
    return *this;
  }
  // An image whose indices are LZW-encoded with the usual code size.
  Gif& Image(int Width, int Height, const Bytes& Indices, int LocalBits = 0,
             bool Interlaced = false, int Left = 0, int Top = 0) {
    Descriptor(Left, Top, Width, Height, LocalBits, Interlaced);
    const int Bits = LocalBits ? LocalBits : GlobalBitsOf();
    const int MinCodeSize = Bits < 2 ? 2 : Bits;
    return Raw(ImageSection(MinCodeSize, LzwEncode(Indices, MinCodeSize)));
  }
  Gif& Trailer() { return Byte(';'); }
  Bytes Take() const { return Out; }

  Bytes GlobalPalette;

 private:
  int GlobalBitsOf() const { return Out[10] & 0x80 ? (Out[10] & 7) + 1 : 8; }
  Bytes Out;
};

// Index I of a pseudo-random but fixed picture.
inline Bytes Pattern(std::size_t Count, unsigned Modulo, unsigned Seed = 1) {
  Bytes Out(Count);
  unsigned X = Seed;
  for (auto& B : Out) {
    X = X * 1103515245u + 12345u;
    B = std::uint8_t((X >> 16) % Modulo);
  }
  return Out;
}

}  // namespace fixture
