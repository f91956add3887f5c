// The package records at their byte offsets, and the reader over files built byte by byte,
// damaged ones included.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "package/PackageReader.h"
#include "package/common.h"
#include "rtl/SysUtils.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes V as four little-endian bytes over what is already there, so B must reach at least to At
// + 4; nothing grows it. The cast to unsigned makes the shifts well defined for negative values:
// -1000 is 0xFFFFFC18 and is stored as 18 FC FF FF.
void Put32(Bytes& B, std::size_t At, std::int32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = std::uint8_t(std::uint32_t(V) >> (8 * I));
}

// Overwrites bytes in place without a closing NUL, so a text that fills its field runs straight
// into the next one. B must already be long enough.
void PutText(Bytes& B, std::size_t At, std::string_view Text) {
  std::memcpy(B.data() + At, Text.data(), Text.size());
}

// A scratch directory that is also the temporary directory of the code under test.
class PackageFiles : public ::testing::Test {
 protected:
  // Writing under a name already used replaces that file, so two packages that are read side by
  // side need different names.
  std::string Write(const Bytes& Content, const std::string& Name = "saver.scr") {
    const fs::path P = Dir / Name;
    // The stream is a temporary, closed at the end of this statement. The bytes are therefore in
    // the file before a reader gets its name.
    std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Content.data()), std::streamsize(Content.size()));
    return P.string();
  }
  static Bytes Read(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  }
  // Must stay above Dir: members are initialised in the order of declaration, and Dir takes its
  // path from this one.
  TScratchDir Scratch{"pkgtest"};
  const fs::path Dir = Scratch.Path();
};

// A package laid out as the builder lays it out: code, pictures, table, texture, sound, trailer.
struct TLayout {
  // Filler before the first picture, so that picture offsets start at 100 and not at 0, and a
  // wrong base for an offset shows.
  Bytes Code = Bytes(100, 0xCC);
  std::vector<std::pair<Bytes, std::string>> Pictures;
  Bytes Texture, Sound;
  std::string TextureExt, SoundExt;
  Bytes Extension;  // placed between the pictures and the table, as the builder places it

  // Offsets have three different bases. A picture's counts from the start of the file, the
  // texture's from the start of the table, and DataOffset is the table's distance from the end of
  // the file. With one picture of 10 bytes the picture lies at 100, the table at 110 with one
  // 16-byte entry, and the data ends at 126, so DataOffset is 126 + 394 - 110 = 410. HeaderOut,
  // when given, receives the header as it was encoded.
  Bytes Build(TPackageHeader* HeaderOut = nullptr) const {
    Bytes File = Code;
    std::vector<TImageEntry> Table;
    for (const auto& [Data, Ext] : Pictures) {
      TImageEntry E;
      // Taken before the picture's bytes are appended, so it is the place of the first of them.
      E.Offset = std::int32_t(File.size());
      E.Size = std::int32_t(Data.size());
      SetFieldText(E.Ext, Ext);
      Table.push_back(E);
      File.insert(File.end(), Data.begin(), Data.end());
    }
    File.insert(File.end(), Extension.begin(), Extension.end());
    // The table's start, noted after the extension is appended. The extension then ends exactly
    // where the table begins, which is where the reader looks for it.
    const std::size_t T = File.size();
    for (const auto& E : Table) {
      std::uint8_t Raw[ImageEntrySize];
      EncodeImageEntry(E, Raw);
      File.insert(File.end(), Raw, Raw + ImageEntrySize);
    }
    File.insert(File.end(), Texture.begin(), Texture.end());
    // Nothing in the header points to the sound itself: it begins where the texture ends, so these
    // two must stay adjacent and in this order.
    File.insert(File.end(), Sound.begin(), Sound.end());
    TPackageHeader H;
    H.ImageCount = std::int32_t(Table.size());
    H.Seconds = 5;
    // Set even when there is no texture, because the sound's place is reckoned from it too.
    H.TextureOffset = std::int32_t(Table.size() * ImageEntrySize);
    H.TextureSize = std::int32_t(Texture.size());
    H.SoundSize = std::int32_t(Sound.size());
    SetFieldText(H.Title, "Test");
    SetFieldText(H.TextureExt, TextureExt);
    SetFieldText(H.SoundExt, SoundExt);
    // The trailer is not in File yet, so its size is added by hand to get the distance from the
    // final end of the file.
    H.DataOffset = std::int32_t(File.size() + TrailerSize - T);
    std::uint8_t Raw[HeaderSize];
    EncodeHeader(H, Raw);
    File.insert(File.end(), Raw, Raw + HeaderSize);
    File.insert(File.end(), PackageMagic.begin(), PackageMagic.end());
    if (HeaderOut) *HeaderOut = H;
    return File;
  }
};

// Rewrites one int32 field of the trailer's header in place.
void PatchHeader(Bytes& File, int Field, std::int32_t Value) {
  // Field is a byte offset inside the header, and the header opens the trailer, so File must end
  // in a whole trailer. The magic behind the header is left alone, and the patched file still
  // passes as a package.
  Put32(File, File.size() - TrailerSize + std::size_t(Field), Value);
}

}  // namespace

