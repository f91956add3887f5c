// BMP and ICO decoding on byte-built files: the paths BMP Suite's good files do not take
// (run-length deltas and early ends, short colour tables, icon masks and alpha) and the faults.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "TestImages.h"
#include "graphics/BmpDecoder.h"
#include "graphics/Compositor.h"
#include "graphics/Icon.h"
#include "graphics/Metafile.h"
#include "rtl/SysUtils.h"
#include "tests/support/Bytes.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// The defaults describe a 1x1 uncompressed 24-bit image, so a test sets only the fields it is
// about. Pixels must already hold whole file rows, padded to 4 bytes, because Dib and Bmp append
// them as they are.
struct TDib {
  std::int32_t Width = 1, Height = 1;
  unsigned BitCount = 24;
  std::uint32_t Compression = 0, ColorsUsed = 0;
  std::vector<std::uint32_t> Palette;  // 0x00RRGGBB
  std::vector<std::uint32_t> Masks;    // written after the 40-byte header
  TBytes Pixels;
};

// The info header, masks, colour table and pixels.
TBytes Dib(const TDib& D) {
  TBytes B;
  Put32(B, 40);
  Put32(B, std::uint32_t(D.Width));
  Put32(B, std::uint32_t(D.Height));
  Put16(B, 1);
  Put16(B, D.BitCount);
  Put32(B, D.Compression);
  // The pixel size follows the actual byte count, so removing a byte from Pixels also lowers this
  // field.
  Put32(B, std::uint32_t(D.Pixels.size()));
  Put32(B, 0);
  Put32(B, 0);
  // ColorsUsed is written as given and is not derived from Palette. A test can therefore leave it
  // 0 beside a table of three entries, or state a table shorter than the pixel indices need.
  Put32(B, D.ColorsUsed);
  Put32(B, 0);
  for (auto M : D.Masks) Put32(B, M);
  for (auto C : D.Palette) Put32(B, C);
  B.insert(B.end(), D.Pixels.begin(), D.Pixels.end());
  return B;
}

// Puts the 14-byte file header before the result of Dib: signature, file size, a reserved zero and
// the pixel offset.
TBytes Bmp(const TDib& D) {
  const TBytes Body = Dib(D);
  TBytes B = {'B', 'M'};
  Put32(B, std::uint32_t(14 + Body.size()));
  Put32(B, 0);
  // The pixels start after both headers, the masks and the colour table. With three palette
  // entries that is 14 + 40 + 12 = 66. The offset counts the entries really written, even where
  // ColorsUsed is 0.
  Put32(B, std::uint32_t(14 + Body.size() - D.Pixels.size()));
  B.insert(B.end(), Body.begin(), Body.end());
  return B;
}

// Pixels are 0xAARRGGBB with opaque alpha, whereas palette entries in TDib leave the top byte 0.
constexpr TPixel Black = 0xFF000000u, White = 0xFFFFFFFFu, Red = 0xFFFF0000u,
                 Blue = 0xFF0000FFu;

// Lists the top row first, left to right. Expected lists therefore read like the picture, while
// the pixel bytes of a file with positive height start with the bottom row.
std::vector<TPixel> Pixels(const TBitmap& B) {
  std::vector<TPixel> Out;
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) Out.push_back(B.Pixel(X, Y));
  return Out;
}

// Pixels that a delta jumps over, or that an early end leaves unwritten, must come out opaque
// black. Here that is the whole middle row and four pixels of the top one.
TEST(Bmp, Rle8RunsAbsoluteRunsDeltaEndOfLineAndEarlyEnd) {
  TDib D;
  D.Width = 5;
  D.Height = 3;
  D.BitCount = 8;
  D.Compression = 1;
  D.Palette = {0x000000, 0xFF0000, 0x0000FF};
  // Bottom row: two red, absolute run (blue, red, blue) padded to a word, end of line.
  // Middle row: delta right 3 and up 1 lands on the top row at x 3: one blue, end of bitmap.
  D.Pixels = {2, 1, 0, 3, 2, 1, 2, 0, 0, 0, 0, 2, 3, 1, 1, 2, 0, 1};
  const TBitmap B = DecodeBMP(Bmp(D));
  EXPECT_EQ(Pixels(B), (std::vector<TPixel>{Black, Black, Black, Blue, Black,   //
                                            Black, Black, Black, Black, Black,  //
                                            Red, Red, Blue, Red, Blue}));
}

