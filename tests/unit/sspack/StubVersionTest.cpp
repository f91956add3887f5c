// The stub's version read from a small PE built here byte by byte: the text and the fixed
// version, and damaged headers, directories and version trees that must yield no version
// rather than a crash or a read outside the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "StubVersion.h"

namespace fs = std::filesystem;

namespace {

std::string Le16(unsigned V) { return {char(V & 0xFF), char(V >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t V) { return Le16(V & 0xFFFF) + Le16(V >> 16); }
std::string Pad4(std::string S) { return S.append((4 - S.size() % 4) % 4, '\0'); }
std::string Utf16z(const std::u16string& S) {
  std::string Out;
  for (char16_t C : S) Out += Le16(C);
  return Out + Le16(0);
}

// One node of a version tree: length, value length (characters for text), type, key, value,
// children, each part 32-bit aligned.
std::string Node(const std::u16string& Key, const std::string& Value, bool Text,
                 const std::vector<std::string>& Children = {}) {
  std::string Body = Pad4(std::string(6, '\0') + Utf16z(Key)) + Pad4(Value);
  for (const auto& C : Children) Body += Pad4(C);
  return Le16(unsigned(Body.size())) + Le16(unsigned(Text ? Value.size() / 2 : Value.size())) +
         Le16(Text ? 1 : 0) + Body.substr(6);
}
std::string Str(const std::u16string& Key, const std::u16string& Value) { return Node(Key, Utf16z(Value), true); }

std::string FixedInfo(std::uint32_t High, std::uint32_t Low) {
  return Le32(0xFEEF04BD) + Le32(0x10000) + Le32(High) + Le32(Low) + Le32(High) + Le32(Low) +
         std::string(28, '\0');
}

std::string Version(const std::vector<std::string>& Strings) {
  std::vector<std::string> Children;
  if (!Strings.empty()) Children.push_back(Node(u"StringFileInfo", "", true, {Node(u"040904B0", "", true, Strings)}));
  Children.push_back(Node(u"VarFileInfo", "", true, {Node(u"Translation", Le16(0x409) + Le16(1200), false)}));
  return Node(u"VS_VERSION_INFO", FixedInfo(0x00010002, 0x00030004), false, Children);
}

// Where the pieces of the PE below lie.
constexpr std::size_t PeAt = 0x40, OptionalAt = PeAt + 24, SectionAt = OptionalAt + 224, RawAt = 0x200;
constexpr std::size_t DataEntryAt = RawAt + 0x48, VersionAt = RawAt + 0x58;
constexpr std::uint32_t SectionRva = 0x1000;

// A PE32 with one section, .rsrc, holding one resource of Type.
std::string Program(const std::string& VersionData, unsigned Type = 16) {
  std::string Dos = "MZ" + std::string(0x3A, '\0') + Le32(PeAt);
  std::string Coff = "PE" + std::string(2, '\0') + Le16(0x14C) + Le16(1) + std::string(12, '\0') + Le16(224) + Le16(0x102);
  const std::uint32_t RsrcSize = std::uint32_t(0x58 + VersionData.size());
  std::string Optional = Le16(0x10B) + std::string(90, '\0') + Le32(16) + std::string(16, '\0') +
                         Le32(SectionRva) + Le32(RsrcSize) + std::string(13 * 8, '\0');
  std::string Section = std::string(".rsrc\0\0\0", 8) + Le32(RsrcSize) + Le32(SectionRva) + Le32(RsrcSize) +
                        Le32(RawAt) + std::string(16, '\0');
  const auto Directory = [](std::uint32_t Name, std::uint32_t Offset) {
    return std::string(12, '\0') + Le16(0) + Le16(1) + Le32(Name) + Le32(Offset);
  };
  std::string Rsrc = Directory(Type, 0x80000018) + Directory(1, 0x80000030) + Directory(0x409, 0x48) +
                     Le32(SectionRva + 0x58) + Le32(std::uint32_t(VersionData.size())) + Le32(0) + Le32(0) +
                     VersionData;
  std::string File = Dos + Coff + Optional + Section;
  File.resize(RawAt, '\0');
  return File + Rsrc;
}

class StubVersion : public ::testing::Test {
 protected:
  std::optional<TStubVersion> Read(const std::string& Bytes) {
    const fs::path File = fs::temp_directory_path() / ("stubversion-" + std::to_string(::getpid()) + ".scr");
    std::ofstream(File, std::ios::binary) << Bytes;
    auto V = ReadStubVersion(File.string());
    fs::remove(File);
    return V;
  }
};

}  // namespace

TEST_F(StubVersion, TheProductVersionTextElseTheFixedVersion) {
  const auto Text = Read(Program(Version({Str(u"FileVersion", u"9.9"), Str(u"ProductName", u"Screen Saver"),
                                          Str(u"ProductVersion", u"1.2.3")})));
  ASSERT_TRUE(Text);
  EXPECT_EQ(Text->Version, "1.2.3");
  EXPECT_EQ(Text->ProductName, "Screen Saver");

  const auto Fixed = Read(Program(Version({})));
  ASSERT_TRUE(Fixed);
  EXPECT_EQ(Fixed->Version, "1.2.3.4");
  EXPECT_EQ(Fixed->ProductName, "");

  // A package behind the program changes nothing: the headers are at the front.
  EXPECT_EQ(Read(Program(Version({Str(u"ProductVersion", u"1.2.3")})) + std::string(5000, 'P'))->Version, "1.2.3");
}

TEST_F(StubVersion, DamagedFilesHaveNoVersion) {
  const std::string Good = Program(Version({Str(u"ProductVersion", u"1.2.3")}));
  const auto Patch = [&](std::size_t At, const std::string& Bytes) { return std::string(Good).replace(At, Bytes.size(), Bytes); };
  const struct {
    const char* Name;
    std::string File;
  } Cases[] = {
      {"no program", std::string(4096, 'M')},
      {"empty", ""},
      {"PE header beyond the end", Patch(0x3C, Le32(0x7FFFFFF0))},
      {"no PE signature", Patch(PeAt, "NE")},
      {"unknown optional header", Patch(OptionalAt, Le16(0x107))},
      {"optional header longer than the file", Patch(PeAt + 20, Le16(0xFFFF))},
      {"no resource directory entry", Patch(OptionalAt + 92, Le32(2))},
      {"resources in no section", Patch(OptionalAt + 112, Le32(0x9000))},
      {"section beyond the end", Patch(SectionAt + 20, Le32(0x7FFFFF00))},
      {"no version resource", Program(Version({}), 3)},
      {"directory offset beyond the section", Patch(RawAt + 20, Le32(0x80FFFFFF))},
      {"directory where the data is", Patch(RawAt + 0x44, Le32(0x80000000))},
      {"data before the section", Patch(DataEntryAt, Le32(0x10))},
      {"data longer than the section", Patch(DataEntryAt + 4, Le32(0x10000))},
      {"version node longer than the data", Patch(VersionAt, Le16(0xFFF0))},
      {"version node shorter than its header", Patch(VersionAt, Le16(4))},
      {"another key", Patch(VersionAt + 6, Le16('X'))},
  };
  for (const auto& C : Cases) EXPECT_FALSE(Read(C.File)) << C.Name;
  // Every cut of the file ends inside the section the headers promise.
  for (std::size_t Size = 0; Size < Good.size(); Size += 5) EXPECT_FALSE(Read(Good.substr(0, Size))) << Size;
  // The string table's nodes may lie about their lengths; what they promise stays inside.
  const std::size_t Strings = Good.find(Utf16z(u"ProductVersion")) - 6;
  for (const unsigned Length : {0u, 5u, 0xFFFFu}) EXPECT_NO_THROW(Read(Patch(Strings, Le16(Length)))) << Length;
}