// Builds the header by hand at literal offsets, decodes it, then encodes the result and compares
// the bytes. Checking both directions against the same literals catches a field that has moved in
// the decoder and the encoder alike, which a plain round trip would miss.
TEST(PackageRecords, HeaderFieldsSitAtTheirOffsets) {
  Bytes Raw(HeaderSize, 0);
  Put32(Raw, 0, -1000);
  Put32(Raw, 4, 3);
  Put32(Raw, 8, 7);
  Put32(Raw, 12, 48);
  Put32(Raw, 16, 1234);
  Put32(Raw, 20, 5678);
  Put32(Raw, 24, 0x00112233);
  // Has the top bit set and so does not fit a positive int32. The check below compares it as
  // unsigned to show that all 32 bits survive.
  Put32(Raw, 28, std::int32_t(0x8000000F));
  Raw[32] = 1;
  Raw[33] = 2;
  Raw[34] = 0;
  // Fills bytes 35 to 66 completely, with the description starting at 67. The title has no NUL, so
  // decoding has to stop at the field's width.
  PutText(Raw, 35, std::string(32, 'T'));
  PutText(Raw, 67, "About it");
  PutText(Raw, 269, "http://example.com/");
  PutText(Raw, 371, ".jpeg");
  PutText(Raw, 376, ".bmp");
  Raw[381] = Raw[382] = Raw[383] = 0xEE;  // padding is not read

  const TPackageHeader H = DecodeHeader(std::span<const std::uint8_t, HeaderSize>(Raw.data(), HeaderSize));
  EXPECT_EQ(H.DataOffset, -1000);
  EXPECT_EQ(H.ImageCount, 3);
  EXPECT_EQ(H.Seconds, 7);
  EXPECT_EQ(H.TextureOffset, 48);
  EXPECT_EQ(H.TextureSize, 1234);
  EXPECT_EQ(H.SoundSize, 5678);
  EXPECT_EQ(H.ColorStart, 0x00112233);
  EXPECT_EQ(std::uint32_t(H.ColorStop), 0x8000000Fu);
  EXPECT_EQ(H.Stretch, 1);
  EXPECT_EQ(H.Loop, 2);
  EXPECT_EQ(H.Mute, 0);
  EXPECT_EQ(FieldText(H.Title), std::string(32, 'T'));
  EXPECT_EQ(FieldText(H.Description), "About it");
  EXPECT_EQ(FieldText(H.Website), "http://example.com/");
  EXPECT_EQ(FieldText(H.SoundExt), ".jpeg");
  EXPECT_EQ(FieldText(H.TextureExt), ".bmp");

  // Prefilled with 0xAA so that a byte the encoder leaves unwritten shows up in the comparison,
  // even where the expected value is 0.
  Bytes Again(HeaderSize, 0xAA);
  EncodeHeader(H, std::span<std::uint8_t, HeaderSize>(Again.data(), HeaderSize));
  // The padding was not read into H, so the encoder cannot give 0xEE back; it writes zeros there.
  Raw[381] = Raw[382] = Raw[383] = 0;
  EXPECT_EQ(Again, Raw);
}

TEST(PackageRecords, ImageEntryFieldsSitAtTheirOffsets) {
  Bytes Raw(ImageEntrySize, 0);
  Put32(Raw, 0, 0x01020304);
  Put32(Raw, 4, -5);
  PutText(Raw, 8, ".JPEG");
  const TImageEntry E = DecodeImageEntry(std::span<const std::uint8_t, ImageEntrySize>(Raw.data(), ImageEntrySize));
  EXPECT_EQ(E.Offset, 0x01020304);
  EXPECT_EQ(E.Size, -5);
  EXPECT_EQ(FieldText(E.Ext), ".JPEG");
  // The extension ends at byte 12 of the entry. The 0xAA fill shows that the encoder also clears
  // the bytes behind it.
  Bytes Again(ImageEntrySize, 0xAA);
  EncodeImageEntry(E, std::span<std::uint8_t, ImageEntrySize>(Again.data(), ImageEntrySize));
  EXPECT_EQ(Again, Raw);
}

TEST(PackageRecords, FieldText) {
  // Raw is the whole field as it lies in the file. A text with a NUL inside is built with an
  // explicit length, since a plain literal would end at that NUL and lose the bytes behind it.
  struct Case {
    std::string Raw;
    std::string Text;
  } Cases[] = {
      {std::string(32, 'x'), std::string(32, 'x')},            // full width, no NUL
      {std::string("ab\0cdef", 7) + std::string(25, 'z'), "ab"},  // text ends at the first NUL
      {std::string(32, '\0'), ""},
      {"\xE9t\xE9" + std::string(29, '\0'), "\xE9t\xE9"},       // ANSI bytes pass unchanged
  };
  for (const auto& C : Cases) {
    // FieldText is told to look at 32 bytes, so a shorter case would make it read past the string.
    ASSERT_EQ(C.Raw.size(), 32u);
    EXPECT_EQ(FieldText(C.Raw.data(), 32), C.Text);
  }
}

TEST(PackageRecords, MagicIsExactAndCaseSensitive) {
  // Reads MagicSize bytes whatever the length of S, so a text passed here must have at least ten
  // characters.
  const auto Test = [](std::string_view S) {
    return IsMagic(std::span<const std::uint8_t, MagicSize>(reinterpret_cast<const std::uint8_t*>(S.data()), MagicSize));
  };
  EXPECT_TRUE(Test("Veltoramix"));
  EXPECT_FALSE(Test("veltoramix"));
  EXPECT_FALSE(Test("VELTORAMIX"));
  EXPECT_FALSE(Test("Veltoramiy"));
}