// The absolute run of three nibbles takes two bytes, 0x22 and 0x10, which already end on a word,
// so no padding follows. The last nibble is filler, and the fourth pixel of the top row stays
// black.
TEST(Bmp, Rle4NibblesAlternateAndRunsPastTheWidthAreDropped) {
  TDib D;
  D.Width = 4;
  D.Height = 2;
  D.BitCount = 4;
  D.Compression = 2;
  D.Palette = {0x000000, 0xFF0000, 0x0000FF};
  // Bottom row: 6 pixels of 1,2,1,2,1,2 (two dropped). Top row: absolute 3 nibbles 2,2,1.
  D.Pixels = {6, 0x12, 0, 0, 0, 3, 0x22, 0x10, 0, 1};
  const TBitmap B = DecodeBMP(Bmp(D));
  EXPECT_EQ(Pixels(B), (std::vector<TPixel>{Blue, Blue, Red, Black, Red, Blue, Red, Blue}));
}

// A full field must become 255 whatever its width: 31 of 31 for the 5-bit red, 63 of 63 for the
// 6-bit green. Shifting alone would give 248 and 252.
TEST(Bmp, BitFieldsScaleEachFieldToEightBits) {
  TDib D;
  D.Width = 2;
  D.BitCount = 16;
  D.Compression = 3;
  D.Masks = {0xF800, 0x07E0, 0x001F};
  D.Pixels = {0x00, 0xF8, 0xE0, 0x07};  // pure red, pure green in 5-6-5
  EXPECT_EQ(Pixels(DecodeBMP(Bmp(D))), (std::vector<TPixel>{Red, 0xFF00FF00u}));
}

TEST(Bmp, TopDownOneBitIsMonochromeAndShortTablesReadBlack) {
  TDib D;
  D.Width = 3;
  // A negative height means the first row in the file is the top one. Its bits 101 select red,
  // white, red and the second row's 010 select white, red, white, since a set bit picks palette
  // entry 1.
  D.Height = -2;
  D.BitCount = 1;
  D.Palette = {0xFFFFFF, 0xFF0000};
  D.Pixels = {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0};
  const TBitmap One = DecodeBMP(Bmp(D));
  EXPECT_TRUE(One.Monochrome());
  EXPECT_EQ(Pixels(One), (std::vector<TPixel>{Red, White, Red, White, Red, White}));

  // Index 7 lies beyond the single stated colour, so it must read as black instead of failing or
  // taking pixel bytes for a colour. The last two bytes of the row are padding.
  TDib E;
  E.Width = 2;
  E.BitCount = 8;
  E.ColorsUsed = 1;
  E.Palette = {0x0000FF};
  E.Pixels = {0, 7, 0, 0};
  const TBitmap Eight = DecodeBMP(Bmp(E));
  EXPECT_FALSE(Eight.Monochrome());
  EXPECT_EQ(Pixels(Eight), (std::vector<TPixel>{Blue, Black}));
}

