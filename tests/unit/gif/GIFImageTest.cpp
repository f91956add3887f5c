// The graphic class: parse of byte-built files into the image model, the BMP it builds for a
// frame, the graphic queries, drawing and registration.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "GifFixtures.h"
#include "GifOutcome.h"
#include "gif/GIFImage.h"

using namespace fixture;

namespace {

// Turns a load into a string the tables can compare: "" when it succeeds, else what Describe makes
// of the exception, which the expected strings show as class name, colon and message. G is the
// caller's, so its state after a failed load can still be examined. With DecodeFirst false the
// file is parsed and no frame is decoded, which separates parse errors from decoder errors.
std::string Load(TGIFImage& G, const Bytes& File, bool DecodeFirst = true) {
  try {
    G.LoadGIFData(std::int32_t(File.size()), File, DecodeFirst);
  } catch (const std::exception& E) {
    return Describe(E);
  }
  return "";
}

// Restores the module setting however a test ends.
struct Tolerance {
  // The old value is saved in the initializer, before the body overwrites the global; the
  // destructor then puts it back even when an ASSERT returns early or an exception leaves the
  // scope.
  explicit Tolerance(bool Value) : Saved(TolerateCorruptData) { TolerateCorruptData = Value; }
  ~Tolerance() { TolerateCorruptData = Saved; }
  bool Saved;
};

const Bytes Four = {0, 1, 2, 3};
// With the default 2 bits this is 6 signature bytes, 7 of screen descriptor and 4 palette entries
// of 3 bytes, 25 in all. The cuts at 9 and 15 in the table below rest on this layout: 9 falls
// inside the descriptor, which ends at 13, and 15 inside the palette.
Bytes Header(int GlobalBits = 2) { return Gif(2, 2, GlobalBits).Take(); }
Bytes OneImage() { return Gif(2, 2, 2).Image(2, 2, Four).Trailer().Take(); }

// One row of the parse table: a file, the outcome of loading it, and an optional look at the
// model.
struct ParseCase {
  const char* Name;
  Bytes File;
  // Exact text from Load, "" for a load that succeeds.
  const char* Error;
  // Frames left in the model after the load, compared after a failed load too.
  std::size_t Frames;
  // May be null; otherwise it runs whatever the load returned.
  std::function<void(const TGIFImage&)> Check;
};

// Builds the rows from small files that are cut short or spliced together. Ending early inside the
// header or palette gives an empty model without an error, while ending inside an image's
// descriptor, local palette or code size byte is an error.
std::vector<ParseCase> ParseCases() {
  // ReadError and ShortRead have the same message and differ only in the exception class, so a row
  // that mixes them up fails although the text looks right.
  const char* ReadError = "EInvalidGraphicOperation: Stream read error";
  const char* ShortRead = "EReadError: Stream read error";
  const char* Version = "EInvalidGraphicOperation: Unknown GIF version";
  const Bytes H = Header();
  // Takes its bytes by value, so the caller's stay whole. Size has to be no larger than the input,
  // since resize would otherwise pad with zeros, and a zero byte has a meaning of its own between
  // blocks.
  const auto Cut = [](Bytes B, std::size_t Size) {
    B.resize(Size);
    return B;
  };
  const auto Cat = [](Bytes A, const Bytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
  };
  // Header and one image without a trailer: the length is that of OneImage() less its one trailer
  // byte. Rows can then append junk, zeros or another image at the point where the next block
  // would start.
  const Bytes Img = Cut(Gif(2, 2, 2).Image(2, 2, Four).Take(), OneImage().size() - 1);
  // The image alone, from its comma on. Dropping H.size() bytes works because Img starts with the
  // same 2x2, 2-bit header as H.
  const Bytes ImageOnly(Img.begin() + long(H.size()), Img.end());
  return {
      {"EmptyFile",
       {},
       "",
       0,
       [](const TGIFImage& G) {
         // No bytes at all is a valid load of nothing; FrameIndex -1 stands for "no frame".
         EXPECT_EQ(G.Width(), 0);
         EXPECT_EQ(G.Height(), 0);
         EXPECT_TRUE(G.Empty());
         EXPECT_EQ(G.FrameIndex, -1);
       }},
      {"SignatureInAnyCase", Cat(Gif(2, 2, 2, 0, "gif89A").Take(), Cat(ImageOnly, {';'})), "", 1,
       [](const TGIFImage& G) { EXPECT_EQ(G.Version, 2); }},
      {"Version87a", Cat(Gif(2, 2, 2, 0, "GIF87a").Take(), {';'}), "", 0,
       [](const TGIFImage& G) { EXPECT_EQ(G.Version, 1); }},
      {"UnknownVersion", Gif(2, 2, 2, 0, "GIF90a").Trailer().Take(), Version, 0, nullptr},
      {"NotAGif", Gif(2, 2, 2, 0, "GIX89a").Trailer().Take(), Version, 0, nullptr},
      {"SignatureOnlyPart", {'G', 'I', 'F'}, Version, 0, nullptr},
      {"EndsInScreenDescriptor", Cut(H, 9), "", 0, nullptr},
      {"EndsInGlobalPalette", Cut(H, 15), "", 0, nullptr},
      {"EndsAfterGlobalPalette", H, "", 0,
       [](const TGIFImage& G) {
         // The header fields survive although no block follows them: 2 palette bits give 1 << 2 =
         // 4 entries.
         EXPECT_EQ(G.GlobalData->GlobalPalette.Count, 4);
         EXPECT_EQ(G.LogicalScreenWidth, 2);
       }},
      {"HeaderPaletteTrailer", Cat(H, {';'}), "", 0, nullptr},
      {"CommaAsLastByte", Cat(H, {','}), "", 0, nullptr},
      {"ZerosBetweenImages", Cat(Cat(Cat(Img, {0, 0, 0}), ImageOnly), {';'}), "", 2, nullptr},
      {"TrailingZerosWithoutTrailer", Cat(Img, {0, 0}), "", 1, nullptr},
      {"JunkAfterImageEndsTheParse", Cat(Cat(Img, {'X'}), ImageOnly), "", 1, nullptr},
      {"JunkAfterPaletteWithMoreData", Cat(H, {'X', ';'}), ReadError, 0, nullptr},
      {"JunkAsLastByte", Cat(H, {'X'}), "", 0, nullptr},
      {"ZeroAfterExtensionEndsTheParse",
       Cat(Cat(Gif(2, 2, 2).Control(1).Byte(0).Take(), ImageOnly), {';'}), "", 0, nullptr},
      {"UnknownExtensionLabel", Cat(H, {'!', 0x2C, 0}),
       "EInvalidGraphicOperation: "
       "Unrecognized extension block: 2C",
       0, nullptr},
      {"ExtensionIntroducerAsLastByteOfARun", Gif(2, 2, 2).Control(1).Byte('!').Take(),
       "EInvalidGraphicOperation: Unrecognized extension block: 00", 0, nullptr},
      {"PlainTextDropsTheControlBeforeIt",
       Gif(2, 2, 2).Control(1, 30).PlainText().Image(2, 2, Four).Trailer().Take(), "", 1,
       [](const TGIFImage& G) {
         // The control asked for transparent index 1 and a delay of 30 hundredths, 300 ms. The
         // plain text block uses it up, so the image after it has the defaults.
         EXPECT_EQ(G.Frames[0]->TransparentColor, clNone);
         EXPECT_EQ(G.Frames[0]->DelayMs, 0);
         EXPECT_FALSE(G.Frames[0]->Extensions);
       }},
      {"TwoControlsAppliedInOrder",
       Gif(2, 2, 2).Control(2, 50, 1).Control(3, 20, 2).Image(2, 2, Four).Trailer().Take(), "", 1,
       [](const TGIFImage& G) {
         // Not every field comes from the last control: transparent index 3 and disposal 2 are the
         // second's, but the delay is the first's 50 hundredths = 500 ms, not the second's 200 ms.
         // Both controls stay in the frame's list.
         const TGIFFrame& F = *G.Frames[0];
         EXPECT_EQ(F.TransparentColor, F.Item->FramePalette.Color(3));
         EXPECT_EQ(F.DelayMs, 500);
         EXPECT_EQ(F.Disposal, 2);
         ASSERT_TRUE(F.Extensions);
         EXPECT_EQ(F.Extensions->size(), 2u);
       }},
      {"ControlWithoutTransparencyClearsIt",
       Gif(2, 2, 2).Control(2).Control(-1).Image(2, 2, Four).Trailer().Take(), "", 1,
       [](const TGIFImage& G) { EXPECT_EQ(G.Frames[0]->TransparentColor, clNone); }},
      {"TransparentIndexOutsidePalette", Gif(2, 2, 2).Control(4).Image(2, 2, Four).Trailer().Take(),
       "", 1, [](const TGIFImage& G) { EXPECT_EQ(G.Frames[0]->TransparentColor, clNone); }},
      {"LoopCountCapped", Gif(2, 2, 2).Loop(40000).Image(2, 2, Four).Trailer().Take(), "", 1,
       [](const TGIFImage& G) {
         // 40000 fits the 16-bit field of the file but is held at 30000. The loop block sets
         // values of the whole graphic and is not kept among the frame's extensions.
         EXPECT_TRUE(G.Looping);
         EXPECT_EQ(G.LoopCount, 30000);
         EXPECT_FALSE(G.Frames[0]->Extensions);
       }},
      {"LoopCountZero", Gif(2, 2, 2).Loop(0, "ANIMEXTS1.0").Image(2, 2, Four).Trailer().Take(), "",
       1,
       [](const TGIFImage& G) {
         // A stored count of 0 is still a loop block, so Looping tells it apart from a file
         // without one, where the count is 1.
         EXPECT_TRUE(G.Looping);
         EXPECT_EQ(G.LoopCount, 0);
       }},
      {"LoopBlockSizeAboveEleven",
       Gif(2, 2, 2).Loop(7, "NETSCAPE2.0", 200).Image(2, 2, Four).Trailer().Take(), "", 1,
       [](const TGIFImage& G) { EXPECT_EQ(G.LoopCount, 7); }},
      {"LoopBlockSizeComparesItsBytesOnly",
       Gif(2, 2, 2).Loop(7, "NETxxxxxxxx", 3).Image(2, 2, Four).Trailer().Take(), "", 1,
       [](const TGIFImage& G) { EXPECT_EQ(G.LoopCount, 7); }},
      {"OtherApplicationIsNoLoop",
       Gif(2, 2, 2).Loop(7, "XMP DataXMP").Image(2, 2, Four).Trailer().Take(), "", 1,
       [](const TGIFImage& G) {
         // An application block with another identifier is skipped, its 7 unread, and both values
         // keep their defaults.
         EXPECT_FALSE(G.Looping);
         EXPECT_EQ(G.LoopCount, 1);
       }},
      {"CommentsAfterLastImage",
       Gif(2, 2, 2).Image(2, 2, Four).Comment({"one", "two"}).Comment({"three"}).Trailer().Take(),
       "", 1,
       [](const TGIFImage& G) {
         // Sub-blocks of one comment are joined without a separator ("one" and "two" give
         // "onetwo"), while two comment extensions are kept apart by an entry of their own with
         // two line breaks.
         EXPECT_EQ(G.GlobalData->Comment,
                   (std::vector<std::string>{"onetwo", "\r\n\r\n", "three"}));
       }},
      {"CommentBeforeImageStaysWithTheFrame",
       Gif(2, 2, 2).Comment({"mine"}).Image(2, 2, Four).Trailer().Take(), "", 1,
       [](const TGIFImage& G) {
         // A comment goes to whatever follows it: with an image still to come it belongs to that
         // frame, and only comments after the last image land in GlobalData.
         EXPECT_TRUE(G.GlobalData->Comment.empty());
         ASSERT_TRUE(G.Frames[0]->Extensions);
         EXPECT_EQ((*G.Frames[0]->Extensions)[0].Kind, ekComment);
         EXPECT_EQ(*(*G.Frames[0]->Extensions)[0].SubBlocks, std::vector<std::string>{"mine"});
       }},
      {"WidthZeroTakesTheScreenWidth",
       [] {
         // The descriptor says width 0 on a screen 5 wide. Five indices are encoded, exactly one
         // row at the substituted width, so decoding also succeeds.
         Gif B(5, 1, 2);
         B.Descriptor(0, 0, 0, 1);
         return B.Raw(ImageSection(2, LzwEncode({1, 2, 3, 0, 1}, 2))).Trailer().Take();
       }(),
       "", 1,
       [](const TGIFImage& G) {
         EXPECT_EQ(G.Frames[0]->Item->ImageWidth, 5);
         EXPECT_EQ(G.Width(), 5);
       }},
      {"NoColourTable", Gif(2, 2, 0).Image(2, 2, Four, 0).Trailer().Take(),
       "EInvalidGraphicOperation: Wrong number of colors; must be a power of 2", 0, nullptr},
      {"EndsInImageDescriptor", Cut(OneImage(), H.size() + 5), ShortRead, 0, nullptr},
      {"EndsInLocalPalette", Cut(Gif(2, 2, 2).Image(2, 2, Four, 3).Take(), H.size() + 10 + 7),
       ShortRead, 0, nullptr},
      {"EndsBeforeCodeSize", Cut(OneImage(), H.size() + 10), ShortRead, 0, nullptr},
      {"ModelFields",
       [] {
         // Screen 200x100 with 8 global colours and background index 5. The first image is
         // interlaced, placed at 20,10 and uses the global palette; the second brings a one-bit
         // palette of its own.
         Gif B(200, 100, 3, 5);
         B.Image(3, 2, {1, 2, 3, 4, 5, 6}, 0, true, 20, 10).Image(2, 1, {1, 0}, 1);
         return B.Trailer().Take();
       }(),
       "", 2,
       [](const TGIFImage& G) {
         EXPECT_EQ(G.LogicalScreenWidth, 200);
         EXPECT_EQ(G.LogicalScreenHeight, 100);
         EXPECT_EQ(G.GlobalData->BitsPerPixel, 3);
         EXPECT_EQ(G.GlobalData->ColorResolution, 8);
         EXPECT_EQ(G.BackgroundColor, G.GlobalData->GlobalPalette.Color(5));
         const TGIFFrame& A = *G.Frames[0];
         EXPECT_EQ(A.ImageLeft, 20);
         EXPECT_EQ(A.ImageTop, 10);
         EXPECT_TRUE(A.Interlaced);
         EXPECT_FALSE(A.HasLocalPalette);
         EXPECT_EQ(A.Item->BitsPerPixel, 3);
         // Without a local palette a frame gets the global one in its own FramePalette, so later
         // code need not ask where the colours came from.
         EXPECT_EQ(A.Item->FramePalette, G.GlobalData->GlobalPalette);
         const TGIFFrame& B = *G.Frames[1];
         EXPECT_TRUE(B.HasLocalPalette);
         EXPECT_EQ(B.Item->BitsPerPixel, 1);
         EXPECT_EQ(B.Item->FramePalette.Count, 2);
         EXPECT_TRUE(A.CachedBitmap);
         EXPECT_FALSE(B.CachedBitmap);  // only frame 0 is decoded by a load
         // The graphic's size is that of frame 0, 3x2, and not the 200x100 of the logical screen.
         EXPECT_EQ(G.Width(), 3);
         EXPECT_EQ(G.Height(), 2);
       }},
      {"BackgroundIndexOutsidePalette", Gif(2, 2, 1, 7).Trailer().Take(), "", 0,
       [](const TGIFImage& G) { EXPECT_EQ(G.BackgroundColor, clNone); }},
  };
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// Loads each row's file into a fresh image under the tolerance setting in force, then compares
// error, frame count and model.
TEST_P(ParseTable, LoadsIntoTheModelOrFailsWithTheMessage) {
  const ParseCase& C = GetParam();
  TGIFImage G;
  EXPECT_EQ(Load(G, C.File), C.Error);
  EXPECT_EQ(G.Frames.size(), C.Frames);
  // These hold for successful loads only. FrameIndex points at the first frame, or is -1 when the
  // file had none.
  if (C.Error[0] == 0) {
    EXPECT_TRUE(G.PaletteModified);
    EXPECT_EQ(G.FrameIndex, C.Frames ? 0 : -1);
  }
  if (C.Check) C.Check(G);
}

INSTANTIATE_TEST_SUITE_P(Gif, ParseTable, ::testing::ValuesIn(ParseCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(GifLoad, CutInsideImageDataKeepsWholeSubBlocksUnlessStrict) {
  // 40 pixels of noise in sub-blocks of 4 bytes; the file ends two bytes into one of them.
  Gif B(8, 5, 3);
  B.Descriptor(0, 0, 8, 5);
  const Bytes Section = ImageSection(3, LzwEncode(Pattern(40, 8), 3), 4);
  // 1 code size byte, two whole sub-blocks of 1 + 4 bytes, then a length byte and one of the 4
  // bytes it promises.
  B.Raw(Bytes(Section.begin(), Section.begin() + 1 + 5 + 5 + 2));
  const Bytes File = B.Take();
  {
    Tolerance T(true);
    TGIFImage G;
    // The data runs out before the last row, which the decoder reports.
    EXPECT_EQ(Load(G, File, false), "");
    ASSERT_EQ(G.Frames.size(), 1u);
    // Nothing has been decoded yet, so the mark comes from the parse, which met the short
    // sub-block.
    EXPECT_TRUE(G.Frames[0]->Corrupted);
    const auto Kept = *G.Frames[0]->Item->ImageData;
    // 1 + 5 + 5 = 11 bytes are kept; the two bytes of the broken sub-block are dropped, its length
    // byte included.
    EXPECT_EQ(Bytes(Kept.begin(), Kept.end()), Bytes(Section.begin(), Section.begin() + 11));
    // The same object and file again, now with frame 0 decoded: the missing rows raise the error
    // and the frame is taken out.
    EXPECT_EQ(Load(G, File, true), "EInvalidGraphicOperation: Stream read error");
    EXPECT_TRUE(G.Frames.empty());
  }
  {
    Tolerance T(false);
    TGIFImage G;
    // Strict mode fails even with DecodeFirst false, so here the parse itself refuses the short
    // sub-block.
    EXPECT_EQ(Load(G, File, false), "EInvalidGraphicOperation: Stream read error");
    EXPECT_TRUE(G.Frames.empty());
  }
}

// Extensions of a million one-byte sub-blocks each: the model keeps no entry per sub-block, only
// a comment's text, and the load stays the size of the file.
TEST(GifLoad, ManyTinySubBlocksCostNoEntryEach) {
  constexpr std::size_t Count = 1 << 20;
  // Appends 1048576 sub-blocks, each a length byte of 1 and one letter, then the zero that ends
  // the extension. Head has to hold all that comes before the sub-blocks: introducer, label and
  // any fixed-size first block.
  const auto Tiny = [](Bytes Head) {
    for (std::size_t I = 0; I < Count; ++I) Head.insert(Head.end(), {1, std::uint8_t('a' + I % 26)});
    Head.push_back(0);
    return Head;
  };
  Bytes Application{0x21, 0xFF, 11};
  Application.insert(Application.end(), {'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'});
  // The letters repeat a to z just as Tiny writes them, so Text equals the start of the joined
  // comment. That holds as long as GIFKeptCommentBytes is no larger than Count.
  std::string Text(GIFKeptCommentBytes, ' ');  // a comment is kept only up to its bound
  for (std::size_t I = 0; I < Text.size(); ++I) Text[I] = char('a' + I % 26);
  const Bytes Four{0, 1, 2, 3};
  struct Case {
    const char* Name;
    Bytes File;
  };
  const Case Cases[] = {
      {"CommentBeforeTheImage", Gif(2, 2, 2).Raw(Tiny({0x21, 0xFE})).Image(2, 2, Four).Trailer().Take()},
      {"CommentAfterTheImage", Gif(2, 2, 2).Image(2, 2, Four).Raw(Tiny({0x21, 0xFE})).Trailer().Take()},
      {"Application", Gif(2, 2, 2).Raw(Tiny(Application)).Image(2, 2, Four).Trailer().Take()},
      {"PlainText", Gif(2, 2, 2).Raw(Tiny({0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
                        .Image(2, 2, Four).Trailer().Take()},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TGIFImage G;
    ASSERT_EQ(Load(G, C.File), "");
    ASSERT_EQ(G.Frames.size(), 1u);
    // A std::string makes the comparisons below compare characters and not pointers.
    const std::string Name = C.Name;
    if (Name == "CommentAfterTheImage") {
      // One entry for the whole comment, although it arrived in a million pieces.
      EXPECT_EQ(G.GlobalData->Comment, std::vector<std::string>{Text});
    } else if (Name == "CommentBeforeTheImage") {
      ASSERT_TRUE(G.Frames[0]->Extensions);
      ASSERT_EQ(G.Frames[0]->Extensions->size(), 1u);
      EXPECT_EQ(*(*G.Frames[0]->Extensions)[0].SubBlocks, std::vector<std::string>{Text});
    } else {
      // Application and plain text blocks leave nothing behind, neither with the frame nor in the
      // global data.
      EXPECT_FALSE(G.Frames[0]->Extensions);
      EXPECT_TRUE(G.GlobalData->Comment.empty());
    }
  }
}

// The data is encoded with code size 9 but announces 12. Tolerant loads clamp 12 to 9, so the
// codes are read at the right width and the frame survives with its mark; strict loads reject the
// size and keep no frame.
TEST(GifLoad, DamagedCodeSizeMarksTheFrameOrFailsTheLoad) {
  Gif B(2, 1, 2);
  B.Descriptor(0, 0, 2, 1).Raw(ImageSection(12, LzwEncode({1, 2}, 9)));
  const Bytes File = B.Trailer().Take();
  {
    Tolerance T(true);
    TGIFImage G;
    EXPECT_EQ(Load(G, File), "");
    ASSERT_EQ(G.Frames.size(), 1u);
    EXPECT_TRUE(G.Frames[0]->Corrupted);
  }
  {
    Tolerance T(false);
    TGIFImage G;
    EXPECT_EQ(Load(G, File), "EInvalidGraphicOperation: GIF code size not in range 2 to 9");
    EXPECT_TRUE(G.Frames.empty());
  }
}

TEST(GifLoad, FailedFirstFrameIsRemovedAndTheRestStay) {
  // Frame 0 has no colour table at all; frame 1 brings its own.
  const Bytes File = Gif(2, 2, 0).Image(2, 2, Four, 0).Image(2, 2, Four, 2).Trailer().Take();
  TGIFImage G;
  // The error is returned, yet the model is not emptied: both images were parsed before frame 0
  // was decoded, and only the frame that failed is removed.
  EXPECT_EQ(Load(G, File),
            "EInvalidGraphicOperation: Wrong number of colors; must be a power of 2");
  ASSERT_EQ(G.Frames.size(), 1u);
  // Only the second image has a local palette, so this tells which of the two is left.
  EXPECT_TRUE(G.Frames[0]->HasLocalPalette);
}

// The second load goes into a used object with no ClearImage between. Frames, frame index and loop
// values from the first file must not show through when the new file says nothing about them.
TEST(GifLoad, EveryLoadStartsAfresh) {
  TGIFImage G;
  ASSERT_EQ(Load(G, Gif(2, 2, 2).Loop(3).Image(2, 2, Four).Image(2, 2, Four).Trailer().Take()), "");
  ASSERT_EQ(G.Frames.size(), 2u);
  ASSERT_EQ(Load(G, Header()), "");
  EXPECT_TRUE(G.Frames.empty());
  EXPECT_EQ(G.FrameIndex, -1);
  EXPECT_FALSE(G.Looping);
  EXPECT_EQ(G.LoopCount, 1);
}

TEST(GifLoad, FramesDecodeLaterWhateverBecomesOfTheCallersBytes) {
  const Bytes File = Gif(2, 2, 2).Image(2, 2, Four).Image(2, 2, {3, 2, 1, 0}).Trailer().Take();
  TGIFImage Want;
  ASSERT_EQ(Load(Want, File), "");
  // DecodedBitmap decodes on demand, which matters for frame 1 because a load decodes frame 0 at
  // most. The copy takes Width * Height pixels from ScanLine(0) on, relying on rows that lie one
  // after another in memory.
  const auto PixelsOf = [](TGIFFrame& F) {
    TBitmap& B = F.DecodedBitmap();
    return std::vector<TPixel>(B.ScanLine(0), B.ScanLine(0) + B.Width() * B.Height());
  };
  {
    // Bytes passed by view may be changed and freed once the load returns.
    TGIFImage G;
    // On the heap, so that the buffer can really be freed while G lives on. DecodeFirst is false
    // below, so neither frame has been decoded when the bytes go away.
    auto Scratch = std::make_unique<Bytes>(File);
    G.LoadGIFData(std::int32_t(Scratch->size()), *Scratch, false);
    // Overwriting before freeing means that a pointer kept into the buffer would yield wrong data
    // even if the freed memory could still be read.
    std::fill(Scratch->begin(), Scratch->end(), std::uint8_t(0xAA));
    Scratch.reset();
    ASSERT_EQ(G.Frames.size(), 2u);
    EXPECT_EQ(PixelsOf(*G.Frames[1]), PixelsOf(*Want.Frames[1]));
  }
  {
    // Shared bytes are kept by the frames, not copied.
    TGIFImage G;
    // The caller hands over a share of the ownership here, so the frames can point into this
    // buffer.
    auto Shared = std::make_shared<const Bytes>(File);
    G.LoadFromBytes(Shared);
    ASSERT_EQ(G.Frames.size(), 2u);
    const auto Data = *G.Frames[1]->Item->ImageData;
    // The frame's data has to lie inside the caller's buffer from its first byte to its last; a
    // copy would be somewhere else.
    EXPECT_GE(Data.data(), Shared->data());
    EXPECT_LE(Data.data() + Data.size(), Shared->data() + Shared->size());
    // A weak pointer watches the buffer without keeping it alive. Once Shared is reset, the buffer
    // can live on only through G.
    const std::weak_ptr<const Bytes> Watch = Shared;
    Shared.reset();
    EXPECT_FALSE(Watch.expired());
    EXPECT_EQ(PixelsOf(*G.Frames[1]), PixelsOf(*Want.Frames[1]));
    // Clearing the image gives up the last share. Data is still in scope at this point, so it has
    // to be a plain view that owns nothing.
    G.ClearImage();
    EXPECT_TRUE(Watch.expired());
  }
}

TEST(GifLoad, SizeBeyondTheStreamAndSizeChanges) {
  const Bytes File = OneImage();
  TGIFImage G;
  // The size argument claims one byte more than the bytes passed along with it.
  EXPECT_THROW(G.LoadGIFData(std::int32_t(File.size() + 1), File, true), EReadError);
  // A try block instead of EXPECT_THROW, because the message is checked as well; ADD_FAILURE
  // catches a setter that returns normally.
  try {
    G.SetWidth(3);
    ADD_FAILURE();
  } catch (const EInvalidGraphicOperation& E) {
    EXPECT_STREQ(E.what(), "Cannot change the Size of a GIF image");
  }
  EXPECT_THROW(G.SetHeight(3), EInvalidGraphicOperation);
}

// ---- the bitmap of a frame --------------------------------------------------------------------

std::uint32_t U32(const Bytes& B, std::size_t At) {
  return B[At] | B[At + 1] << 8 | B[At + 2] << 16 | std::uint32_t(B[At + 3]) << 24;
}

// Checks the BMP built for a frame field by field. Palette depths of 1, 3, 5 and 8 bits need 1, 4,
// 8 and 8 bits per pixel, and rows are padded to whole groups of 4 bytes: 9 pixels of 4 bits are
// 36 bits, so 5 bytes, stored as 8.
TEST(GifBitmap, HeadersColourTableAndRows) {
  struct Case {
    int PaletteBits, Width, Height, PixelBits;
    std::uint32_t RowBytes;
  };
  for (const Case C :
       {Case{1, 3, 2, 1, 4}, Case{3, 9, 3, 4, 8}, Case{5, 5, 2, 8, 8}, Case{8, 4, 1, 8, 4}}) {
    SCOPED_TRACE(C.PaletteBits);
    const Bytes Pixels = Pattern(std::size_t(C.Width * C.Height), 1u << C.PaletteBits, 7);
    TGIFImage G;
    ASSERT_EQ(
        Load(
            G,
            Gif(C.Width, C.Height, C.PaletteBits).Image(C.Width, C.Height, Pixels).Trailer().Take(),
            false),
        "");
    Bytes S;
    G.Frames[0]->BuildBitmapStream(S);
    // Four bytes per table entry and 1 << PixelBits entries, so 4 << 4 = 64 for four-bit pixels.
    // With three rows of 8 bytes that file has 54 + 64 + 24 = 142 bytes, where 54 is the 14-byte
    // file header plus the 40-byte info header.
    const std::uint32_t Table = 4u << C.PixelBits, Data = C.RowBytes * std::uint32_t(C.Height);
    // An ASSERT, since everything below indexes into S by these sizes.
    ASSERT_EQ(S.size(), 54 + Table + Data);
    EXPECT_EQ(S[0], 'B');
    EXPECT_EQ(S[1], 'M');
    EXPECT_EQ(U32(S, 2), 54 + Table + Data);
    EXPECT_EQ(U32(S, 10), 54 + Table);
    EXPECT_EQ(U32(S, 14), 40u);
    EXPECT_EQ(U32(S, 18), std::uint32_t(C.Width));
    // A positive height means that the rows are stored bottom row first.
    EXPECT_EQ(U32(S, 22), std::uint32_t(C.Height));
    EXPECT_EQ(S[26] | S[27] << 8, 1);
    EXPECT_EQ(S[28] | S[29] << 8, C.PixelBits);
    EXPECT_EQ(U32(S, 30), 0u);
    EXPECT_EQ(U32(S, 34), Data);
    const TGIFPalette& P = G.Frames[0]->Item->FramePalette;
    for (std::uint32_t I = 0; I < Table / 4; ++I) {
      const std::uint8_t* Q = S.data() + 54 + 4 * I;
      // The table has the full size for the pixel depth, which can exceed the palette: 3 bits give
      // 8 colours in a table of 16. Real entries turn from red, green, blue into blue, green, red
      // and a zero; the rest are filled with 128.
      if (int(I) < P.Count) {
        EXPECT_EQ((Bytes{Q[0], Q[1], Q[2], Q[3]}),
                  (Bytes{P.Entries[3 * I + 2], P.Entries[3 * I + 1], P.Entries[3 * I], 0}));
      } else {
        EXPECT_EQ((Bytes{Q[0], Q[1], Q[2], Q[3]}), (Bytes{128, 128, 128, 128}));
      }
    }
    // The pixel bytes are put into an Outcome so that the decoder tests' Indices helper can unpack
    // them to one index per pixel, top row first.
    Outcome O;
    O.Rows.assign(S.begin() + 54 + Table, S.end());
    EXPECT_EQ(Indices(O, C.Width, C.Height, C.PixelBits), Pixels);
    // Padding bytes stay zero: the last byte of the bottom row lies in the padding or holds
    // the last pixels of the row, never anything past them.
    if (C.PixelBits == 1) {
      // Three one-bit pixels take up only the first byte of the row, so the second is padding.
      EXPECT_EQ(S[54 + Table + 1], 0);
    }
  }
}

// ---- queries and drawing ---------------------------------------------------------------------

TBitmap Canvas(int W, int H, TPixel Fill) { return TBitmap(W, H, Fill); }

TEST(GifDraw, FirstFrameAtItsOwnSizeInTheTopLeftCorner) {
  Gif B(200, 200, 2);
  // The frame sits at 20,10 on a 200x200 screen, yet drawing has to put it at 0,0 of the target:
  // neither its offset nor the screen size plays a part.
  B.Image(100, 50, Pattern(5000, 4), 0, false, 20, 10);
  const Bytes File = B.Trailer().Take();
  TGIFImage G;
  ASSERT_EQ(Load(G, File), "");
  EXPECT_EQ(G.Width(), 100);
  EXPECT_EQ(G.Height(), 50);
  const TPixel Old = PixelRGB(1, 2, 3);
  // Larger than the frame by 20 columns and 10 rows, so painting past its edges would show.
  TBitmap Target = Canvas(120, 60, Old);
  Target.Canvas().Draw(0, 0, G);
  const TGIFPalette& P = G.Frames[0]->Item->FramePalette;
  const Bytes Px = Pattern(5000, 4);
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 120; ++X) {
      const TPixel Want =
          X < 100 && Y < 50 ? ColorToPixel(P.Color(Px[std::size_t(Y * 100 + X)])) : Old;
      // ASSERT stops at the first wrong pixel; EXPECT could print up to 120 * 60 = 7200 failures.
      ASSERT_EQ(Target.Pixel(X, Y), Want) << X << "," << Y;
    }
}

TEST(GifDraw, NoFramesDrawsNothing) {
  TGIFImage G;
  ASSERT_EQ(Load(G, Header()), "");
  TBitmap Target = Canvas(4, 4, PixelRGB(9, 9, 9));
  Target.Canvas().Draw(0, 0, G);
  EXPECT_EQ(Target.Pixel(0, 0), PixelRGB(9, 9, 9));
  // The query has to cope with there being no frame 0 to ask.
  EXPECT_FALSE(G.GetTransparent());
}

// Draws frame 0 of File over a bitmap of Old pixels; which pixels kept Old.
std::vector<bool> Kept(const Bytes& File, bool TransparentFlag = true) {
  TGIFImage G;
  EXPECT_EQ(Load(G, File), "");
  G.Transparent = TransparentFlag;
  // Has to differ from the palette colours in the callers' files: a pixel painted in this very
  // colour would be counted as kept.
  const TPixel Old = PixelRGB(250, 1, 250);
  TBitmap Target = Canvas(G.Width(), G.Height(), Old);
  Target.Canvas().Draw(0, 0, G);
  std::vector<bool> Out;
  for (int Y = 0; Y < G.Height(); ++Y)
    for (int X = 0; X < G.Width(); ++X) Out.push_back(Target.Pixel(X, Y) == Old);
  return Out;
}

TEST(GifDraw, TransparencyIsKeyedByColour) {
  const Bytes Px = {0, 1, 2, 3};
  // Entries 1 and 3 of this palette share a colour; index 1 is transparent.
  Bytes Pal = {10, 10, 10, 200, 100, 50, 30, 30, 30, 200, 100, 50};
  const auto WithPalette = [&](int Transparent, bool Later = false) {
    // No global palette; the descriptor is written by hand so that the test chooses the colours.
    // In the flag byte 0x81 the high bit announces a local palette and the low bits, 1, give 2 <<
    // 1 = 4 entries, the 12 bytes of Pal.
    Gif B(2, 2, 0);
    if (!Later) B.Control(Transparent);
    B.Byte(',').U16(0).U16(0).U16(2).U16(2).Byte(0x81).Raw(Pal);
    B.Raw(ImageSection(2, LzwEncode(Px, 2)));
    if (Later) B.Control(Transparent).Image(2, 2, Px, 2);
    return B.Trailer().Take();
  };
  // Index 3 is left out along with index 1, because the pixels are matched by colour and not by
  // index.
  EXPECT_EQ(Kept(WithPalette(1)), (std::vector<bool>{false, true, false, true}));
  // A later frame's transparency does not make frame 0 transparent.
  EXPECT_EQ(Kept(WithPalette(1, true)), (std::vector<bool>(4, false)));
  // With the graphic's Transparent flag cleared everything is painted.
  EXPECT_EQ(Kept(WithPalette(1), false), (std::vector<bool>(4, false)));
}

TEST(GifDraw, TwoColourFramesAreKeyedByWhite) {
  const Bytes Px = {0, 1, 1, 0};
  const auto TwoColours = [&](Bytes Pal) {
    Gif B(2, 2, 0);
    B.Control(0);  // index 0 is the transparent one
    // Flag byte 0x80 again announces a local palette, now with 2 << 0 = 2 entries, 6 bytes.
    B.Byte(',').U16(0).U16(0).U16(2).U16(2).Byte(0x80).Raw(Pal);
    return B.Raw(ImageSection(2, LzwEncode(Px, 2))).Trailer().Take();
  };
  // White is entry 1: its pixels are left out although index 0 is the transparent one.
  EXPECT_EQ(Kept(TwoColours({0, 0, 0, 255, 255, 255})),
            (std::vector<bool>{false, true, true, false}));
  // Without white in the palette all four pixels are painted, those of transparent index 0
  // included.
  EXPECT_EQ(Kept(TwoColours({0, 0, 0, 40, 50, 60})), (std::vector<bool>(4, false)));
}

// The middle pixel has the transparent index 2. It must keep the kUnpainted value exactly, while
// its painted neighbours get 0xFF in their top byte, so a caller can tell the two apart
// afterwards.
TEST(GifDraw, TransparentPixelsShowTheOldPictureAndStayUnpaintedForTheTool) {
  Gif B(3, 1, 2);
  B.Control(2).Image(3, 1, {0, 2, 1});
  TGIFImage G;
  ASSERT_EQ(Load(G, B.Trailer().Take()), "");
  EXPECT_TRUE(G.GetTransparent());
  TBitmap Target = Canvas(3, 1, kUnpainted);
  Target.Canvas().Draw(0, 0, G);
  EXPECT_EQ(Target.Pixel(1, 0), kUnpainted);
  EXPECT_EQ(Target.Pixel(0, 0) >> 24, 0xFFu);
  EXPECT_EQ(Target.Pixel(2, 0) >> 24, 0xFFu);
}

TEST(GifRegistration, PictureLoaderDecodesGifFiles) {
  // Has to come before LoadFromFile, which finds the GIF class through this registration.
  RegisterGIFImage();
  // The extension is in capitals, so a lookup by extension has to ignore case.
  const auto Path = std::filesystem::temp_directory_path() / "gif_registration_test.GIF";
  const Bytes File = OneImage();
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // file is read back.
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(File.data()), std::streamsize(File.size()));
  TPicture P;
  P.LoadFromFile(Path.string());
  // Removed before the checks, so a failing ASSERT leaves no file behind.
  std::filesystem::remove(Path);
  ASSERT_NE(dynamic_cast<TGIFImage*>(P.Graphic()), nullptr);
  EXPECT_EQ(P.Width(), 2);
  EXPECT_EQ(P.Height(), 2);
}

}  // namespace
