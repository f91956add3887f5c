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

// Writes V little-endian, lowest byte first: -1000 is 0xFFFFFC18 and goes in as 18 FC FF FF. The
// cast to unsigned makes the shifts work on the bit pattern whatever the sign. Nothing is
// bounds-checked, so B must already hold At + 4 bytes.
void Put32(Bytes& B, std::size_t At, std::int32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = std::uint8_t(std::uint32_t(V) >> (8 * I));
}

// Copies the characters alone, without a closing NUL. A text shorter than its field ends properly
// only because callers start from a zeroed buffer.
void PutText(Bytes& B, std::size_t At, std::string_view Text) {
  std::memcpy(B.data() + At, Text.data(), Text.size());
}

// A scratch directory that is also the temporary directory of the code under test.
class PackageFiles : public ::testing::Test {
 protected:
  // Each call with the same name overwrites the earlier file, so packages that are read side by
  // side need names of their own. The stream is a temporary and closes at the end of its
  // statement, so the content is complete on disk before a reader opens the path.
  std::string Write(const Bytes& Content, const std::string& Name = "saver.scr") {
    const fs::path P = Dir / Name;
    std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Content.data()), std::streamsize(Content.size()));
    return P.string();
  }
  static Bytes Read(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  }
  TScratchDir Scratch{"pkgtest"};
  // Initialised from Scratch, so it must stay declared after it: members are initialised in order
  // of declaration.
  const fs::path Dir = Scratch.Path();
};

// A package laid out as the builder lays it out: code, pictures, table, texture, sound, trailer.
struct TLayout {
  // With these 100 bytes in front, the first picture lies at file offset 100, which keeps offsets
  // counted from the file's start apart from those counted from its end or from the table.
  Bytes Code = Bytes(100, 0xCC);
  std::vector<std::pair<Bytes, std::string>> Pictures;
  Bytes Texture, Sound;
  std::string TextureExt, SoundExt;
  Bytes Extension;  // placed between the pictures and the table, as the builder places it

  // Builds the file front to back and notes each position as it is reached. Picture offsets count
  // from the start of the file, the table's place counts back from the end of the file, and
  // texture and sound are placed from the table's start. The header goes in last because it needs
  // the sizes of everything before it. HeaderOut, when given, receives the header as encoded.
  Bytes Build(TPackageHeader* HeaderOut = nullptr) const {
    Bytes File = Code;
    std::vector<TImageEntry> Table;
    for (const auto& [Data, Ext] : Pictures) {
      TImageEntry E;
      E.Offset = std::int32_t(File.size());
      E.Size = std::int32_t(Data.size());
      SetFieldText(E.Ext, Ext);
      Table.push_back(E);
      File.insert(File.end(), Data.begin(), Data.end());
    }
    File.insert(File.end(), Extension.begin(), Extension.end());
    // The table's start, taken after the extension record, so that the record's length does not
    // enter into DataOffset.
    const std::size_t T = File.size();
    for (const auto& E : Table) {
      std::uint8_t Raw[ImageEntrySize];
      EncodeImageEntry(E, Raw);
      File.insert(File.end(), Raw, Raw + ImageEntrySize);
    }
    File.insert(File.end(), Texture.begin(), Texture.end());
    File.insert(File.end(), Sound.begin(), Sound.end());
    TPackageHeader H;
    H.ImageCount = std::int32_t(Table.size());
    H.Seconds = 5;
    // Counted from the table's start, so it equals the table's length. It is set even when there
    // is no texture, since the sound is found from it too.
    H.TextureOffset = std::int32_t(Table.size() * ImageEntrySize);
    H.TextureSize = std::int32_t(Texture.size());
    H.SoundSize = std::int32_t(Sound.size());
    SetFieldText(H.Title, "Test");
    SetFieldText(H.TextureExt, TextureExt);
    SetFieldText(H.SoundExt, SoundExt);
    // Distance from the end of the finished file back to the table. The trailer is not appended
    // yet, so its size is added here. For one entry, a 20-byte texture and a 20-byte sound it is
    // ImageEntrySize + 40 + TrailerSize.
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
  Put32(File, File.size() - TrailerSize + std::size_t(Field), Value);
}

}  // namespace