TEST(Bmp, FaultsFailWithAMessageNamingThem) {
  TDib Good;
  Good.Pixels = {1, 2, 3, 0};
  // Changes a copy of the good image and builds the file from it, so each case carries one fault
  // and Good stays intact for the next.
  auto With = [&](auto Change) {
    TDib D = Good;
    Change(D);
    return Bmp(D);
  };
  TBytes WrongSignature = Bmp(Good);
  WrongSignature[0] = 'X';
  TBytes BadHeaderSize = Bmp(Good);
  // Byte 14 is the low byte of the info header's size, directly after the file header.
  BadHeaderSize[14] = 7;
  // Thirty bytes keep the file header and 16 bytes of the info header. The size is then set back
  // to 40, so that the cut is reported and not the unknown size.
  TBytes CutHeader(BadHeaderSize.begin(), BadHeaderSize.begin() + 30);
  CutHeader[14] = 40;
  // Messages are matched as substrings. The popped byte is only row padding, yet its absence
  // counts as a cut file. The 30000x30000 case has just 4 pixel bytes, so the size limit has to be
  // checked before the pixel data's length for its message to appear.
  const std::pair<TBytes, std::string> Cases[] = {
      {{}, "no BMP signature"},
      {WrongSignature, "no BMP signature"},
      {BadHeaderSize, "unknown header size"},
      {CutHeader, "the header is cut off"},
      {With([](TDib& D) { D.Width = 0; }), "empty or negative size"},
      {With([](TDib& D) { D.BitCount = 7; }), "unsupported bit count"},
      {With([](TDib& D) { D.Compression = 1; }), "RLE8 needs 8 bits per pixel"},
      {With([](TDib& D) { D.Compression = 7; }), "unsupported compression"},
      // BI_PNG and BI_JPEG: the pixels are passed to their decoders, which refuse them.
      {With([](TDib& D) { D.Compression = 5; }), "cut off"},
      {With([](TDib& D) { D.Compression = 4; }), "JPEG"},
      {With([](TDib& D) { D.Pixels.pop_back(); }), "the file ends inside the pixel data"},
      {With([](TDib& D) { D.Width = 30000; D.Height = 30000; }), "Picture too large (30000x30000)"},
  };
  for (const auto& [Data, Message] : Cases) {
    try {
      DecodeBMP(Data);
      // Reached only when decoding succeeds. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << Message;
    } catch (const EInvalidGraphic& E) {
      EXPECT_NE(E.Message().find(Message), std::string::npos) << E.Message();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Icons

struct TIconEntry {
  // Width and Height go only into the icon directory; the image in Data carries its own size.
  int Width, Height;
  TBytes Data;
};

// Lays out the 6-byte icon header, a 16-byte directory entry for each image, then the image data
// in the same order.
TBytes Ico(const std::vector<TIconEntry>& Entries) {
  TBytes B;
  Put16(B, 0);
  Put16(B, 1);
  Put16(B, unsigned(Entries.size()));
  // The first image follows the whole directory: with two entries it starts at 6 + 32 = 38. Each
  // entry then moves the offset by its data size, so the loop that appends the data must keep the
  // order of this one.
  std::uint32_t Offset = 6 + 16 * std::uint32_t(Entries.size());
  for (const auto& E : Entries) {
    // The directory has one byte for each dimension, in which 0 stands for 256.
    B.push_back(std::uint8_t(E.Width));
    B.push_back(std::uint8_t(E.Height));
    B.push_back(0);
    B.push_back(0);
    Put16(B, 1);
    // Each entry claims 32 bits per pixel, whatever depth its image has.
    Put16(B, 32);
    Put32(B, std::uint32_t(E.Data.size()));
    Put32(B, Offset);
    Offset += std::uint32_t(E.Data.size());
  }
  for (const auto& E : Entries) B.insert(B.end(), E.Data.begin(), E.Data.end());
  return B;
}

// An icon entry: colour rows bottom-up, then the AND mask rows (one bit per pixel, 4-byte rows).
TBytes IconDib(int W, int H, unsigned Bits, std::vector<std::uint32_t> Palette, TBytes Colour,
               TBytes Mask) {
  TDib D;
  D.Width = W;
  // The height in an icon's info header counts the colour rows and the mask rows together, hence
  // twice the picture's height.
  D.Height = 2 * H;
  D.BitCount = Bits;
  // An icon image has no file header with a pixel offset, so the header must state the table's
  // length. Left at 0, a 4-bit image would imply 16 colours and the pixels would be sought too far
  // on. The size is read before Palette is moved from.
  D.ColorsUsed = std::uint32_t(Palette.size());
  D.Palette = std::move(Palette);
  D.Pixels = std::move(Colour);
  D.Pixels.insert(D.Pixels.end(), Mask.begin(), Mask.end());
  return Dib(D);
}

TEST(Icon, LargestEntryWithItsMaskLeavingPixelsUnpainted) {
  // 1x1 decoy, then a 2x2 4-bit entry whose mask leaves out its top-right pixel.
  const TBytes Small = IconDib(1, 1, 4, {0x00FF00}, {0, 0, 0, 0}, {0, 0, 0, 0});
  // The bottom row 0x01 gives red, blue and the top row 0x10 gives blue, red. The second mask row
  // belongs to the top and its set bit is x 1, so that red pixel is not painted and the white
  // target shows there.
  const TBytes Large = IconDib(2, 2, 4, {0xFF0000, 0x0000FF}, {0x01, 0, 0, 0, 0x10, 0, 0, 0},
                               {0, 0, 0, 0, 0b01000000, 0, 0, 0});
  TIcon I;
  I.LoadFromStream(Ico({{1, 1, Small}, {2, 2, Large}}));
  ASSERT_EQ(I.Width(), 2);
  ASSERT_EQ(I.Height(), 2);
  TBitmap Target(2, 2, White);
  Target.Canvas().Draw(0, 0, I);
  EXPECT_EQ(Pixels(Target), (std::vector<TPixel>{Blue, White, Red, Blue}));
}

// The mask bits are all set in the first icon, which would hide everything; the expected pixels
// show that alpha takes precedence once any of it is nonzero. White at alpha 128 over black gives
// 0x80 in each channel.
TEST(Icon, AlphaOfThirtyTwoBitEntriesAndTheMaskWhenAlphaIsAllZero) {
  // Bottom row: opaque red, transparent; top row: half-transparent white, opaque blue (BGRA).
  const TBytes Alpha = IconDib(2, 2, 32, {}, {0, 0, 255, 255, 9, 9, 9, 0, 255, 255, 255, 128, 255, 0, 0, 255},
                               {0xFF, 0, 0, 0, 0xFF, 0, 0, 0});
  TIcon I;
  I.LoadFromStream(Ico({{2, 2, Alpha}}));
  TBitmap Target(2, 2, Black);
  Target.Canvas().Draw(0, 0, I);
  EXPECT_EQ(Pixels(Target), (std::vector<TPixel>{0xFF808080u, Blue, Red, Black}));

  // With no alpha at all in the image the mask decides, and its first bit leaves the only pixel
  // unpainted. Loading into the same TIcon replaces the earlier picture.
  const TBytes NoAlpha = IconDib(1, 1, 32, {}, {0, 0, 255, 0}, {0x80, 0, 0, 0});
  I.LoadFromStream(Ico({{1, 1, NoAlpha}}));
  EXPECT_EQ(I.Image().Pixel(0, 0), kUnpainted);
}

TEST(Icon, EntriesStoredAsPngWithTheirAlpha) {
  // The large entry of a Vista icon is a PNG file; a DIB decoy beside it.
  TBitmap Picture(3, 2, Red);
  Picture.Pixel(1, 0) = kUnpainted;
  // The colour is not premultiplied: white at alpha 0x80 blends to 0x80 in each channel over the
  // black target.
  Picture.Pixel(2, 1) = 0x80FFFFFFu;
  const TBytes Decoy = IconDib(1, 1, 24, {}, {0, 255, 0, 0}, {0, 0, 0, 0});
  TIcon I;
  I.LoadFromStream(Ico({{1, 1, Decoy}, {0, 0, PNGFileOf(Picture)}}));  // 0: 256 in the directory
  // The size comes from the PNG itself, not from the directory, which says 256x256. That directory
  // size is what makes this entry win over the 1x1 decoy.
  ASSERT_EQ(I.Width(), 3);
  ASSERT_EQ(I.Height(), 2);
  EXPECT_EQ(FirstDifference(I.Image(), Picture, true), "");
  TBitmap Target(3, 2, Black);
  Target.Canvas().Draw(0, 0, I);
  EXPECT_EQ(Pixels(Target), (std::vector<TPixel>{Red, Black, Red, Red, Red, 0xFF808080u}));
}

TEST(Icon, FaultsFailClearly) {
  // The PNG signature and the length of the first chunk, with nothing after them.
  TBytes Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  TBytes Outside = Ico({{1, 1, IconDib(1, 1, 24, {}, {0, 0, 0, 0}, {0, 0, 0, 0})}});
  // Byte 18 is the low byte of the first entry's offset: 6 for the header plus 12 into the entry.
  // It changes from 22 to 240, while the file has only 70 bytes.
  Outside[18] = 0xF0;  // the entry's offset points past the end
  const std::pair<TBytes, std::string> Cases[] = {
      {{0, 0, 2, 0, 1, 0}, "not an icon file"},
      {{0, 0, 1, 0, 0, 0}, "no images"},
      {{0, 0, 1, 0, 1, 0, 16}, "cut off"},
      {Ico({{16, 16, Png}}), "Read Error: the file is cut off"},  // a PNG entry cut off in its header
      {Outside, "an image lies outside the file"},
  };
  for (const auto& [Data, Message] : Cases) {
    try {
      TIcon().LoadFromStream(Data);
      ADD_FAILURE() << Message;
    } catch (const EInvalidGraphic& E) {
      EXPECT_NE(E.Message().find(Message), std::string::npos) << E.Message();
    }
  }
}

}  // namespace

namespace {

// A plain metafile: the 18-byte header, then records of (words, function, parameters).
TBytes PlainMetafile(std::initializer_list<std::initializer_list<std::uint32_t>> Records) {
  TBytes B;
  // The header's file size and largest record stay 0 below. Tests that expect success therefore
  // also require InspectMetafile to walk the records without relying on those fields.
  for (unsigned V : {1u, 9u, 0x0300u}) Put16(B, V);
  Put32(B, 0);
  Put16(B, 0);
  Put32(B, 0);
  Put16(B, 0);
  for (const auto& R : Records) {
    auto It = R.begin();
    // The first value is the record's length in 16-bit words, counting its own two words and the
    // function, so {3, 0} is a complete end record. It is written unchecked, which lets tests
    // state a length that disagrees with the parameters.
    Put32(B, *It++);
    for (; It != R.end(); ++It) Put16(B, *It);
  }
  return B;
}

// An enhanced metafile: its header record with the frame (hundredths of a millimetre) and the
// bounds, then records of (type, length) padded with zeros to their length.
TBytes EnhancedMetafile(std::array<std::int32_t, 4> Frame, std::array<std::int32_t, 4> Bounds,
                        std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> Records) {
  TBytes B;
  Put32(B, 1);
  Put32(B, 88);
  // The file holds the bounds before the frame, the reverse of the parameter order.
  for (auto V : Bounds) Put32(B, std::uint32_t(V));
  for (auto V : Frame) Put32(B, std::uint32_t(V));
  Put32(B, 0x464D4520u);
  B.resize(88);
  for (const auto& [Type, Length] : Records) {
    const std::size_t At = B.size();
    Put32(B, Type);
    Put32(B, Length);
    // Lengths below 8 or from 4096 up leave just the type and length fields. A record can so claim
    // nearly 4 GiB without the test allocating it.
    if (Length >= 8 && Length < 4096) B.resize(At + Length);
  }
  return B;
}

}  // namespace

TEST(Metafile, InspectionGivesTheShownSizeAndCountsRecords) {
  // The window extent stores its height first: 50, then 100. The end record is counted too, which
  // makes two.
  const TMetafileInfo Plain = InspectMetafile(PlainMetafile({{5, 0x020C, 50, 100}, {3, 0}}));
  EXPECT_EQ(Plain.Kind, TMetafileKind::Plain);
  EXPECT_EQ(Plain.Width, 100);
  EXPECT_EQ(Plain.Height, 50);
  EXPECT_EQ(Plain.Records, 2u);
  // Without a window extent: 256 x 256.
  EXPECT_EQ(InspectMetafile(PlainMetafile({{3, 0}})).Width, 256);
  // A frame 2540 hundredths of a millimetre wide is one inch, 96 pixels, and 1270 gives 48. The
  // bounds would have given 10, so the frame takes precedence. The header counts as a record.
  // Bounds include both edges, so 10 to 29 in the last check is 20 pixels.
  const TMetafileInfo Enhanced =
      InspectMetafile(EnhancedMetafile({0, 0, 2540, 1270}, {0, 0, 9, 9}, {{0x1B, 16}, {14, 20}}));
  EXPECT_EQ(Enhanced.Width, 96);
  EXPECT_EQ(Enhanced.Height, 48);
  EXPECT_EQ(Enhanced.Records, 3u);
  // An empty frame falls back to the bounds.
  EXPECT_EQ(InspectMetafile(EnhancedMetafile({0, 0, 0, 0}, {10, 10, 29, 19}, {{14, 20}})).Width, 20);
}

TEST(Metafile, RecordsThatDoNotFitTheDataFail) {
  // Lengths are tested where 32-bit arithmetic would wrap, where they pass the end, and where they
  // are below the smallest record. For the sizes, bounds from 5 to 4 are empty, and bounds from
  // -0x7FFFFFFF to 0x7FFFFFFF span 2^32 - 1 pixels, which no int holds.
  const struct {
    const char* Name;
    TBytes Data;
  } Cases[] = {
      // 0x80000000 words: twice that is 2^32 bytes, 0 in 32 bits.
      {"WMF record of 2^31 words", PlainMetafile({{0x80000000u, 0x0201, 0, 0}})},
      {"WMF record of 2^32 - 1 words", PlainMetafile({{0xFFFFFFFFu, 0x0201, 0}})},
      {"WMF record past the end", PlainMetafile({{9, 0x0201, 0}})},
      {"WMF record shorter than its header", PlainMetafile({{2, 0x0201, 0}, {3, 0}})},
      {"WMF cut inside a record header", [] {
         TBytes B = PlainMetafile({{3, 0}});
         // Removes the function word, leaving only the 4-byte length.
         B.resize(B.size() - 2);
         return B;
       }()},
      {"EMF record of 2^32 - 4 bytes", EnhancedMetafile({0, 0, 2540, 2540}, {}, {{0x1B, 0xFFFFFFFCu}})},
      {"EMF record length not a multiple of 4", EnhancedMetafile({0, 0, 2540, 2540}, {}, {{0x1B, 18}})},
      {"EMF record of length 0", EnhancedMetafile({0, 0, 2540, 2540}, {}, {{0x1B, 0}})},
      {"EMF without a size", EnhancedMetafile({0, 0, 0, 0}, {5, 5, 4, 4}, {{14, 20}})},
      {"EMF bounds beyond 32 bits", EnhancedMetafile({0, 0, 0, 0}, {-0x7FFFFFFF, 0, 0x7FFFFFFF, 9}, {{14, 20}})},
  };
  for (const auto& C : Cases) {
    try {
      (void)InspectMetafile(C.Data);
      ADD_FAILURE() << C.Name;
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), "Metafile is not valid") << C.Name;
    }
  }
}

