// The LZW decoder on hand-made code streams: every case runs through the plain decoder and the
// product's (by rows in windows of every size, and into a whole image of pixels), tolerant and
// strict, and they must agree on rows, flag and error.
#include <gtest/gtest.h>

#include <utility>

#include "GifFixtures.h"
#include "GifOutcome.h"
#include "gif/GIFDecoder.h"
#include "gif/GIFImage.h"

using namespace fixture;

namespace {

using CodeList = std::vector<std::pair<unsigned, int>>;  // code, width

Bytes Codes(const CodeList& List) {
  CodeWriter W;
  for (auto [Code, Width] : List) W.Put(Code, Width);
  return W.Finish();
}

struct DecodeCase {
  const char* Name;
  Bytes Section;
  int Width, Height, PaletteBits;
  Bytes Expected;           // top row first; tolerant run without error
  bool Corrupted;           // tolerant run
  const char* Error;        // tolerant run, "" for none
  const char* StrictError;  // strict run, nullptr when it is the same as tolerant
};

// 300x300 indices in bands of 30 rows, each noise of another number of colours.
Bytes Bands() {
  Bytes Out;
  // One colour (1) makes every code the one the table is about to make.
  const unsigned Colours[] = {256, 1, 64, 1, 256, 2, 200, 1, 128, 5};
  for (unsigned I = 0; I < 10; ++I) {
    const Bytes Band = Pattern(9000, Colours[I], I + 1);
    Out.insert(Out.end(), Band.begin(), Band.end());
  }
  return Out;
}

std::vector<DecodeCase> Cases() {
  const auto S = [](int MinCodeSize, const CodeList& L) {
    return ImageSection(MinCodeSize, Codes(L));
  };
  const char* EndOfDataError = "EInvalidGraphicOperation: Stream read error";
  // clang-format off
  return {
      {"TwoColoursCodeSize2", ImageSection(2, LzwEncode({0, 1, 1, 0}, 2)), 2, 2, 1, {0, 1, 1, 0},
       false, "", nullptr},
      {"CodeEqualToNextSlot", S(2, {{4, 3}, {1, 3}, {6, 3}, {5, 3}}), 3, 1, 2, {1, 1, 1}, false,
       "", nullptr},
      {"EndCodeBeforeLastRow", S(2, {{4, 3}, {3, 3}, {2, 3}, {5, 3}}), 2, 2, 2, {3, 2, 0, 0},
       false, "", nullptr},
      {"CodesBeyondTheImageDropped", S(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 3}}), 2, 1, 2,
       {1, 2}, false, "", nullptr},
      {"CodeSize1Clamped", ImageSection(1, Codes({{4, 3}, {3, 3}, {4, 3}, {2, 3}, {1, 3}, {5, 3}})),
       4, 1, 2, {3, 2, 0, 0}, true, "",
       "EInvalidGraphicOperation: GIF code size not in range 2 to 9"},
      {"CodeSize12Clamped",
       ImageSection(12, Codes({{512, 10}, {3, 10}, {512, 10}, {2, 10}, {1, 10}})), 4, 1, 2,
       {3, 2, 0, 0}, true, "", "EInvalidGraphicOperation: GIF code size not in range 2 to 9"},
      // Codes below the clear code are indices and codes above the end code table entries,
      // whatever the palette: code 18 with a 256-entry palette and code size 4 is expanded.
      {"TableCodeBelowThePaletteSize", S(4, {{16, 5}, {1, 5}, {2, 5}, {3, 5}, {18, 5}, {17, 5}}),
       5, 1, 8, {1, 2, 3, 1, 2}, false, "", nullptr},
      {"CodeSizeBelowThePaletteBits", ImageSection(6, LzwEncode(Pattern(40 * 30, 64), 6)), 40, 30,
       7, Pattern(40 * 30, 64), false, "", nullptr},
      // One-bit palette, code size 2: indices 2 and 3 do not fit a one-bit pixel and take its
      // largest value.
      {"IndexBeyondThePixelBits", S(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}), 5, 1, 1,
       {1, 1, 1, 0, 0}, false, "", nullptr},
      // The table is fresh at the start as after a clear code: the first code adds no entry.
      {"NoLeadingClearCode", S(2, {{1, 3}, {2, 3}, {6, 3}, {5, 4}}), 4, 1, 2, {1, 2, 1, 2}, false,
       "", nullptr},
      {"NoLeadingClearCodeEncoded",
       ImageSection(8, LzwEncode(Pattern(30000, 256), 8, true, true, false)), 300, 100, 8,
       Pattern(30000, 256), false, "", nullptr},
      // Code 7 comes right after a clear code, before the table has it; the entry made after
      // it leads a walk into slot 7, never made, which yields index 0 as a zeroed table does.
      {"WalkThroughAnEntryNeverMade", S(2, {{4, 3}, {7, 3}, {1, 3}, {6, 3}, {5, 4}}), 5, 1, 3,
       {7, 1, 0, 0, 1}, false, "", nullptr},
      {"ClearCodeTwice", S(2, {{4, 3}, {4, 3}, {1, 3}, {2, 3}, {5, 3}}), 2, 1, 2, {1, 2}, false,
       "", nullptr},
      {"EndCodeRightAfterClear", S(2, {{4, 3}, {5, 3}}), 2, 1, 2, {0, 0}, false, "", nullptr},
      // Slot 7 is made to point at itself; walking it never ends.
      {"LoopingTable", S(2, {{4, 3}, {1, 3}, {7, 3}, {0, 3}, {7, 4}, {5, 4}}), 8, 1, 2,
       {1, 1, 1, 0, 0, 0, 0, 0}, true, "", "EInvalidGraphicOperation: GIF encoded data is corrupt"},
      // Six bits: the padding of the last byte holds no further code.
      {"DataEndsBeforeLastRow", ImageSection(2, Codes({{4, 3}, {1, 3}}), 255, false), 4, 1, 2, {},
       false, EndOfDataError, nullptr},
      {"LastRowCompleteWithoutEndCode",
       ImageSection(2, Codes({{4, 3}, {1, 3}, {2, 3}, {3, 3}}), 255, false), 3, 1, 2, {1, 2, 3},
       false, "", nullptr},
      // Sixteen bits: the data ends right after the second clear code.
      {"ClearCodeThenNoData", ImageSection(3, Codes({{8, 4}, {1, 4}, {3, 4}, {8, 4}})), 4, 1, 3,
       {}, false,
       EndOfDataError, nullptr},
      {"NoCodes", {2}, 2, 1, 2, {}, false, EndOfDataError, nullptr},
      {"NoCodeSizeByte", {}, 2, 1, 2, {}, false, "EReadError: Stream read error", nullptr},
      {"SubBlockShorterThanItsLength", {2, 10, 0x0C, 0x0A}, 2, 1, 2, {}, false,
       "EReadError: Stream read error", nullptr},
      {"EmptySubBlockInTheMiddle", [] {
         const Bytes C = Codes({{4, 3}, {1, 3}, {2, 3}, {5, 3}});
         return Bytes{2, 1, C[0], 0, 1, C[1], 0};
       }(),
       2, 1, 2, {1, 2}, false, "", nullptr},
      {"WidthZeroStillCountsRows", ImageSection(2, Codes({{4, 3}, {1, 3}, {1, 3}, {1, 3}}), 255,
                                                false),
       0, 3, 2, {}, false, "", nullptr},
      {"WidthZeroRowsMissing", ImageSection(2, Codes({{4, 3}, {1, 3}}), 255, false), 0, 3, 2, {},
       false, EndOfDataError, nullptr},
      {"HeightZero", {2}, 3, 0, 2, {}, false, "", nullptr},
      {"TableFullWithoutClear", ImageSection(8, LzwEncode(Pattern(30000, 256), 8, false)), 300,
       100, 8, Pattern(30000, 256), false, "", nullptr},
      {"TableFullWithClears", ImageSection(8, LzwEncode(Pattern(30000, 7), 8, true)), 300, 100, 8,
       Pattern(30000, 7), false, "", nullptr},
      // The table cleared many times, each time after another stretch of pixels (bands of noise
      // of fewer or more colours): a decoder that keeps only what it still reads lets go of
      // output, and what it keeps moves, at every point of a clear code's stretch.
      {"BandsClearedManyTimes", ImageSection(8, LzwEncode(Bands(), 8, true)), 300, 300, 8, Bands(),
       false, "", nullptr},
      {"FourBitRowsOddWidth", ImageSection(3, LzwEncode(Pattern(7 * 5, 8), 3)), 7, 5, 3,
       Pattern(7 * 5, 8), false, "", nullptr},
      {"OneBitRowsOddWidth", ImageSection(2, LzwEncode(Pattern(13 * 9, 2), 2)), 13, 9, 1,
       Pattern(13 * 9, 2), false, "", nullptr},
  };
  // clang-format on
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, BothDecodersGiveTheExpectedRowsFlagAndError) {
  const DecodeCase& C = GetParam();
  const int PixelBits = BitmapPixelBits(C.PaletteBits);
  for (bool Tolerate : {true, false}) {
    SCOPED_TRACE(Tolerate ? "tolerant" : "strict");
    const Outcome Plain =
        Decode(Decoder::Plain, C.Section, C.Width, C.Height, C.PaletteBits, false, Tolerate);
    for (bool Interlaced : {false, true}) {
      SCOPED_TRACE(Interlaced ? "interlaced" : "in order");
      const Outcome Oracle =
          Interlaced ? Decode(Decoder::Plain, C.Section, C.Width, C.Height, C.PaletteBits, true, Tolerate) : Plain;
      for (Decoder D : {Decoder::Rows, Decoder::Pixels, Decoder::Indices})
        EXPECT_EQ(Oracle, Decode(D, C.Section, C.Width, C.Height, C.PaletteBits, Interlaced, Tolerate));
    }
    const char* Error = Tolerate || !C.StrictError ? C.Error : C.StrictError;
    EXPECT_EQ(Plain.Error, Error);
    if (Tolerate) {
      EXPECT_EQ(Plain.Corrupted, C.Corrupted);
      if (Plain.Error.empty()) {
        EXPECT_EQ(Indices(Plain, C.Width, C.Height, PixelBits), C.Expected);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Gif, DecodeTable, ::testing::ValuesIn(Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The codes read across the length bytes between sub-blocks, whatever their sizes: blocks of
// one size (short ones never give a whole window, long ones are read in place), sizes that
// change from block to block with empty blocks between, and each cut off by a length byte
// with fewer bytes behind it than it says, early or near the end.
TEST(GifSubBlocks, EveryLayoutDecodesAsThePlainDecoder) {
  const Bytes Noise = [] {
    Bytes B(6000);
    std::uint32_t Seed = 7;
    for (std::uint8_t& V : B) V = std::uint8_t((Seed = Seed * 1664525u + 1013904223u) >> 24);
    return B;
  }();
  const Bytes Payload = LzwEncode(Noise, 8);
  // Payload cut into blocks whose sizes cycle through Sizes (0: an empty block, taking nothing).
  const auto Cut = [&](const std::vector<std::size_t>& Sizes) {
    Bytes Out{8};
    std::size_t I = 0;
    for (std::size_t K = 0; I < Payload.size(); ++K) {
      const std::size_t N = std::min(Sizes[K % Sizes.size()], Payload.size() - I);
      Out.push_back(std::uint8_t(N));
      Out.insert(Out.end(), Payload.begin() + long(I), Payload.begin() + long(I + N));
      I += N;
    }
    Out.push_back(0);
    return Out;
  };
  const std::vector<std::vector<std::size_t>> Layouts = {
      {1},   {2},   {3},   {7},   {15},  {16},  {17}, {31},           {32},
      {33},  {48},  {64},  {200}, {254}, {255}, {1, 255}, {255, 0, 17, 1, 40}, {0, 9, 255, 254, 2},
  };
  for (const auto& Sizes : Layouts) {
    const Bytes Whole = Cut(Sizes);
    // The whole section, then cut off: a block length byte that claims more than is left.
    std::vector<std::pair<std::string, Bytes>> Sections = {{"whole", Whole}};
    for (const std::size_t Keep : {Whole.size() / 3, Whole.size() - 40, Whole.size() - 3}) {
      Bytes Broken(Whole.begin(), Whole.begin() + long(Keep));
      Broken.push_back(250);
      Broken.insert(Broken.end(), 20, 0x5A);
      Sections.emplace_back("broken at " + std::to_string(Keep), Broken);
    }
    for (const auto& [What, Section] : Sections) {
      SCOPED_TRACE(::testing::Message() << "blocks of " << Sizes[0] << "... (" << Sizes.size()
                                        << " sizes), " << What);
      for (bool Tolerate : {true, false}) {
        const Outcome Plain = Decode(Decoder::Plain, Section, 100, 60, 8, false, Tolerate);
        if (What == "whole") {
          EXPECT_EQ(Plain.Error, "");
          EXPECT_EQ(Indices(Plain, 100, 60, 8), Noise);
        }
        for (Decoder D : {Decoder::Rows, Decoder::Pixels, Decoder::Indices})
          EXPECT_EQ(Plain, Decode(D, Section, 100, 60, 8, false, Tolerate));
      }
    }
  }
}

// Damage in the middle of long data, with clear codes: codes the table does not have yet, and
// entries walked through their prefixes (some made before a clear code), long after the first
// rows went out; interlaced too.
TEST(GifDamage, LongDamagedDataDecodesAsThePlainDecoder) {
  const Bytes Codes = LzwEncode(Bands(), 8, true);
  for (const std::size_t Every : {97, 1009, 7919}) {
    Bytes Damaged = Codes;
    for (std::size_t I = Codes.size() / 5; I < Damaged.size(); I += Every) Damaged[I] ^= 0x5A;
    const Bytes Section = ImageSection(8, Damaged);
    for (bool Tolerate : {true, false})
      for (bool Interlaced : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "a byte in " << Every << (Tolerate ? ", tolerant" : ", strict")
                                          << (Interlaced ? ", interlaced" : ""));
        const Outcome Plain = Decode(Decoder::Plain, Section, 300, 300, 8, Interlaced, Tolerate);
        for (Decoder D : {Decoder::Rows, Decoder::Pixels, Decoder::Indices})
          EXPECT_EQ(Plain, Decode(D, Section, 300, 300, 8, Interlaced, Tolerate));
      }
  }
}

TEST(GifInterlace, RowsArriveInPassOrder) {
  const std::vector<std::pair<int, std::vector<int>>> Orders = {
      {1, {0}},          {2, {0, 1}},          {3, {0, 2, 1}},
      {4, {0, 2, 1, 3}}, {5, {0, 4, 2, 1, 3}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
  };
  for (const auto& [Rows, Order] : Orders) {
    SCOPED_TRACE(Rows);
    // Stream row R holds the value R + 1 in each of its 3 pixels.
    Bytes Stream;
    for (int R = 0; R < Rows; ++R) Stream.insert(Stream.end(), 3, std::uint8_t(R + 1));
    const Bytes Section = ImageSection(4, LzwEncode(Stream, 4));
    Bytes Expected(std::size_t(3 * Rows));
    for (int R = 0; R < Rows; ++R)
      std::fill_n(Expected.begin() + 3 * Order[std::size_t(R)], 3, std::uint8_t(R + 1));
    for (Decoder D : {Decoder::Plain, Decoder::Rows, Decoder::Pixels, Decoder::Indices}) {
      const Outcome O = Decode(D, Section, 3, Rows, 4, true, true);
      EXPECT_EQ(O.Error, "");
      EXPECT_EQ(Indices(O, 3, Rows, 4), Expected);
    }
  }
}

// Strings are written in chunks that may run past their end: whatever the strings (one colour:
// each the one before and its first index; a short period: long strings of the table; noise:
// single indices and pairs), wherever one ends against the window's end or the image's last
// pixel, or runs past it with data for more pixels than the frame has, every index is right.
TEST(GifStrings, StringsAgainstTheWindowsAndTheImagesEndComeOutRight) {
  const auto Flat = [](std::size_t N) { return Bytes(N, 5); };
  const auto Period = [](std::size_t N) {
    Bytes B(N);
    for (std::size_t I = 0; I < N; ++I) B[I] = std::uint8_t(I % 3 + 1);
    return B;
  };
  const auto Noise = [](std::size_t N) { return Pattern(N, 256, 3); };
  const std::vector<std::pair<const char*, Bytes (*)(std::size_t)>> Kinds = {
      {"one colour", Flat}, {"period 3", Period}, {"noise", Noise}};
  std::vector<std::size_t> Counts;
  for (std::size_t N = 1; N <= 80; ++N) Counts.push_back(N);
  for (std::size_t N : {255u, 1000u, 4097u, 20000u}) Counts.push_back(N);
  for (const auto& [Kind, Make] : Kinds) {
    for (const std::size_t N : Counts) {
      for (const std::size_t Extra : {std::size_t(0), std::size_t(37)}) {
        SCOPED_TRACE(::testing::Message() << Kind << ", " << N << " pixels, data for " << Extra
                                          << " more");
        const Bytes Indices = Make(N + Extra);
        const Bytes Section = ImageSection(8, LzwEncode(Indices, 8));
        // One row of N, and rows of 1 in a window as small as a row and a string.
        for (const bool OneRow : {true, false})
          for (Decoder D : {Decoder::Rows, Decoder::Pixels, Decoder::Indices}) {
            const int Width = OneRow ? int(N) : 1, Height = OneRow ? 1 : int(N);
            const Outcome O = Decode(D, Section, Width, Height, 8, false, false);
            EXPECT_EQ(O.Error, "");
            EXPECT_EQ(fixture::Indices(O, Width, Height, 8), Bytes(Indices.begin(), Indices.begin() + long(N)));
          }
      }
    }
  }
}

// Progress by rows, when the image has a listener: a start, the rows and an end, or the error.
TEST(GifProgress, ReportsStartRowsAndEnd) {
  std::vector<std::pair<TGIFProgressStage, int>> Seen;
  std::string LastMessage;
  TGIFImage G;
  G.OnProgress = [&](TGIFProgressStage Stage, int Percent, const std::string& M) {
    Seen.emplace_back(Stage, Percent);
    LastMessage = M;
  };
  const Bytes Four{0, 1, 2, 3};
  G.LoadFromStream(Gif(2, 2, 2).Image(2, 2, Four).Trailer().Take());
  const std::vector<std::pair<TGIFProgressStage, int>> Good = {
      {TGIFProgressStage::psStarting, 0},
      {TGIFProgressStage::psRunning, 50},
      {TGIFProgressStage::psRunning, 100},
      {TGIFProgressStage::psEnding, 100}};
  EXPECT_EQ(Seen, Good);

  Seen.clear();
  Gif Cut(2, 2, 2);
  Cut.Descriptor(0, 0, 2, 2).Raw(ImageSection(2, Codes({{4, 3}, {1, 3}}), 255, false));
  EXPECT_THROW(G.LoadFromStream(Cut.Take()), EInvalidGraphicOperation);
  EXPECT_EQ(Seen.back(), std::make_pair(TGIFProgressStage::psEnding, 0));
  EXPECT_EQ(LastMessage, "Stream read error");
}

}  // namespace