// Gives every number a value of its own, so that two swapped fields show up, then decodes and
// encodes again to check both directions against one set of offsets.
TEST(PackageRecords, HeaderFieldsSitAtTheirOffsets) {
  Bytes Raw(HeaderSize, 0);
  Put32(Raw, 0, -1000);
  Put32(Raw, 4, 3);
  Put32(Raw, 8, 7);
  Put32(Raw, 12, 48);
  Put32(Raw, 16, 1234);
  Put32(Raw, 20, 5678);
  Put32(Raw, 24, 0x00112233);
  // The top bit is set, so the value is negative as an int32. The check below compares it as
  // unsigned to show that all 32 bits survive.
  Put32(Raw, 28, std::int32_t(0x8000000F));
  Raw[32] = 1;
  Raw[33] = 2;
  Raw[34] = 0;
  // Fills bytes 35 to 66 completely. With no NUL in the field, decoding has to stop at its width
  // and not run on into the description at 67.
  PutText(Raw, 35, std::string(32, 'T'));
  PutText(Raw, 67, "About it");
  PutText(Raw, 269, "http://example.com/");
  // The sound's extension comes before the texture's. Five characters fill the field up to 375,
  // again without a NUL.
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

  // Starts from 0xAA so that a byte the encoder leaves unwritten differs from the expected record.
  Bytes Again(HeaderSize, 0xAA);
  EncodeHeader(H, std::span<std::uint8_t, HeaderSize>(Again.data(), HeaderSize));
  // The encoder writes the padding as zeros, whatever the decoded record had there, so the
  // expected bytes are changed to match before comparing.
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
  // The filler shows that the encoder sets every byte of the entry, including those after the five
  // of the extension, which must be zero.
  Bytes Again(ImageEntrySize, 0xAA);
  EncodeImageEntry(E, std::span<std::uint8_t, ImageEntrySize>(Again.data(), ImageEntrySize));
  EXPECT_EQ(Again, Raw);
}

TEST(PackageRecords, FieldText) {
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
    // Guards the table itself: the raw texts have embedded NULs and are pieced together from
    // counted parts, and FieldText is told to read 32 bytes from each.
    ASSERT_EQ(C.Raw.size(), 32u);
    EXPECT_EQ(FieldText(C.Raw.data(), 32), C.Text);
  }
}

TEST(PackageRecords, MagicIsExactAndCaseSensitive) {
  const auto Test = [](std::string_view S) {
    // The span takes MagicSize bytes whatever the text's length, so each sample must have exactly
    // ten characters.
    return IsMagic(std::span<const std::uint8_t, MagicSize>(reinterpret_cast<const std::uint8_t*>(S.data()), MagicSize));
  };
  EXPECT_TRUE(Test("Veltoramix"));
  EXPECT_FALSE(Test("veltoramix"));
  EXPECT_FALSE(Test("VELTORAMIX"));
  EXPECT_FALSE(Test("Veltoramiy"));
}

// The limit is the file size less the trailer: 10000 - 394 = 9606. An empty range may start at
// 9606 itself, but 9000 + 700 = 9700 goes past it. With INT64_MAX on either side, adding offset
// and length would overflow, so the check has to manage without that sum.
TEST(PackageRecords, RangesAreCheckedWithoutOverflow) {
  const std::int64_t Size = 10000;  // package data may use bytes 0 .. 9605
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
  // A file too short for a trailer has no room for package data, so even the empty range at 0 is
  // refused.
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
  for (const auto& C : Cases) {
    TPackageHeader H;
    // A file that holds no package is an ordinary answer of false, not an exception, even when it
    // is empty or shorter than the trailer.
    EXPECT_EQ(TPackageReader(Write(C.File)).ReadTrailer(H), C.Valid) << C.Name;
  }
}

TEST_F(PackageFiles, TableAndPiecesComeBackByteForByte) {
  TLayout L;
  // The three cover an extension that fills its field, a larger piece and a picture of size 0,
  // whose range is valid though it holds nothing.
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
  // The header read back from the file must equal the one the layout encoded, so the ranges
  // computed from it below rest on checked values.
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
  // Build fills H before the reader opens the file, so the header is used here without a call of
  // ReadTrailer.
  const TPackageReader R(Write(L.Build(&H)));
  ASSERT_EQ(H.TextureSize, 0);
  EXPECT_EQ(SoundRange(H, R.FileSize()).Offset, TableStart(H, R.FileSize()) + H.TextureOffset);
  EXPECT_EQ(R.ReadPiece(SoundRange(H, R.FileSize())), L.Sound);
}