TEST(PackageRecords, RangesAreCheckedWithoutOverflow) {
  const std::int64_t Size = 10000;  // package data may use bytes 0 .. 9605
  // The limit is 10000 less the trailer of 394 bytes, 9606. An empty range may sit exactly on it,
  // one byte may not, and 9000 + 700 = 9700 runs over. The rows with INT64_MAX would wrap to a
  // negative end if offset and length were simply added.
  struct Case {
    std::int64_t Offset, Length;
    bool Inside;
  } Cases[] = {
      {0, 0, true},        {0, 9606, true},   {9606, 0, true},   {9605, 1, true},
      {9606, 1, false},    {-1, 1, false},    {0, -1, false},    {9000, 700, false},
      {INT32_MAX, INT32_MAX, false},         {INT64_MAX, 1, false}, {1, INT64_MAX, false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(RangeInPackage({C.Offset, C.Length}, Size), C.Inside) << C.Offset << "+" << C.Length;
  // A file one byte shorter than a trailer has no room for package data, so even the empty range
  // at 0 is refused.
  EXPECT_FALSE(RangeInPackage({0, 0}, TrailerSize - 1));
}

TEST_F(PackageFiles, TrailerVerdict) {
  TLayout L;
  L.Pictures = {{Bytes(10, 1), ".bmp"}};
  Bytes Good = L.Build();
  Bytes WrongCase = Good;
  // The magic is the last ten bytes of the file, so this is its first letter.
  WrongCase[WrongCase.size() - 10] = 'v';
  struct Case {
    const char* Name;
    Bytes File;
    bool Valid;
  } Cases[] = {
      {"package", Good, true},
      {"magic in other case", WrongCase, false},
      {"no package", Bytes(5000, 0x90), false},
      {"shorter than a trailer", Bytes(100, 0), false},
      {"empty file", Bytes(), false},
  };
  // Files without a valid trailer, even an empty one, give false and no exception: not being a
  // package is an answer here, not an error.
  for (const auto& C : Cases) {
    TPackageHeader H;
    EXPECT_EQ(TPackageReader(Write(C.File)).ReadTrailer(H), C.Valid) << C.Name;
  }
}

TEST_F(PackageFiles, TableAndPiecesComeBackByteForByte) {
  TLayout L;
  // The set covers an extension that fills its field with no NUL, one that leaves room, and a
  // picture of no bytes at all.
  L.Pictures = {{Bytes{1, 2, 3}, ".jpeg"}, {Bytes(1000, 7), ".gif"}, {Bytes{}, ".bmp"}};
  L.Texture = Bytes(77, 0x55);
  L.TextureExt = ".bmp";
  L.Sound = Bytes(33, 0x66);
  L.SoundExt = ".wav";
  TPackageHeader Built;
  const std::string File = Write(L.Build(&Built));

  const TPackageReader R(File);
  TPackageHeader H;
  ASSERT_TRUE(R.ReadTrailer(H));
  // Compares the whole header, so a field that the builder sets and the reader drops is noticed
  // without being named here.
  EXPECT_EQ(H, Built);
  const auto Table = R.ReadTable(H);
  ASSERT_EQ(Table.size(), 3u);
  EXPECT_EQ(FieldText(Table[0].Ext), ".jpeg");  // fills all five bytes
  for (std::size_t I = 0; I < Table.size(); ++I)
    EXPECT_EQ(R.ReadPiece(PictureRange(Table[I])), L.Pictures[I].first) << I;
  EXPECT_EQ(R.ReadPiece(TextureRange(H, R.FileSize())), L.Texture);
  EXPECT_EQ(R.ReadPiece(SoundRange(H, R.FileSize())), L.Sound);

  // Extraction goes to the temporary directory under the fixed names.
  const std::string Name = R.ExtractPiece(SoundRange(H, R.FileSize()), SoundStem, FieldText(H.SoundExt));
  EXPECT_EQ(Name, (Dir / "tmp" / "SSSND.wav").string());
  EXPECT_EQ(Read(Name), L.Sound);
  // An entry of size 0 gives an empty file (its decoder then refuses it).
  const std::string Empty = R.ExtractPiece(PictureRange(Table[2]), PictureStem, FieldText(Table[2].Ext));
  EXPECT_TRUE(fs::exists(Empty));
  EXPECT_EQ(fs::file_size(Empty), 0u);
  DeleteTempFile(Empty);
  EXPECT_FALSE(fs::exists(Empty));
  DeleteTempFile(Empty);  // a second removal is silent
}

TEST_F(PackageFiles, SoundWithoutTextureStartsAtTextureOffset) {
  TLayout L;
  L.Pictures = {{Bytes{9}, ".bmp"}};
  L.Sound = Bytes{4, 5, 6};
  L.SoundExt = ".mid";
  TPackageHeader H;
  const TPackageReader R(Write(L.Build(&H)));
  // With a texture size of 0 the sound's start, TextureOffset + TextureSize, falls on
  // TextureOffset, directly behind the table.
  ASSERT_EQ(H.TextureSize, 0);
  EXPECT_EQ(SoundRange(H, R.FileSize()).Offset, TableStart(H, R.FileSize()) + H.TextureOffset);
  EXPECT_EQ(R.ReadPiece(SoundRange(H, R.FileSize())), L.Sound);
}

TEST_F(PackageFiles, EmptyTable) {
  // No pictures, texture or sound: the table is empty and starts where the trailer does. A count
  // of 0 has to give an empty list and no read error.
  TLayout L;
  TPackageHeader H;
  const TPackageReader R(Write(L.Build(&H)));
  ASSERT_TRUE(R.ReadTrailer(H));
  EXPECT_TRUE(R.ReadTable(H).empty());
}

// Every damaged layout fails with the stream's read error, never with a crash or a huge
// allocation, and the file written for a piece is not created.
TEST_F(PackageFiles, DamagedLayoutsFailWithReadError) {
  TLayout L;
  L.Pictures = {{Bytes(50, 1), ".bmp"}};
  L.Texture = Bytes(20, 2);
  L.TextureExt = ".bmp";
  L.Sound = Bytes(20, 3);
  L.SoundExt = ".wav";
  const Bytes Good = L.Build();
  // Size is 600: code 0 to 99, picture 100 to 149, table 150 to 165, texture 166 to 185, sound 186
  // to 205, trailer from 206. The bad values below are chosen against these places.
  const std::int64_t Size = std::int64_t(Good.size());
  namespace F = HeaderField;
  enum What { Table, Texture, Sound, Picture };
  // Each row spoils one header field and names the piece whose reading must then fail. Four
  // entries of 16 bytes reach from 150 to 214, past the limit of 206; a sound of 21 bytes from 186
  // ends at 207, one byte too far. The rows with INT32_MAX and INT32_MIN need 64-bit sums, as
  // 32-bit ones would overflow and might land inside the file again.
  struct Case {
    const char* Name;
    int Field;
    std::int64_t Value;
    What Read;
  } Cases[] = {
      {"negative count", F::ImageCount, -1, Table},
      {"huge count", F::ImageCount, INT32_MAX, Table},
      {"count reaching into the trailer", F::ImageCount, 4, Table},
      {"table before the file", F::DataOffset, Size + 16, Table},
      {"table past the end", F::DataOffset, -16, Table},
      {"table at the most negative offset", F::DataOffset, INT32_MIN, Table},
      {"texture past the end", F::TextureSize, 100000, Texture},
      {"texture before the file", F::TextureOffset, -Size, Texture},
      {"negative texture size", F::TextureSize, -5, Texture},
      {"sound into the trailer", F::SoundSize, 21, Sound},
      {"sound beyond the largest offset", F::TextureOffset, INT32_MAX, Sound},
  };
  for (const auto& C : Cases) {
    Bytes File = Good;
    PatchHeader(File, C.Field, std::int32_t(C.Value));
    const TPackageReader R(Write(File));
    TPackageHeader H;
    // The trailer must still read: its verdict rests on the magic, and the damaged ranges are only
    // refused when a piece is asked for.
    ASSERT_TRUE(R.ReadTrailer(H)) << C.Name;
    const auto Attempt = [&] {
      switch (C.Read) {
        case Table: R.ReadTable(H); break;
        case Texture: R.ExtractPiece(TextureRange(H, R.FileSize()), TextureStem, ".bmp"); break;
        case Sound: R.ExtractPiece(SoundRange(H, R.FileSize()), SoundStem, ".wav"); break;
        case Picture: break;
      }
    };
    try {
      Attempt();
      ADD_FAILURE() << C.Name << ": no failure";
    } catch (const EReadError& E) {
      EXPECT_STREQ(E.what(), "Stream read error") << C.Name;
    }
  }
  // Shows that a bad range is refused before the output file is created, so no empty or partial
  // file stays behind.
  EXPECT_TRUE(fs::is_empty(Dir / "tmp"));

  // Picture entries lying outside the package.
  struct Entry {
    // Handed straight to PictureRange without being written into a table. The third starts at 600
    // - 400 = 200 and ends at 210, which is inside the file but beyond the data limit of 206.
    std::int32_t Offset, Length;
  } Entries[] = {{-1, 10}, {0, -1}, {std::int32_t(Size) - 400, 10}, {10, INT32_MAX}, {INT32_MAX, 1}};
  const TPackageReader R(Write(Good));
  for (const auto& E : Entries) {
    TImageEntry Bad;
    Bad.Offset = E.Offset;
    Bad.Size = E.Length;
    EXPECT_THROW(R.ExtractPiece(PictureRange(Bad), PictureStem, ".bmp"), EReadError) << E.Offset << "+" << E.Length;
  }
  EXPECT_TRUE(fs::is_empty(Dir / "tmp"));
}

TEST_F(PackageFiles, FileErrorsCarryTheirMessages) {
  try {
    TPackageReader R((Dir / "missing.scr").string());
    ADD_FAILURE();
  } catch (const EFOpenError& E) {
    EXPECT_NE(std::string(E.what()).find("missing.scr"), std::string::npos);
  }
  TLayout L;
  L.Pictures = {{Bytes(5, 1), ".bmp"}};
  TPackageHeader H;
  const TPackageReader R(Write(L.Build(&H)));
  const auto Table = R.ReadTable(H);
  // The piece itself is valid and only the target's directory is missing, so the failure can only
  // come from creating the file.
  const std::string Target = (Dir / "no-such-dir" / "SSIMG.bmp").string();
  try {
    R.CopyPieceToFile(PictureRange(Table[0]), Target);
    ADD_FAILURE();
  } catch (const EFCreateError& E) {
    EXPECT_EQ(std::string(E.what()), "Cannot create file " + Target);
  }
}

namespace {

// The other settings stay at their defaults and add no items, so the result has just the fixed
// fields and the tail, 20 bytes in all.
Bytes ExtensionBytes(std::int32_t FadeMs, std::uint8_t Shuffle) {
  TPackageExtension E;
  E.FadeMs = FadeMs;
  E.Shuffle = Shuffle;
  return EncodeExtension(E);
}

// Appends one item: the tag in two bytes, the payload's length in four, both little-endian, then
// the payload. A payload of 2 bytes thus takes 8.
void PutItem(Bytes& B, std::uint16_t Tag, const Bytes& Payload) {
  B.push_back(std::uint8_t(Tag));
  B.push_back(std::uint8_t(Tag >> 8));
  // Makes room first, because Put32 only overwrites.
  B.resize(B.size() + 4);
  Put32(B, B.size() - 4, std::int32_t(Payload.size()));
  B.insert(B.end(), Payload.begin(), Payload.end());
}

Bytes TextBytes(std::string_view Text) { return Bytes(Text.begin(), Text.end()); }

// A record of fade 1000 ms, shuffled, with Items (raw bytes) behind its fixed fields.
Bytes RecordWithItems(const Bytes& Items) {
  Bytes B(ExtensionFixedSize, 0);
  Put32(B, 0, 1000);
  B[4] = 1;
  B.insert(B.end(), Items.begin(), Items.end());
  // The tail comes last so that a reader can start at the table and work backwards: eight bytes of
  // magic, before them the length of the whole record. The length counts the tail as well, so a
  // record without items says 20.
  B.resize(B.size() + ExtensionTailSize);
  Put32(B, B.size() - ExtensionTailSize, std::int32_t(B.size()));
  PutText(B, B.size() - 8, "VeltoExt");
  return B;
}

// What a reader that knows only the fixed fields takes from a record: its first ExtensionSize
// bytes and nothing behind them.
std::optional<TPackageExtension> FixedFieldsOnly(const Bytes& Record) {
  // Record must hold at least the fixed fields. The tail is left as zeros, so this also shows that
  // decoding needs neither the length nor the magic; those serve to find the record in a package.
  Bytes Fixed(Record.begin(), Record.begin() + ExtensionFixedSize);
  Fixed.resize(ExtensionSize, 0);
  return DecodeExtension(Fixed);
}

TPackageExtension Settings(std::int32_t FadeMs, std::uint8_t Shuffle) {
  TPackageExtension E;
  E.FadeMs = FadeMs;
  E.Shuffle = Shuffle;
  return E;
}

}  // namespace

TEST(PackageRecords, ExtensionFieldsSitAtTheirOffsets) {
  const Bytes B = ExtensionBytes(1750, 1);
  // Fade in bytes 0 to 3, shuffle in byte 4, three zero bytes, the length of 20 at 8 and the magic
  // from 12 to 19.
  Bytes Expected(ExtensionSize, 0);
  Put32(Expected, 0, 1750);
  Expected[4] = 1;
  Put32(Expected, 8, ExtensionSize);
  PutText(Expected, 12, "VeltoExt");
  EXPECT_EQ(B, Expected);
}

// The record sits before the table, where no offset of the trailer points: everything an old
// reader reads comes back exactly as from the same package without the record.
TEST_F(PackageFiles, ExtensionRecordIsInvisibleToTheOldPieces) {
  TLayout Old;
  Old.Pictures = {{Bytes(30, 1), ".bmp"}, {Bytes(40, 2), ".gif"}};
  Old.Texture = Bytes(20, 3);
  Old.TextureExt = ".bmp";
  Old.Sound = Bytes(10, 4);
  Old.SoundExt = ".wav";
  TLayout New = Old;
  // The old table starts at 100 + 30 + 40 = 170, the new one at 190 with the record in bytes 170
  // to 189. The pictures lie before the record and keep their offsets; everything behind it is
  // found from the end of the file.
  New.Extension = ExtensionBytes(2500, 1);

  // Both readers are in use until the end of the test, hence the two file names.
  const TPackageReader OldR(Write(Old.Build(), "old.scr")), NewR(Write(New.Build(), "new.scr"));
  TPackageHeader OldH, NewH;
  ASSERT_TRUE(OldR.ReadTrailer(OldH));
  ASSERT_TRUE(NewR.ReadTrailer(NewH));
  EXPECT_EQ(OldH, NewH);  // the same distances from the end, the same fields
  const auto OldTable = OldR.ReadTable(OldH), NewTable = NewR.ReadTable(NewH);
  ASSERT_EQ(NewTable.size(), OldTable.size());
  for (std::size_t I = 0; I < NewTable.size(); ++I)
    EXPECT_EQ(NewR.ReadPiece(PictureRange(NewTable[I])), Old.Pictures[I].first);
  EXPECT_EQ(NewR.ReadPiece(TextureRange(NewH, NewR.FileSize())), Old.Texture);
  EXPECT_EQ(NewR.ReadPiece(SoundRange(NewH, NewR.FileSize())), Old.Sound);

  // Here picture bytes lie directly before the table. They do not end in the magic, so they are
  // not taken for a record.
  EXPECT_FALSE(OldR.ReadExtension(OldH));
  const auto Record = NewR.FindExtension(NewH);
  ASSERT_TRUE(Record);
  EXPECT_EQ(Record->Offset, TableStart(NewH, NewR.FileSize()) - ExtensionSize);
  EXPECT_EQ(Record->Size, ExtensionSize);
  EXPECT_EQ(NewR.ReadExtension(NewH), Settings(2500, 1));
}

// Whatever lies before the table, a record that is not wholly right is no record, and the rest
// of the package reads as before.
TEST_F(PackageFiles, BadExtensionRecordsCountAsAbsent) {
  const Bytes Good = ExtensionBytes(1000, 1);
  // Takes the record by value and returns the changed copy, so Good stays intact for the other
  // rows.
  const auto With = [](Bytes B, std::size_t At, std::int32_t V) { return Put32(B, At, V), B; };
  Bytes WrongCase = Good;
  WrongCase[12] = 'v';
  // A longer record from a later writer keeps the fields at their offsets.
  Bytes Longer = Good;
  // Puts 16 unknown bytes between the fixed fields and the tail, which makes the record 36 bytes
  // long. Its length has to be rewritten at its new place, 12 bytes before the end. Read as items
  // these bytes make no sense, and the fixed fields must survive that.
  Longer.insert(Longer.begin() + 8, 16, 0xEE);
  Put32(Longer, Longer.size() - ExtensionTailSize, std::int32_t(Longer.size()));
  // Found and Present differ where the magic and length are right but a value is not: a fade of
  // -250 or 5001 ms lies outside 0 to 5000, so the record has a place in the file but no settings.
  struct Case {
    const char* Name;
    Bytes Record;
    std::int32_t DataOffsetShift;  // added to the trailer's DataOffset
    bool Found, Present;             // where the record lies; its settings
  } Cases[] = {
      {"good", Good, 0, true, true},
      {"longer, from a later writer", Longer, 0, true, true},
      {"absent", Bytes(), 0, false, false},
      {"length too short", With(Good, 8, ExtensionSize - 1), 0, false, false},
      {"length zero", With(Good, 8, 0), 0, false, false},
      {"negative length", With(Good, 8, -20), 0, false, false},
      {"length reaching before the file", With(Good, 8, 100000), 0, false, false},
      {"length of INT32_MAX", With(Good, 8, INT32_MAX), 0, false, false},
      {"magic in other case", WrongCase, 0, false, false},
      {"fade below 0", With(Good, 0, -250), 0, true, false},
      {"fade above 5 s", With(Good, 0, 5001), 0, true, false},
      {"table past the end", Good, -TrailerSize, false, false},
      {"table before the file", Good, 1 << 20, false, false},
  };
  for (const auto& C : Cases) {
    TLayout L;
    L.Pictures = {{Bytes(30, 9), ".bmp"}};
    L.Extension = C.Record;
    Bytes File = L.Build();
    TPackageHeader Built;
    const TPackageReader Plain(Write(File));
    ASSERT_TRUE(Plain.ReadTrailer(Built)) << C.Name;
    // The shift is added to the value read from the undamaged file. DataOffset counts from the
    // end, so a negative shift moves the table towards the end and a positive one towards, and
    // past, the beginning.
    PatchHeader(File, HeaderField::DataOffset, Built.DataOffset + C.DataOffsetShift);
    const TPackageReader R(Write(File));
    TPackageHeader H;
    ASSERT_TRUE(R.ReadTrailer(H)) << C.Name;
    EXPECT_EQ(R.FindExtension(H).has_value(), C.Found) << C.Name;
    const auto E = R.ReadExtension(H);
    EXPECT_EQ(E.has_value(), C.Present) << C.Name;
    if (E) {
      EXPECT_EQ(*E, Settings(1000, 1)) << C.Name;
    }
    // With DataOffset shifted the table itself is out of place, so reading it would fail for a
    // reason that has nothing to do with the record.
    if (C.DataOffsetShift == 0) {
      EXPECT_EQ(R.ReadTable(H).size(), 1u) << C.Name;
    }
  }
}

// The extension comes out of the package and becomes part of a file name. Separators, colons and
// further dots are refused so that the name cannot lead out of the temporary directory.
// TempFileName has to make the same check itself and throw, not rely on its caller.
TEST(TempFiles, OnlyADotAndLettersAndDigitsMakeATemporaryName) {
  for (const char* Good : {".jpg", ".jpeg", ".MP3", ".a1"}) EXPECT_TRUE(IsPlainExtension(Good)) << Good;
  for (const char* Bad : {"", ".", "jpg", "\\..\\x", "/../x", "..bmp", ".b.p", ".c:x", ".bm ", ".bm\xe9"}) {
    EXPECT_FALSE(IsPlainExtension(Bad)) << Bad;
    EXPECT_THROW(TempFileName(PictureStem, Bad), EReadError) << Bad;
  }
}

// Every item comes back as written, in any script; a record from a reader that knows only the
// fixed fields still gives those, with its items at their defaults.
TEST(PackageRecords, ExtensionItemsRoundTrip) {
  std::vector<TPackageExtension> Cases;
  Cases.push_back(Settings(0, 0));
  Cases.push_back(Settings(1250, 1));
  // The literal is split after \x9F because a hex escape takes in as many hex digits as follow,
  // and the e of the next word is one.
  Cases.back().Title = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln";
  Cases.push_back(Settings(5000, 0));
  Cases.back().Title = "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xD0\xBE\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA\xD0\xB0";
  Cases.back().Description = "\xCE\x94\xCE\xB9\xCE\xB1\xCE\xBA\xCE\xBF\xCF\x80\xCE\xAD\xCF\x82 \xE5\x86\x99\xE7\x9C\x9F";
  Cases.back().Website = "https://example.org/\xE5\x86\x99";
  // An empty name must keep its place in the list, since the names belong to pictures by position.
  Cases.back().PictureNames = {"text_\xC3\xB6.jpg", "\xF0\x9F\x8F\x96.png", "", "a.gif"};
  Cases.back().Notice = false;
  Cases.push_back(Settings(250, 0));
  Cases.back().Notice = false;
  Cases.push_back(Settings(250, 0));
  Cases.back().Title = std::string(64, 'x');  // the longest title
  Cases.back().Description = std::string(200, 'y');
  // Two bytes each, so the description has 400 characters in 600 bytes; the text must not be cut
  // or refused by its byte count.
  for (std::size_t I = 0; I < 200; ++I) Cases.back().Description += "\xC3\xA9";  // 400 characters
  Cases.push_back(Settings(500, 1));
  Cases.back().Motion = TMotion::Lively;
  Cases.back().Transition = TTransition::Random;
  Cases.back().TransitionSide = TSide::Bottom;
  Cases.back().Captions = TCaptionSource::Text;
  Cases.back().CaptionPlace = TCaptionPlace::Top;
  Cases.back().CaptionTexts = {"", "\xE6\x9D\xB1\xE4\xBA\xAC \xD8\xA7\xD9\x84\xD9\x82\xD8\xA7\xD9\x87\xD8\xB1\xD8\xA9", ""};
  Cases.push_back(Settings(0, 0));
  Cases.back().TransitionSide = TSide::Left;  // one value alone away from its default
  Cases.push_back(Settings(1000, 0));
  // 0 stands for a picture that was not made anew; it is kept so that the other sizes stay at
  // their pictures' positions.
  Cases.back().OriginalSizes = {0, 11534336, 0, 0x7FFFFFFF};  // two of four pictures made anew
  Cases.push_back(Settings(0, 0));
  // 65535 is the largest value that two bytes hold, and 8 the highest orientation accepted.
  Cases.back().PictureFacts = {{4000, 3000, 1}, {}, {65535, 1, 8}};  // one picture not known
  for (const TPackageExtension& E : Cases) {
    const Bytes B = EncodeExtension(E);
    EXPECT_EQ(DecodeExtension(B), E) << E.Title;
    const auto Fixed = FixedFieldsOnly(B);
    ASSERT_TRUE(Fixed) << E.Title;
    EXPECT_EQ(*Fixed, Settings(E.FadeMs, E.Shuffle)) << E.Title;
    // Items are written only where they differ from their defaults: without them the record is
    // the one of the fixed fields alone.
    const bool Defaults = E.Title.empty() && E.Description.empty() && E.Website.empty() &&
                          E.PictureNames.empty() && E.Notice && E.Motion == TMotion::Off &&
                          E.Transition == TTransition::Fade && E.TransitionSide == TSide::Right &&
                          E.Captions == TCaptionSource::None && E.CaptionPlace == TCaptionPlace::BottomCentre &&
                          E.CaptionTexts.empty() && E.OriginalSizes.empty() && E.PictureFacts.empty();
    EXPECT_EQ(B.size() == std::size_t(ExtensionSize), Defaults) << E.Title;
  }
}

// Item areas that are not wholly right lose their items, never the fixed fields; items that
// are right but unusable are absent one by one.
TEST(PackageRecords, DamagedExtensionItems) {
  Bytes Title, Website, Unknown, Names, BadNames, NoNotice, ShortFlags, OtherFlags;
  PutItem(Title, ExtensionTag::Title, TextBytes("\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"));
  PutItem(Website, ExtensionTag::Website, TextBytes("https://example.org/"));
  PutItem(Unknown, 0x7777, TextBytes("from a later writer"));
  // Each name is a two-byte length and its text: 3 and "a.b", 2 and "cd". In BadNames the second
  // length claims 9 bytes where one is left, which loses the whole list but not the title item
  // behind it.
  PutItem(Names, ExtensionTag::PictureNames, Bytes{3, 0, 'a', '.', 'b', 2, 0, 'c', 'd'});
  PutItem(BadNames, ExtensionTag::PictureNames, Bytes{3, 0, 'a', '.', 'b', 9, 0, 'c'});
  // Bit 0 of the first byte turns the notice off. ShortFlags sets it too but has two bytes instead
  // of four and is ignored. OtherFlags has that bit clear and many others set, plus a fifth byte,
  // and leaves the notice on.
  PutItem(NoNotice, ExtensionTag::Flags, Bytes{1, 0, 0, 0});
  PutItem(ShortFlags, ExtensionTag::Flags, Bytes{1, 0});
  PutItem(OtherFlags, ExtensionTag::Flags, Bytes{0xFE, 0xFF, 0xFF, 0xFF, 1});
  const auto Cat = [](std::initializer_list<Bytes> Parts) {
    Bytes B;
    for (const Bytes& P : Parts) B.insert(B.end(), P.begin(), P.end());
    return B;
  };
  // Shortens the bytes but not the length in the item's header, so the item claims one byte more
  // than there is before the tail.
  const auto Cut = [](Bytes B, std::size_t N) { return B.resize(B.size() - N), B; };
  const auto WithTitle = [](std::string_view Text) {
    Bytes B;
    PutItem(B, ExtensionTag::Title, TextBytes(Text));
    return B;
  };
  const std::string Greek = "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1";
  std::string Title64(64, 'x');
  // Two kinds of damage are told apart. A bad payload costs only its own item, as with the title
  // that is not UTF-8 beside a good website. A broken item header or length costs all items, even
  // good ones before it, as in the last three rows.
  struct TCase {
    const char* Name;
    Bytes Items;
    std::string Title, Website;
    std::vector<std::string> PictureNames;
    bool Notice;
  } Cases[] = {
      {"no items", {}, "", "", {}, true},
      {"title and website", Cat({Title, Website}), Greek, "https://example.org/", {}, true},
      {"unknown tag skipped", Cat({Unknown, Title, Unknown}), Greek, "", {}, true},
      {"picture names", Names, "", "", {"a.b", "cd"}, true},
      {"picture names cut inside", Cat({BadNames, Title}), Greek, "", {}, true},
      {"notice off", NoNotice, "", "", {}, false},
      {"flags too short", ShortFlags, "", "", {}, true},
      {"other flag bits", OtherFlags, "", "", {}, true},
      {"first of two titles", Cat({Title, WithTitle("second")}), Greek, "", {}, true},
      {"title not UTF-8", Cat({WithTitle("a\xC3"), Website}), "", "https://example.org/", {}, true},
      {"title with NUL", WithTitle(std::string_view("a\0b", 3)), "", "", {}, true},
      {"title of 64 characters", WithTitle(Title64), Title64, "", {}, true},
      {"title of 65 characters", WithTitle(Title64 + "\xC3\xA9"), "", "", {}, true},
      {"item past the tail", Cat({Website, Cut(Title, 1)}), "", "", {}, true},
      {"item header cut off", Cat({Title, Bytes{1, 0, 5}}), "", "", {}, true},
      {"negative payload length", Cat({Title, Bytes{1, 0, 0xFF, 0xFF, 0xFF, 0xFF}}), "", "", {}, true},
  };
  for (const TCase& C : Cases) {
    const auto E = DecodeExtension(RecordWithItems(C.Items));
    ASSERT_TRUE(E) << C.Name;
    EXPECT_EQ(E->FadeMs, 1000) << C.Name;
    EXPECT_EQ(E->Shuffle, 1) << C.Name;
    EXPECT_EQ(E->Title, C.Title) << C.Name;
    EXPECT_EQ(E->Website, C.Website) << C.Name;
    EXPECT_EQ(E->PictureNames, C.PictureNames) << C.Name;
    EXPECT_EQ(E->Notice, C.Notice) << C.Name;
  }
}

// The show's items: all five values or none of them, and the captions as a list that may hold
// empty texts.
TEST(PackageRecords, ShowExtensionItems) {
  const auto Item = [](std::uint16_t Tag, Bytes Payload) {
    Bytes B;
    PutItem(B, Tag, Payload);
    return B;
  };
  // The payload has one byte per value, with motion first, transition second and the caption's
  // place fifth: 1, 4, 2, 2, 1 gives Gentle, Zoom and BottomLeft. The transition value 6 is out of
  // range and takes the valid motion of 1 down with it. Bytes after the fifth are ignored.
  struct TCase {
    const char* Name;
    Bytes Items;
    TMotion Motion;
    TTransition Transition;
    TCaptionPlace Place;
    std::vector<std::string> Captions;
  } Cases[] = {
      {"absent", {}, TMotion::Off, TTransition::Fade, TCaptionPlace::BottomCentre, {}},
      {"all five", Item(ExtensionTag::Show, {1, 4, 2, 2, 1}), TMotion::Gentle, TTransition::Zoom,
       TCaptionPlace::BottomLeft, {}},
      {"longer payload from a later writer", Item(ExtensionTag::Show, {2, 1, 0, 0, 3, 9, 9}), TMotion::Lively,
       TTransition::Push, TCaptionPlace::Top, {}},
      {"one value out of range", Item(ExtensionTag::Show, {1, 6, 0, 0, 0}), TMotion::Off, TTransition::Fade,
       TCaptionPlace::BottomCentre, {}},
      {"payload too short", Item(ExtensionTag::Show, {1, 1, 0, 0}), TMotion::Off, TTransition::Fade,
       TCaptionPlace::BottomCentre, {}},
      {"captions with an empty one", Item(ExtensionTag::Captions, {0, 0, 2, 0, 'h', 'i'}), TMotion::Off,
       TTransition::Fade, TCaptionPlace::BottomCentre, {"", "hi"}},
      {"captions cut inside", Item(ExtensionTag::Captions, {0, 0, 5, 0, 'h', 'i'}), TMotion::Off, TTransition::Fade,
       TCaptionPlace::BottomCentre, {}},
      {"caption not UTF-8", Item(ExtensionTag::Captions, {1, 0, 0xC3}), TMotion::Off, TTransition::Fade,
       TCaptionPlace::BottomCentre, {}},
  };
  for (const TCase& C : Cases) {
    const auto E = DecodeExtension(RecordWithItems(C.Items));
    ASSERT_TRUE(E) << C.Name;
    EXPECT_EQ(E->FadeMs, 1000) << C.Name;
    EXPECT_EQ(E->Motion, C.Motion) << C.Name;
    EXPECT_EQ(E->Transition, C.Transition) << C.Name;
    EXPECT_EQ(E->CaptionPlace, C.Place) << C.Name;
    EXPECT_EQ(E->CaptionTexts, C.Captions) << C.Name;
  }
  // The sizes pictures were made from: four bytes each, or none at all.
  const struct {
    const char* Name;
    Bytes Payload;
    std::vector<std::uint32_t> Sizes;
  } SizeCases[] = {
      {"sizes", {0, 0, 0, 0, 0x00, 0x00, 0xB0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 0xB00000, 0xFFFFFFFF}},
      {"sizes cut inside", {0, 0, 0, 0, 1, 0}, {}},
  };
  for (const auto& C : SizeCases)
    EXPECT_EQ(DecodeExtension(RecordWithItems(Item(ExtensionTag::OriginalSizes, C.Payload)))->OriginalSizes, C.Sizes)
        << C.Name;
  // What the build kept of each picture's header: five bytes each, every orientation one that
  // exists, or none at all.
  const struct {
    const char* Name;
    Bytes Payload;
    std::vector<TPictureFacts> Facts;
  } FactCases[] = {
      {"two pictures", {0xA0, 0x0F, 0xB8, 0x0B, 6, 0, 0, 0, 0, 0}, {{4000, 3000, 6}, {}}},
      {"facts cut inside", {0xA0, 0x0F, 0xB8, 0x0B, 6, 1}, {}},
      {"an orientation that does not exist", {1, 0, 1, 0, 1, 1, 0, 1, 0, 9}, {}},
  };
  for (const auto& C : FactCases)
    EXPECT_EQ(DecodeExtension(RecordWithItems(Item(ExtensionTag::PictureFacts, C.Payload)))->PictureFacts, C.Facts)
        << C.Name;
  // Nothing known of any picture: no item.
  TPackageExtension NoneKnown = Settings(1000, 0);
  // A picture with a height of 0 counts as not known, even though its width and orientation are
  // set.
  NoneKnown.PictureFacts = {{}, {12, 0, 1}};
  EXPECT_EQ(EncodeExtension(NoneKnown), EncodeExtension(Settings(1000, 0)));
  // No picture made anew: no item, so the record stays as it was.
  TPackageExtension NoneMade = Settings(1000, 0);
  NoneMade.OriginalSizes = {0, 0};
  EXPECT_EQ(EncodeExtension(NoneMade), EncodeExtension(Settings(1000, 0)));
  // A caption over its limit loses the list.
  Bytes Long{0x91, 0x01};  // 401 characters
  Long.resize(Long.size() + 401, 'x');
  EXPECT_TRUE(DecodeExtension(RecordWithItems(Item(ExtensionTag::Captions, Long)))->CaptionTexts.empty());
}

// The reader finds a record with items where the builder puts it and reads all of it; a record
// longer than the reader holds keeps its fixed fields.
TEST_F(PackageFiles, ExtensionItemsAreReadFromThePackage) {
  TPackageExtension E = Settings(750, 1);
  E.Title = "\xE5\x86\x99\xE7\x9C\x9F\xE9\xA4\xA8";
  E.PictureNames = {"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.bmp"};
  TLayout L;
  L.Pictures = {{Bytes(30, 1), ".bmp"}};
  L.Extension = EncodeExtension(E);
  const TPackageReader R(Write(L.Build()));
  TPackageHeader H;
  ASSERT_TRUE(R.ReadTrailer(H));
  const auto Record = R.FindExtension(H);
  ASSERT_TRUE(Record);
  EXPECT_EQ(Record->Size, std::int64_t(L.Extension.size()));
  EXPECT_EQ(R.ReadExtension(H), E);
  EXPECT_EQ(R.ReadTable(H).size(), 1u);

  // Sized so that fixed fields, filler and tail together come to MaxExtensionLength + 1, the
  // shortest record that is too long.
  Bytes Huge(std::size_t(MaxExtensionLength) + 1 - ExtensionFixedSize - ExtensionTailSize, 0xEE);
  L.Extension = RecordWithItems(Huge);
  // The overlong record is still found and not treated as absent: fade and shuffle come back, the
  // items stay at their defaults.
  const TPackageReader Big(Write(L.Build(), "big.scr"));
  ASSERT_TRUE(Big.ReadTrailer(H));
  EXPECT_EQ(Big.ReadExtension(H), Settings(1000, 1));
}

// A picture name longer than its length field is cut before a whole character, so that the
// list still reads.
TEST(PackageRecords, OverlongPictureNamesAreCutBetweenCharacters) {
  TPackageExtension E;
  // The length field has two bytes, so a name holds at most 65535. The first has 65536 one-byte
  // characters and loses the last. The second has 65534 and then characters of three bytes; a cut
  // at 65535 would split one, so it goes back to 65534. The short third name shows that the
  // lengths still match the texts before it.
  E.PictureNames = {"a" + std::string(0xFFFF, 'x'), std::string(0xFFFE, 'y') + "\xE5\x86\x99", "z"};
  const auto Back = DecodeExtension(EncodeExtension(E));
  ASSERT_TRUE(Back);
  ASSERT_EQ(Back->PictureNames.size(), 3u);
  EXPECT_EQ(Back->PictureNames[0], E.PictureNames[0].substr(0, 0xFFFF));
  EXPECT_EQ(Back->PictureNames[1], std::string(0xFFFE, 'y'));
  EXPECT_EQ(Back->PictureNames[2], "z");
}

// The texts the windows show come from the record where it has them, else from the header.
TEST(PackageRecords, TextsPreferTheRecordOverTheHeader) {
  TPackageHeader H;
  // The header's text is in ANSI, where \xF6 is one byte, while the functions below return UTF-8,
  // where the same letter is C3 B6.
  SetFieldText(H.Title, "K\xF6ln ?");
  SetFieldText(H.Description, "About");
  SetFieldText(H.Website, "http://a.example/");
  // Its texts are empty, which counts as not having them, so all three come from the header at
  // first.
  TPackageExtension E;
  EXPECT_EQ(PackageTitle(H, E), "K\xC3\xB6ln ?");
  EXPECT_EQ(PackageDescription(H, E), "About");
  EXPECT_EQ(PackageWebsite(H, E), "http://a.example/");
  E.Title = "K\xC3\xB6ln \xF0\x9F\x8F\x96";
  E.Website = "http://b.example/";
  EXPECT_EQ(PackageTitle(H, E), E.Title);
  // The choice is made for each text on its own: the record now has a title and a website, but the
  // description still comes from the header.
  EXPECT_EQ(PackageDescription(H, E), "About");
  EXPECT_EQ(PackageWebsite(H, E), E.Website);
}