// A plain metafile of Bytes bytes (even): one comment escape filling it, then the end.
TBytes PlainMetafileOf(std::size_t Bytes) {
  TBytes B = PlainMetafile({});
  // Takes off the 18-byte header, still the only content of B, and 6 bytes for the end record.
  // Bytes must be at least 30, which gives 3 words and an empty comment; less would wrap the
  // unsigned subtraction or the resize below.
  const std::size_t Words = (Bytes - B.size() - 6) / 2;
  Put32(B, std::uint32_t(Words));
  Put16(B, 0x0626);
  B.resize(B.size() + Words * 2 - 6);
  Put32(B, 3);
  Put16(B, 0);
  return B;
}

TEST(Metafile, OneLargerThanTheLimitIsRefusedBeforeItIsRead) {
  // The limit is inclusive: a file of exactly this size is still inspected, and its two records
  // are counted.
  const TBytes AtLimit = PlainMetafileOf(std::size_t(MaxMetafileBytes));
  ASSERT_EQ(AtLimit.size(), std::size_t(MaxMetafileBytes));
  EXPECT_EQ(InspectMetafile(AtLimit).Records, 2u);
  // The two extra bytes follow the end record, so the records themselves remain valid and only the
  // size can cause the refusal.
  TBytes Over = AtLimit;
  Over.insert(Over.end(), {0, 0});
  try {
    (void)InspectMetafile(Over);
    ADD_FAILURE() << "inspected";
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "Metafile is larger than 16 MiB");
  }
  // Bytes in a file that holds none of them: refused on their size alone, by every loader.
  const std::filesystem::path Path =
      std::filesystem::temp_directory_path() /
      ("metafile-limit-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".wmf");
  const std::string Name = Path.string();
  // The file must exist before resize_file can extend it. Extending to 1 GiB fills it with zeros,
  // which are no valid metafile, so the message about the limit shows that the size was checked
  // first.
  std::ofstream(Path, std::ios::binary).close();
  std::filesystem::resize_file(Path, std::uintmax_t(1) << 30);
  for (const char* Ext : {"wmf", "emf"}) {
    try {
      (void)LoadPictureFile(TPictureBytes(Name, 0, std::int64_t(1) << 30), Ext);
      ADD_FAILURE() << Ext;
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), "Metafile is larger than 16 MiB") << Ext;
    }
  }
  TPicture Picture;
  EXPECT_THROW(Picture.LoadFromFile(Name), EInvalidGraphic);
  std::filesystem::remove(Path);
}