// A count of 0 is valid and gives an empty table, whereas a count of -1 is a read error in the
// damaged layouts below.
TEST_F(PackageFiles, EmptyTable) {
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
  // Patching a header keeps the file's length, so this size holds for every damaged copy and the
  // cases can be worked out from it.
  const std::int64_t Size = std::int64_t(Good.size());
  namespace F = HeaderField;
  enum What { Table, Texture, Sound, Picture };
  // Each case changes one header field and names the piece whose reading must then fail.
  // DataOffset counts back from the end, so Size + 16 puts the table 16 bytes before the file and
  // -16 puts it 16 bytes past the end. A count of 4 needs three more entries than the 40 bytes of
  // texture and sound can hold. The sound ends right at the trailer, so 21 bytes instead of 20
  // reach one byte into it. INT32_MAX as TextureOffset takes the sound's start beyond 32 bits.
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
    // A fresh copy for each case, so that damage does not add up.
    Bytes File = Good;
    PatchHeader(File, C.Field, std::int32_t(C.Value));
    const TPackageReader R(Write(File));
    TPackageHeader H;
    // ReadTrailer still succeeds, because it does not judge the ranges in the header. They are
    // checked when a piece is read.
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
  // Looked at once after all cases: a file left by any of them fails here. It holds only if the
  // range is checked before the output file is created.
  EXPECT_TRUE(fs::is_empty(Dir / "tmp"));

  // Picture entries lying outside the package.
  struct Entry {
    // Offset and length as a table entry would hold them. Package data ends 394 bytes before the
    // end of the file, so the entry at Size - 400 has 6 bytes left and its 10 run 4 into the
    // trailer.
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
    // The constructor itself opens the file, so a missing one fails here and not at the first
    // read.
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
  // The piece's range is valid and only the target's directory is missing, so the failure can come
  // from creating the file alone.
  const std::string Target = (Dir / "no-such-dir" / "SSIMG.bmp").string();
  try {
    R.CopyPieceToFile(PictureRange(Table[0]), Target);
    ADD_FAILURE();
  } catch (const EFCreateError& E) {
    EXPECT_EQ(std::string(E.what()), "Cannot create file " + Target);
  }
}

namespace {

// Encodes a record without judging its values; the damaged variants below are made by patching
// these bytes.
Bytes ExtensionBytes(std::int32_t FadeMs, std::uint8_t Shuffle) {
  TPackageExtension E;
  E.FadeMs = FadeMs;
  E.Shuffle = Shuffle;
  Bytes B(ExtensionSize);
  EncodeExtension(E, std::span<std::uint8_t, ExtensionSize>(B.data(), ExtensionSize));
  return B;
}

}  // namespace

// The settings come first, bytes 5 to 7 stay zero, and the record's own length and magic close it.
// With these at the end, a reader can start from the table, step back over the magic and learn
// from the length where the record begins. 1750 is stored as D6 06 00 00.
TEST(PackageRecords, ExtensionFieldsSitAtTheirOffsets) {
  const Bytes B = ExtensionBytes(1750, 1);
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
  New.Extension = ExtensionBytes(2500, 1);

  // Both files are read side by side, so they need different names.
  const TPackageReader OldR(Write(Old.Build(), "old.scr")), NewR(Write(New.Build(), "new.scr"));
  TPackageHeader OldH, NewH;
  ASSERT_TRUE(OldR.ReadTrailer(OldH));
  ASSERT_TRUE(NewR.ReadTrailer(NewH));
  EXPECT_EQ(OldH, NewH);  // the same distances from the end, the same fields
  const auto OldTable = OldR.ReadTable(OldH), NewTable = NewR.ReadTable(NewH);
  ASSERT_EQ(NewTable.size(), OldTable.size());
  // The pictures lie before the record and their offsets count from the start of the file, so the
  // record does not move them.
  for (std::size_t I = 0; I < NewTable.size(); ++I)
    EXPECT_EQ(NewR.ReadPiece(PictureRange(NewTable[I])), Old.Pictures[I].first);
  EXPECT_EQ(NewR.ReadPiece(TextureRange(NewH, NewR.FileSize())), Old.Texture);
  EXPECT_EQ(NewR.ReadPiece(SoundRange(NewH, NewR.FileSize())), Old.Sound);

  EXPECT_FALSE(OldR.ReadExtension(OldH));
  const auto Record = NewR.FindExtension(NewH);
  ASSERT_TRUE(Record);
  // The record ends exactly where the table starts; a gap between the two would hide it.
  EXPECT_EQ(Record->Offset, TableStart(NewH, NewR.FileSize()) - ExtensionSize);
  EXPECT_EQ(Record->Size, ExtensionSize);
  EXPECT_EQ(NewR.ReadExtension(NewH), (TPackageExtension{2500, 1}));
}

// Whatever lies before the table, a record that is not wholly right is no record, and the rest
// of the package reads as before.
TEST_F(PackageFiles, BadExtensionRecordsCountAsAbsent) {
  const Bytes Good = ExtensionBytes(1000, 1);
  // Takes B by value, so Good stays as it is and each case receives its own patched copy.
  const auto With = [](Bytes B, std::size_t At, std::int32_t V) { return Put32(B, At, V), B; };
  Bytes WrongCase = Good;
  WrongCase[12] = 'v';
  // A longer record from a later writer keeps the fields at their offsets.
  Bytes Longer = Good;
  // Puts 16 unknown bytes between the settings and the closing length and magic, so the settings
  // keep their offsets from the front and the tail its distance from the end.
  Longer.insert(Longer.begin() + 8, 16, 0xEE);
  // The stored length must cover the inserted bytes, or the record's start would be sought 16
  // bytes too late.
  Put32(Longer, Longer.size() - ExtensionTailSize, std::int32_t(Longer.size()));
  struct Case {
    const char* Name;
    Bytes Record;
    // A larger DataOffset moves the table towards the front. Taking off TrailerSize leaves just
    // one entry's length, so the table would start inside the trailer; adding 1 << 20 puts it
    // before the file.
    std::int32_t DataOffsetShift;  // added to the trailer's DataOffset
    // The two differ for a fade of -250 or 5001 ms: the record is well formed and is found, but
    // its settings are refused as a whole, the valid shuffle included.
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
    // Reads the undamaged package first, since the shift is applied to the DataOffset that Build
    // worked out.
    const TPackageReader Plain(Write(File));
    ASSERT_TRUE(Plain.ReadTrailer(Built)) << C.Name;
    PatchHeader(File, HeaderField::DataOffset, Built.DataOffset + C.DataOffsetShift);
    const TPackageReader R(Write(File));
    TPackageHeader H;
    ASSERT_TRUE(R.ReadTrailer(H)) << C.Name;
    EXPECT_EQ(R.FindExtension(H).has_value(), C.Found) << C.Name;
    const auto E = R.ReadExtension(H);
    EXPECT_EQ(E.has_value(), C.Present) << C.Name;
    if (E) {
      EXPECT_EQ(*E, (TPackageExtension{1000, 1})) << C.Name;
    }
    // Where the table was not moved, a bad record must not keep the pictures from being read. With
    // a shifted DataOffset the table itself is out of place, so it is not read.
    if (C.DataOffsetShift == 0) {
      EXPECT_EQ(R.ReadTable(H).size(), 1u) << C.Name;
    }
  }
}

TEST(TempFiles, OnlyADotAndLettersAndDigitsMakeATemporaryName) {
  for (const char* Good : {".jpg", ".jpeg", ".MP3", ".a1"}) EXPECT_TRUE(IsPlainExtension(Good)) << Good;
  // The extension becomes part of a file name, so separators, a colon, a second dot and a space
  // are refused, as is a bare dot. Letters means ASCII letters: the byte E9 does not count.
  for (const char* Bad : {"", ".", "jpg", "\\..\\x", "/../x", "..bmp", ".b.p", ".c:x", ".bm ", ".bm\xe9"}) {
    EXPECT_FALSE(IsPlainExtension(Bad)) << Bad;
    // A bad extension raises the same exception as a damaged range, so callers can treat both as a
    // package that cannot be read.
    EXPECT_THROW(TempFileName(PictureStem, Bad), EReadError) << Bad;
  }
}
