// The PE headers lead to the resource section, its three-level directory (type, name, language)
// to the first VERSIONINFO, and its tree of length-prefixed nodes to the fixed file info and the
// string table. Every offset comes from the file and is checked against what was read; a file
// that breaks any rule has no version.
#include "StubVersion.h"

#include <cstdint>
#include <span>
#include <vector>

#include "Codepage.h"
#include "graphics/ByteReader.h"
#include "package/SystemFiles.h"
#include "rtl/SysUtils.h"

namespace {

constexpr std::uint32_t ResourceTypeVersion = 16;
constexpr std::uint32_t DirectoryFlag = 0x80000000u;
constexpr std::uint32_t FixedInfoSignature = 0xFEEF04BDu;
// The resource section of a real program is a few kilobytes; more is no stub of ours.
constexpr std::uint32_t MaxResourceSection = 64u << 20;

using TBytes = std::vector<std::uint8_t>;

TBytes ReadBytes(const TReadFile& File, std::int64_t Position, std::uint32_t Count) {
  if (Position < 0 || Position > File.Size() || Count > File.Size() - Position) throw EReadError();
  TBytes Bytes(Count);
  if (Count != 0) File.ReadAt(Position, Bytes.data(), Count);
  return Bytes;
}

std::size_t Align4(std::size_t Position) { return (Position + 3) & ~std::size_t(3); }

struct TSection {
  std::uint32_t VirtualAddress = 0, VirtualSize = 0, RawSize = 0, RawPosition = 0;
};

// The resource section as it lies in the file, and where the resource root is in it.
struct TResources {
  TBytes Data;
  std::uint32_t SectionRva = 0, Root = 0;
};

std::optional<TResources> ReadResourceSection(const TReadFile& File) {
  const TBytes DosBytes = ReadBytes(File, 0, 64);
  TByteReader Dos(DosBytes, "");
  if (Dos.U16() != 0x5A4D) return std::nullopt;  // "MZ"
  Dos.Seek(0x3C);
  const std::uint32_t PeHeader = Dos.U32();

  const TBytes CoffBytes = ReadBytes(File, PeHeader, 24);
  TByteReader Coff(CoffBytes, "");
  if (Coff.U32() != 0x00004550) return std::nullopt;  // "PE\0\0"
  Coff.Skip(2);
  const std::uint16_t SectionCount = Coff.U16();
  Coff.Skip(12);
  const std::uint16_t OptionalSize = Coff.U16();

  const std::int64_t OptionalPosition = std::int64_t(PeHeader) + 24;
  const TBytes OptionalBytes = ReadBytes(File, OptionalPosition, OptionalSize);
  TByteReader Optional(OptionalBytes, "");
  const std::uint16_t Magic = Optional.U16();
  std::size_t Directories = 0;
  if (Magic == 0x10B) Directories = 96;        // PE32
  else if (Magic == 0x20B) Directories = 112;  // PE32+
  else return std::nullopt;
  Optional.Seek(Directories - 4);
  if (Optional.U32() <= 2) return std::nullopt;  // no resource directory entry
  Optional.Seek(Directories + 2 * 8);
  const std::uint32_t ResourceRva = Optional.U32();
  if (ResourceRva == 0) return std::nullopt;

  const TBytes TableBytes = ReadBytes(File, OptionalPosition + OptionalSize, std::uint32_t(SectionCount) * 40);
  TByteReader Table(TableBytes, "");
  for (std::uint16_t I = 0; I < SectionCount; ++I) {
    Table.Seek(std::size_t(I) * 40 + 8);
    TSection S;
    S.VirtualSize = Table.U32();
    S.VirtualAddress = Table.U32();
    S.RawSize = Table.U32();
    S.RawPosition = Table.U32();
    if (ResourceRva < S.VirtualAddress || ResourceRva - S.VirtualAddress >= S.RawSize) continue;
    if (S.RawSize > MaxResourceSection) return std::nullopt;
    return TResources{ReadBytes(File, S.RawPosition, S.RawSize), S.VirtualAddress,
                      ResourceRva - S.VirtualAddress};
  }
  return std::nullopt;
}

// The first VERSIONINFO: type 16, then the first name, then the first language.
std::optional<std::span<const std::uint8_t>> FindVersionResource(const TResources& R) {
  TByteReader Tree(R.Data, "");
  std::uint32_t Directory = R.Root;
  for (int Level = 0; Level < 3; ++Level) {
    Tree.Seek(std::size_t(Directory) + 12);
    const std::uint32_t Entries = std::uint32_t(Tree.U16()) + Tree.U16();
    std::optional<std::uint32_t> Next;
    for (std::uint32_t I = 0; I < Entries && !Next; ++I) {
      const std::uint32_t Name = Tree.U32();
      const std::uint32_t Offset = Tree.U32();
      if (Level == 0 && Name != ResourceTypeVersion) continue;
      // Types and names lead to directories, a language to the data; anything else is damage.
      if (bool(Offset & DirectoryFlag) != (Level < 2)) return std::nullopt;
      Next = Offset & ~DirectoryFlag;
    }
    if (!Next) return std::nullopt;
    Directory = *Next;
  }
  Tree.Seek(Directory);
  const std::uint32_t DataRva = Tree.U32();
  const std::uint32_t Size = Tree.U32();
  if (DataRva < R.SectionRva) return std::nullopt;
  const std::uint32_t Position = DataRva - R.SectionRva;
  if (Position > R.Data.size() || Size > R.Data.size() - Position) return std::nullopt;
  return std::span<const std::uint8_t>(R.Data).subspan(Position, Size);
}

// One node of the version tree: its key, its value and the children behind it, all within
// [Begin, End) of the version resource.
struct TVersionNode {
  std::u16string Key;
  std::span<const std::uint8_t> Value;
  std::size_t Children = 0, End = 0;
};

TVersionNode ReadNode(std::span<const std::uint8_t> Data, std::size_t Begin, std::size_t Limit) {
  TByteReader In(Data.first(Limit), "");
  In.Seek(Begin);
  TVersionNode N;
  const std::uint16_t Length = In.U16();
  if (Length < 6 || Length > Limit - Begin) In.Fail();
  N.End = Begin + Length;
  const std::uint16_t ValueLength = In.U16();
  const bool Text = In.U16() == 1;
  TByteReader Node(Data.first(N.End), "");
  Node.Seek(In.Position());
  for (std::uint16_t C; (C = Node.U16()) != 0;) N.Key += char16_t(C);
  Node.Seek(std::min(Align4(Node.Position()), N.End));
  // Some writers count a text value in bytes rather than characters: the node's end bounds it.
  const std::size_t ValueBytes = std::min<std::size_t>(Text ? std::size_t(ValueLength) * 2 : ValueLength, Node.Remaining());
  N.Value = Node.Bytes(ValueBytes);
  N.Children = std::min(Align4(Node.Position()), N.End);
  return N;
}

template <typename F>
void ForEachChild(std::span<const std::uint8_t> Data, const TVersionNode& Parent, F Visit) {
  for (std::size_t P = Parent.Children; P + 6 <= Parent.End;) {
    const TVersionNode Child = ReadNode(Data, P, Parent.End);
    Visit(Child);
    P = Align4(Child.End);
  }
}

std::string TextValue(std::span<const std::uint8_t> Value) {
  std::u16string Text;
  for (std::size_t I = 0; I + 1 < Value.size(); I += 2) {
    const char16_t C = char16_t(Value[I] | Value[I + 1] << 8);
    if (C == 0) break;
    Text += C;
  }
  return Utf16ToUtf8(Text);
}

std::optional<TStubVersion> ParseVersion(std::span<const std::uint8_t> Data) {
  const TVersionNode Root = ReadNode(Data, 0, Data.size());
  if (Root.Key != u"VS_VERSION_INFO") return std::nullopt;
  TStubVersion V;
  if (Root.Value.size() >= 52) {
    TByteReader Fixed(Root.Value, "");
    if (Fixed.U32() == FixedInfoSignature) {
      Fixed.Seek(16);
      const std::uint32_t High = Fixed.U32(), Low = Fixed.U32();
      V.Version = std::to_string(High >> 16) + "." + std::to_string(High & 0xFFFF) + "." +
                  std::to_string(Low >> 16) + "." + std::to_string(Low & 0xFFFF);
    }
  }
  ForEachChild(Data, Root, [&](const TVersionNode& Info) {
    if (Info.Key != u"StringFileInfo") return;
    ForEachChild(Data, Info, [&](const TVersionNode& Table) {
      ForEachChild(Data, Table, [&](const TVersionNode& S) {
        if (S.Key == u"ProductVersion" && !TextValue(S.Value).empty()) V.Version = TextValue(S.Value);
        else if (S.Key == u"ProductName") V.ProductName = TextValue(S.Value);
      });
    });
  });
  if (V.Version.empty()) return std::nullopt;
  return V;
}

}  // namespace

std::optional<TStubVersion> ReadStubVersion(const std::string& FileName) {
  try {
    const TReadFile File(FileName);
    const auto Resources = ReadResourceSection(File);
    if (!Resources) return std::nullopt;
    const auto Version = FindVersionResource(*Resources);
    if (!Version) return std::nullopt;
    return ParseVersion(*Version);
  } catch (const Exception&) {
    return std::nullopt;
  }
}