// Both sides shrink by the same factor and fractions are dropped: 8000x100 scales by 1024/8000, so
// 12.8 becomes 12. A picture that already fits is not enlarged, and a shown size of 0x0 turns
// fitting off.
TEST(Metafile, APictureLargerThanWhatIsShownIsFittedToIt) {
  const struct {
    int W, H, ShownW, ShownH, FitW, FitH;
  } Cases[] = {
      {8000, 8000, 1024, 768, 768, 768}, {8000, 100, 1024, 768, 1024, 12}, {100, 8000, 1024, 768, 9, 768},
      {500, 300, 1024, 768, 500, 300},   {2048, 1536, 1024, 768, 1024, 768}, {8000, 8000, 0, 0, 8000, 8000},
  };
  for (const auto& C : Cases) {
    SetMetafileShownSize(C.ShownW, C.ShownH);
    int W = C.W, H = C.H;
    FitMetafileSize(W, H);
    EXPECT_EQ(W, C.FitW) << C.W << "x" << C.H;
    EXPECT_EQ(H, C.FitH) << C.W << "x" << C.H;
  }
  // The shown size outlives the call that sets it, so it is put back to 0x0 to keep later tests
  // free of fitting.
  SetMetafileShownSize(0, 0);
}

namespace {

// One enhanced metafile record: its type, length, 32-bit parameters and the bytes after them.
TBytes Emr(std::uint32_t Type, std::initializer_list<std::uint32_t> Params, const TBytes& Tail = {}) {
  TBytes B;
  Put32(B, Type);
  // The stated length is rounded up to a multiple of 4 and must match the padding added at the
  // end. A 5-byte tail without parameters gives 13, so 16 is written and three zeros follow.
  Put32(B, std::uint32_t((8 + 4 * Params.size() + Tail.size() + 3) & ~std::size_t(3)));
  for (auto P : Params) Put32(B, P);
  B.insert(B.end(), Tail.begin(), Tail.end());
  B.resize((B.size() + 3) & ~std::size_t(3));
  return B;
}

// The header record, the records and the end record.
TBytes Emf(std::initializer_list<TBytes> Records) {
  TBytes B = EnhancedMetafile({0, 0, 2540, 2540}, {0, 0, 95, 95}, {});
  for (const TBytes& R : Records) B.insert(B.end(), R.begin(), R.end());
  // The end record's last parameter repeats its own length, 20 bytes.
  const TBytes Eof = Emr(14, {0, 16, 20});
  B.insert(B.end(), Eof.begin(), Eof.end());
  return B;
}

// EMR_STRETCHDIBITS of a 2 x 1 bitmap with the raster operation Rop.
TBytes StretchDib(const TDib& D, std::uint32_t Rop) {
  const TBytes Bitmap = Dib(D);
  const std::uint32_t Header = std::uint32_t(Bitmap.size() - D.Pixels.size());
  // The fixed part is 8 bytes plus 18 parameters of 4, so the bitmap begins at 80 and its pixels
  // at 80 + Header. D must be 2 x 1 to agree with the source size written here.
  return Emr(81, {0, 0, 9, 9, 0, 0, 0, 0, 2, 1, 80, Header, 80 + Header, std::uint32_t(D.Pixels.size()), 0, Rop, 10, 10},
             Bitmap);
}

// Top is the fourth byte of the second pixel and the first pixel's stays 0, so a check that looked
// at the first pixel alone would miss it.
TDib ThirtyTwoBit(std::uint8_t Top) { return TDib{2, 1, 32, 0, 0, {}, {}, TBytes{1, 2, 3, 0, 4, 5, 6, Top}}; }

TBytes CreateFont(std::uint32_t Handle, std::uint8_t Quality) {
  TBytes LogFont(92, 0);
  // Byte 26 of a LOGFONT is its quality, which decides whether text in the font is smoothed.
  LogFont[26] = Quality;
  return Emr(82, {Handle}, LogFont);
}
TBytes SelectObject(std::uint32_t Object) { return Emr(37, {Object}); }
// The record carries no string; what matters to the cases below is which font is selected when it
// comes.
TBytes DrawText() { return Emr(84, {0, 0, 9, 9, 1, 0, 0}); }

// Two 16-byte vertices, each with a position and four 16-bit channels, then one rectangle naming
// them by index. The fixed part before them is 36 bytes.
TBytes Gradient(std::uint16_t Alpha) {
  TBytes Vertices;
  for (int V = 0; V < 2; ++V) {
    Put32(Vertices, std::uint32_t(V * 9));
    Put32(Vertices, std::uint32_t(V * 9));
    for (unsigned C : {0xFF00u, 0u, 0u, unsigned(Alpha)}) Put16(Vertices, C);
  }
  Put32(Vertices, 0);
  Put32(Vertices, 1);
  return Emr(118, {0, 0, 9, 9, 2, 1, 0}, Vertices);
}

// The high bit marks a stock object in a selection, as opposed to a handle the metafile created
// itself.
constexpr std::uint32_t Stock = 0x80000000u;

}  // namespace

TEST(Metafile, OnePlaybackServesOnlyRecordsThatNeitherReadTheTargetNorWriteItsTopByte) {
  const TBytes Rectangle = Emr(43, {0, 0, 9, 9});
  // Once is false wherever the answer is in doubt, as with unknown types or broken lengths. White
  // pens and whiteness set all bits of a pixel, including the top byte, while black leaves that
  // byte 0. A smoothed font counts only if text is drawn while it is selected, but restoring a DC
  // after such a font was created is answered false even though the saved state held the system
  // font.
  const struct {
    const char* Name;
    TBytes Data;
    bool Smoothing, Once;
  } Cases[] = {
      {"nothing drawn", Emf({}), false, true},
      {"rectangle", Emf({Rectangle}), false, true},
      {"copy pen", Emf({Emr(20, {13}), Rectangle}), false, true},
      {"black pen", Emf({Emr(20, {1}), Rectangle}), false, true},
      {"pen that draws nothing", Emf({Emr(20, {11}), Rectangle}), false, true},
      {"xor pen", Emf({Emr(20, {7}), Rectangle}), false, false},
      {"white pen", Emf({Emr(20, {16}), Rectangle}), false, false},
      {"not a mix mode", Emf({Emr(20, {0})}), false, false},
      {"pattern copied", Emf({Emr(76, {0, 0, 9, 9, 0, 0, 9, 9, 0x00F00021, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}), false, true},
      {"blackness", Emf({Emr(76, {0, 0, 9, 9, 0, 0, 9, 9, 0x00000042, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}), false, true},
      {"pattern xored with the target", Emf({Emr(76, {0, 0, 9, 9, 0, 0, 9, 9, 0x005A0049, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}), false, false},
      {"whiteness", Emf({Emr(76, {0, 0, 9, 9, 0, 0, 9, 9, 0x00FF0062, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}), false, false},
      {"blit record too short", Emf({Emr(76, {0, 0, 9, 9, 0, 0, 9, 9, 0x00F00021})}), false, false},
      {"24-bit bitmap copied", Emf({StretchDib(TDib{2, 1, 24, 0, 0, {}, {}, TBytes(8, 0xFF)}, 0x00CC0020)}), false, true},
      {"24-bit bitmap anded with the target", Emf({StretchDib(TDib{2, 1, 24, 0, 0, {}, {}, TBytes(8, 0)}, 0x008800C6)}), false, false},
      {"32-bit bitmap, top bytes 0", Emf({StretchDib(ThirtyTwoBit(0), 0x00CC0020)}), false, true},
      {"32-bit bitmap, a top byte 1", Emf({StretchDib(ThirtyTwoBit(1), 0x00CC0020)}), false, false},
      {"32-bit bit fields, a top byte 0xFF", Emf({StretchDib(TDib{2, 1, 32, 3, 0, {}, {0xFF0000, 0xFF00, 0xFF}, TBytes{1, 2, 3, 0, 4, 5, 6, 0xFF}}, 0x00CC0020)}), false, false},
      {"JPEG bitmap", Emf({StretchDib(TDib{2, 1, 0, 4, 0, {}, {}, TBytes(8, 0)}, 0x00CC0020)}), false, false},
      {"bitmap beyond its record", [] {
         TBytes R = StretchDib(ThirtyTwoBit(0), 0x00CC0020);
         R[60] = 0xFF;  // cbBitsSrc
         return Emf({R});
       }(), false, false},
      {"32-bit pattern brush, a top byte 0xFF", [] {
         // The brush's fixed part is 32 bytes, so the 40-byte header lies at 32 and the 8 pixel
         // bytes at 72.
         const TBytes Bitmap = Dib(ThirtyTwoBit(0xFF));
         return Emf({Emr(94, {1, 0, 32, 40, 72, 8}, Bitmap)});
       }(), false, false},
      {"32-bit pattern brush, top bytes 0", Emf({Emr(94, {1, 0, 32, 40, 72, 8}, Dib(ThirtyTwoBit(0)))}), false, true},
      {"gradient without alpha", Emf({Gradient(0)}), false, true},
      {"gradient with alpha", Emf({Gradient(0xFF00)}), false, false},
      {"gradient with more vertices than it holds", [] {
         TBytes R = Gradient(0);
         // Byte 24 is the low byte of the vertex count. Nine vertices need 144 bytes, and the
         // record has 40 after its fixed part.
         R[24] = 9;
         return Emf({R});
       }(), false, false},
      {"alpha blend", Emf({Emr(114, {0, 0, 9, 9})}), false, false},
      {"flood fill", Emf({Emr(53, {5, 5, 0, 1})}), false, false},
      {"inverted region", Emf({Emr(73, {0, 0, 9, 9, 0})}), false, false},
      {"record of no known type", Emf({Emr(200, {})}), false, false},
      {"text in the DC's own font", Emf({DrawText()}), true, true},
      {"text in a font of default quality, smoothing off", Emf({CreateFont(1, 0), SelectObject(1), DrawText()}), false, true},
      {"text in a font of default quality, smoothing on", Emf({CreateFont(1, 0), SelectObject(1), DrawText()}), true, false},
      {"text in an antialiased font, smoothing off", Emf({CreateFont(1, 4), SelectObject(1), DrawText()}), false, false},
      {"text in a ClearType font, smoothing off", Emf({CreateFont(1, 5), SelectObject(1), DrawText()}), false, false},
      {"text in a font never smoothed, smoothing on", Emf({CreateFont(1, 3), SelectObject(1), DrawText()}), true, true},
      {"text after the smoothed font's time", Emf({CreateFont(1, 4), SelectObject(1), SelectObject(Stock | 13), DrawText()}), true, true},
      {"a smoothed font that draws nothing", Emf({CreateFont(1, 4), SelectObject(1), DrawText(), SelectObject(Stock | 13)}), false, false},
      {"text in the stock GUI font, smoothing on", Emf({SelectObject(Stock | 17), DrawText()}), true, false},
      {"text in the stock GUI font, smoothing off", Emf({SelectObject(Stock | 17), DrawText()}), false, true},
      {"text in the stock system font", Emf({SelectObject(Stock | 13), DrawText()}), true, true},
      {"text after a restored DC that may hold a smoothed font", Emf({CreateFont(1, 4), Emr(33, {}), SelectObject(1), SelectObject(Stock | 13), Emr(34, {0xFFFFFFFFu}), DrawText()}), false, false},
      {"a pen at the handle of a deleted smoothed font", Emf({CreateFont(1, 4), Emr(40, {1}), Emr(38, {1, 0, 1, 0, 0}), SelectObject(1), DrawText()}), false, true},
      {"no end record", EnhancedMetafile({0, 0, 2540, 2540}, {0, 0, 95, 95}, {}), false, false},
      {"a record past the end", [] {
         TBytes B = Emf({Emr(43, {0, 0, 9, 9})});
         // The rectangle follows the 88-byte header, and its length is 4 bytes in. Raised from 24
         // to 240, it reaches 328 in a file of 132 bytes.
         B[88 + 4] = 0xF0;
         return B;
       }(), false, false},
  };
  for (const auto& C : Cases) EXPECT_EQ(OnePlaybackTellsPainted(C.Data, C.Smoothing), C.Once) << C.Name;
}
