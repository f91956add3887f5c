// The animation of multi-frame GIFs: timing (delays, loop counts), the disposal methods,
// transparency and offsets on byte-built files, a frame that fails, and the composed frames of
// generated animations against ImageMagick's -coalesce.
#include <gtest/gtest.h>
#include <unistd.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GifFixtures.h"
#include "gif/GIFAnimator.h"
#include "graphics/Compositor.h"

using namespace fixture;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<TGIFImage> LoadGif(const Bytes& File) {
  auto G = std::make_unique<TGIFImage>();
  G->LoadFromStream(File);
  return G;
}

// Where two bitmaps first differ (size, or a pixel with its alpha); empty when they are equal.
std::string FirstDifference(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height())
    return "size " + std::to_string(A.Width()) + "x" + std::to_string(A.Height()) + " against " +
           std::to_string(B.Width()) + "x" + std::to_string(B.Height());
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X)
      if (A.Pixel(X, Y) != B.Pixel(X, Y)) return "pixel " + std::to_string(X) + "," + std::to_string(Y);
  return "";
}

// The colour of palette entry I of the fixture's palette.
TPixel Entry(const Bytes& Palette, int I) {
  return PixelRGB(Palette[std::size_t(3 * I)], Palette[std::size_t(3 * I + 1)],
                  Palette[std::size_t(3 * I + 2)]);
}

// ---- timing ----------------------------------------------------------------------------------

struct TimingCase {
  const char* Name;
  std::vector<unsigned> DelaysCs;
  int Loop;  // -1: no loop extension
  std::vector<std::pair<std::int64_t, std::size_t>> FrameAt;  // time, frame shown
  std::int64_t LastDue;  // NextDueMs after the last time, -1 for none
};

class AnimationTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(AnimationTiming, FramesFollowTheirDelaysAndTheLoopCount) {
  const TimingCase& C = GetParam();
  Gif File(2, 1, 4);
  if (C.Loop >= 0) File.Loop(unsigned(C.Loop));
  for (std::size_t I = 0; I < C.DelaysCs.size(); ++I)
    File.Control(-1, C.DelaysCs[I]).Image(2, 1, {std::uint8_t(I), std::uint8_t(I)});
  TGIFAnimator A(LoadGif(File.Trailer().Take()));
  TBitmap Canvas(A.Width(), A.Height());
  A.Start(Canvas);
  EXPECT_EQ(A.CurrentFrame(), 0u);
  for (const auto& [Time, Frame] : C.FrameAt) {
    SCOPED_TRACE(Time);
    A.AdvanceTo(Canvas, Time);
    EXPECT_EQ(A.CurrentFrame(), Frame);
    EXPECT_EQ(Canvas.Pixel(0, 0), Entry(File.GlobalPalette, int(Frame)));
  }
  EXPECT_EQ(A.NextDueMs(), C.LastDue);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Gif, AnimationTiming, ::testing::Values(
    // 0 and 10 ms are taken as 100 ms, 20 ms stays.
    TimingCase{"ShortDelaysTakenAs100ms", {0, 1, 2, 5}, 0,
               {{99, 0}, {100, 1}, {199, 1}, {200, 2}, {219, 2}, {220, 3}, {269, 3}, {270, 0}},
               370},
    TimingCase{"NoLoopExtensionPlaysOnce", {10, 10}, -1, {{99, 0}, {100, 1}, {100000, 1}}, -1},
    TimingCase{"LoopCountZeroPlaysForever", {10, 30}, 0,
               {{400, 0}, {500, 1}, {800, 0}, {4000 * 1000 + 100, 1}}, 4000 * 1000 + 400},
    TimingCase{"LoopCountTwoPlaysThreeTimes", {10, 10}, 2,
               {{200, 0}, {400, 0}, {500, 1}, {600, 1}, {1000000, 1}}, -1}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

TEST(GifAnimation, PlaysAndDelaysFromTheFile) {
  Gif File(2, 1, 4);
  File.Loop(0).Control(-1, 6600).Image(2, 1, {0, 0}).Image(2, 1, {1, 1});
  const auto G = LoadGif(File.Trailer().Take());
  // 66 seconds, more than the 16 bits of DelayMs hold.
  EXPECT_EQ(TGIFAnimator::FrameDelayMs(*G->Frames[0]), 66000);
  EXPECT_EQ(TGIFAnimator::FrameDelayMs(*G->Frames[1]), 100);
  EXPECT_EQ(TGIFAnimator::Plays(*G), 0);
  EXPECT_TRUE(TGIFAnimator::IsAnimated(*G));
  EXPECT_FALSE(TGIFAnimator::IsAnimated(*LoadGif(Gif(2, 1, 4).Image(2, 1, {0, 0}).Take())));
}

// ---- composition -----------------------------------------------------------------------------

// A 4 x 1 screen: frame 0 fills it with entry 1; frame 1 covers pixels 1 and 2 with entries 2
// and 3 (3 transparent when asked) and the disposal under test; frame 2 paints pixel 0 with 4.
struct DisposalCase {
  const char* Name;
  int Disposal;
  int Transparent;
  std::vector<int> Expected;  // entries after frame 2, -1 for the starting canvas
};

class AnimationDisposal : public ::testing::TestWithParam<DisposalCase> {};

TEST_P(AnimationDisposal, ThePreviousFramesAreUndoneAsAsked) {
  const DisposalCase& C = GetParam();
  Gif File(4, 1, 4);
  File.Control(-1, 10).Image(4, 1, {1, 1, 1, 1});
  File.Control(C.Transparent, 10, C.Disposal).Image(2, 1, {2, 3}, 0, false, 1, 0);
  File.Control(-1, 10).Image(1, 1, {4});
  TGIFAnimator A(LoadGif(File.Trailer().Take()));
  const TPixel Under = PixelRGB(9, 8, 7);
  TBitmap Canvas(4, 1, Under);
  A.Start(Canvas);
  A.AdvanceTo(Canvas, 200);
  ASSERT_EQ(A.CurrentFrame(), 2u);
  for (int X = 0; X < 4; ++X) {
    SCOPED_TRACE(X);
    const int E = C.Expected[std::size_t(X)];
    EXPECT_EQ(Canvas.Pixel(X, 0), E < 0 ? Under : Entry(File.GlobalPalette, E));
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Gif, AnimationDisposal, ::testing::Values(
    DisposalCase{"None", 1, -1, {4, 2, 3, 1}},
    DisposalCase{"Unspecified", 0, 3, {4, 2, 1, 1}},
    DisposalCase{"Background", 2, -1, {4, -1, -1, 1}},
    DisposalCase{"Previous", 3, 3, {4, 1, 1, 1}},
    DisposalCase{"UndefinedTakenAsNone", 5, -1, {4, 2, 3, 1}}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

// ---- what is kept beside the canvas ----------------------------------------------------------

// A canvas that started as Pixels, made again on request; counts how often it is.
class TCountedOrigin : public TCanvasOrigin {
 public:
  explicit TCountedOrigin(TBitmap Pixels) : FPixels(std::move(Pixels)) {}
  TBitmap Region(const TRect& R) const override {
    ++Made;
    TBitmap Out(R.Width(), R.Height());
    for (int Y = 0; Y < R.Height(); ++Y)
      for (int X = 0; X < R.Width(); ++X) Out.Pixel(X, Y) = FPixels.Pixel(R.Left + X, R.Top + Y);
    return Out;
  }
  mutable int Made = 0;

 private:
  TBitmap FPixels;
};

TBitmap Ramp(int W, int H) {
  TBitmap B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) B.Pixel(X, Y) = PixelRGB(std::uint8_t(20 * X + 3), std::uint8_t(30 * Y + 5), 77);
  return B;
}

struct HeldFrame {
  int W, H, L, T, Transparent, Disposal;
};
struct HeldCase {
  const char* Name;
  std::vector<HeldFrame> Frames;  // over an 8 x 6 screen, looping forever
  bool MadeAgain;                 // the starting canvas is let go and made again
  bool HoldsNothing = false;      // nothing beside the canvas, from the start on
};

Bytes HeldAnimation(const HeldCase& C) {
  Gif File(8, 6, 4);
  File.Loop(0);
  unsigned Seed = 3;
  for (const HeldFrame& F : C.Frames) {
    File.Control(F.Transparent, 10, F.Disposal);
    File.Image(F.W, F.H, Pattern(std::size_t(F.W * F.H), 8, Seed++), 0, false, F.L, F.T);
  }
  return File.Trailer().Take();
}

class AnimationHeld : public ::testing::TestWithParam<HeldCase> {};

// Given its origin, an animation keeps no more than one canvas beside its canvas, and every
// state, over several plays, is the one it composes keeping everything.
TEST_P(AnimationHeld, OneCanvasBesideItAndTheSameStates) {
  const HeldCase& C = GetParam();
  const Bytes Data = HeldAnimation(C);
  const TBitmap Under = Ramp(8, 6);
  TGIFAnimator Keeping(LoadGif(Data)), Lean(LoadGif(Data));
  TBitmap Want = Under, Got = Under;
  Keeping.Start(Want);
  const auto Origin = std::make_shared<TCountedOrigin>(Under);
  Lean.Start(Got, Origin);
  const int Steps = 3 * int(C.Frames.size()) + 1;
  std::unique_ptr<TAnimation> Clone;
  TBitmap CloneCanvas;
  for (int K = 0; K <= Steps; ++K) {
    SCOPED_TRACE(K);
    Keeping.AdvanceTo(Want, 100 * K);
    Lean.AdvanceTo(Got, 100 * K);
    ASSERT_FALSE(Lean.Stopped());
    ASSERT_EQ(FirstDifference(Got, Want), "");
    EXPECT_LE(Lean.HeldPixels(), C.HoldsNothing ? 0 : 8 * 6);
    if (Clone) {
      Clone->AdvanceTo(CloneCanvas, 100 * K);
      ASSERT_EQ(FirstDifference(CloneCanvas, Want), "");
    } else if (Lean.HeldPixels() < 8 * 6 || K == Steps / 2) {
      // A clone taken where it let the starting canvas go (or half way) goes on the same.
      Clone = Lean.Clone();
      CloneCanvas = Got;
    }
  }
  EXPECT_EQ(Origin->Made > 0, C.MadeAgain);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Gif, AnimationHeld, ::testing::Values(
    // The second frame covers the first with "previous": what it covers is the first frame, and
    // the third's background disposal then needs the starting canvas.
    HeldCase{"PreviousOverTheFirstFrameThenBackground",
             {{8, 6, 0, 0, -1, 1}, {8, 6, 0, 0, 2, 3}, {3, 2, 4, 3, -1, 2}, {2, 2, 1, 1, -1, 1}}, true},
    // After a full-screen background disposal the canvas is as it started: "previous" keeps nothing.
    HeldCase{"PreviousAfterABackgroundDisposal",
             {{8, 6, 0, 0, 1, 1}, {8, 6, 0, 0, 2, 2}, {8, 6, 0, 0, 3, 3}, {2, 2, 5, 3, 4, 1}}, false},
    HeldCase{"EveryFramePrevious",
             {{8, 6, 0, 0, 1, 3}, {8, 6, 0, 0, 2, 3}, {8, 6, 0, 0, 3, 3}}, false},
    // A first frame that lets the canvas show through: each new play needs it.
    HeldCase{"NewPlayAfterPrevious",
             {{8, 6, 0, 0, 1, 1}, {3, 3, 2, 1, -1, 1}, {8, 6, 0, 0, 2, 3}}, true},
    HeldCase{"SmallFramesMoving",
             {{3, 2, 0, 0, 1, 1}, {3, 2, 2, 1, 2, 3}, {3, 2, 4, 2, -1, 2}, {3, 2, 5, 4, 0, 3}, {3, 2, 1, 3, -1, 1}}, true},
    // An opaque first frame over the whole screen hides the starting canvas on every play.
    HeldCase{"OpaqueFirstFrameHidesIt",
             {{8, 6, 0, 0, -1, 1}, {4, 3, 1, 1, 2, 3}, {8, 6, 0, 0, 2, 3}}, false},
    // Nor does any later state show it, frames left in place (disposal none or unset): it is
    // never held.
    HeldCase{"FramesLeftInPlaceOverAnOpaqueFirst",
             {{8, 6, 0, 0, -1, 0}, {3, 2, 1, 1, 2, 1}, {2, 2, 5, 3, -1, 0}, {4, 3, 4, 3, -1, 5}}, false, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

TEST(GifAnimation, AnOriginThatFailsStopsTheAnimationOnTheLastGoodFrame) {
  class TBroken : public TCanvasOrigin {
    TBitmap Region(const TRect&) const override { throw std::runtime_error("gone"); }
  };
  // The second frame's "previous" lets the starting canvas go; the new play needs it, and
  // the first frame lets it show through.
  const Bytes Data = HeldAnimation({"", {{8, 6, 0, 0, 1, 1}, {8, 6, 0, 0, 2, 3}, {2, 2, 0, 0, -1, 1}}, true});
  TGIFAnimator A(LoadGif(Data));
  TBitmap Canvas = Ramp(8, 6);
  A.Start(Canvas, std::make_shared<TBroken>());
  A.AdvanceTo(Canvas, 200);
  ASSERT_EQ(A.CurrentFrame(), 2u);
  const TBitmap Good = Canvas;
  EXPECT_FALSE(A.AdvanceTo(Canvas, 300));
  EXPECT_TRUE(A.Stopped());
  EXPECT_EQ(FirstDifference(Canvas, Good), "");
}

TEST(GifAnimation, EveryPlayStartsFromTheCanvasAsItStarted) {
  Gif File(2, 1, 4);
  File.Loop(0).Control(1, 10).Image(2, 1, {1, 0}).Control(-1, 10).Image(1, 1, {2}, 0, false, 1);
  TGIFAnimator A(LoadGif(File.Trailer().Take()));
  const TPixel Under = PixelRGB(1, 2, 3);
  TBitmap Canvas(2, 1, Under);
  A.Start(Canvas);
  EXPECT_EQ(Canvas.Pixel(0, 0), Under);
  A.AdvanceTo(Canvas, 100);
  EXPECT_EQ(Canvas.Pixel(1, 0), Entry(File.GlobalPalette, 2));
  A.AdvanceTo(Canvas, 200);
  EXPECT_EQ(A.CurrentFrame(), 0u);
  EXPECT_EQ(Canvas.Pixel(0, 0), Under);
  EXPECT_EQ(Canvas.Pixel(1, 0), Entry(File.GlobalPalette, 0));
}

TEST(GifAnimation, FramesAreDecodedWhenDrawnAndReleasedAfter) {
  Gif File(2, 1, 4);
  File.Loop(0).Image(2, 1, {1, 1}).Image(2, 1, {2, 2}).Image(2, 1, {3, 3});
  TGIFAnimator A(LoadGif(File.Trailer().Take()));
  TBitmap Canvas(2, 1);
  A.Start(Canvas);
  A.AdvanceTo(Canvas, 100);
  for (const auto& F : A.Image().Frames) EXPECT_FALSE(F->CachedBitmap);
  EXPECT_EQ(Canvas.Pixel(0, 0), Entry(File.GlobalPalette, 2));
}

// A 4 x 4 screen: two good frames, then one that fails, within the screen or reaching past it.
struct FailingCase {
  const char* Name;
  int Left, Top;
  bool NoColours;  // no palette at all; else the data ends after its first two rows
  bool Interlaced;
};

class AnimationFailing : public ::testing::TestWithParam<FailingCase> {};

// A frame that fails leaves the canvas as the last good frame left it, whether it fails before
// its first row or after some were decoded.
TEST_P(AnimationFailing, AFrameThatFailsStopsOnTheLastGoodOne) {
  const FailingCase& C = GetParam();
  // No global palette: each good frame brings its own.
  Gif File(4, 4);
  File.Loop(0).Image(4, 4, Pattern(16, 15, 1), 4).Image(4, 4, Pattern(16, 15, 2), 4);
  if (C.NoColours) {
    File.Descriptor(C.Left, C.Top, 4, 4, 0, C.Interlaced).Raw(ImageSection(2, LzwEncode(Bytes(16, 0), 2)));
  } else {
    const Bytes Codes = LzwEncode(Pattern(8, 15, 3), 4, true, false);
    File.Descriptor(C.Left, C.Top, 4, 4, 4, C.Interlaced).Raw(ImageSection(4, Codes));
  }
  TGIFAnimator A(LoadGif(File.Trailer().Take()));
  TBitmap Canvas(4, 4);
  A.Start(Canvas);
  A.AdvanceTo(Canvas, 100);
  const TBitmap Good = Canvas;
  EXPECT_FALSE(A.AdvanceTo(Canvas, 1000));
  EXPECT_TRUE(A.Stopped());
  EXPECT_EQ(A.CurrentFrame(), 1u);
  EXPECT_EQ(FirstDifference(Canvas, Good), "");
  EXPECT_EQ(A.NextDueMs(), -1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Gif, AnimationFailing, ::testing::Values(
    FailingCase{"NoColours", 0, 0, true, false},
    FailingCase{"CutShort", 0, 0, false, false},
    FailingCase{"CutShortInterlaced", 0, 0, false, true},
    FailingCase{"CutShortPastTheScreen", 2, 1, false, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

// A 6 x 4 screen over a full first frame; the second frame reaches past its right or bottom
// edge, or both, with or without a transparent entry, interlaced or not.
struct PastCase {
  const char* Name;
  int Width, Height, Left, Top;
  int Transparent;
  bool Interlaced;
};

class AnimationPastTheScreen : public ::testing::TestWithParam<PastCase> {};

// What lies past the screen is cut off: the state is that of the same frame cut to the screen.
TEST_P(AnimationPastTheScreen, AFrameIsCutAtTheScreensEdge) {
  const PastCase& C = GetParam();
  const Bytes Pixels = Pattern(std::size_t(C.Width * C.Height), 15, 5);
  const int CutW = std::min(C.Width, 6 - C.Left), CutH = std::min(C.Height, 4 - C.Top);
  Bytes Cut;
  for (int Y = 0; Y < CutH; ++Y)
    for (int X = 0; X < CutW; ++X) Cut.push_back(Pixels[std::size_t(Y * C.Width + X)]);
  const auto Composed = [&](int W, int H, const Bytes& Indices) {
    // The rows as the data gives them: an interlaced frame's in the order of its passes.
    Bytes Data;
    std::uint32_t Pass = 0;
    for (int Row = 0, Y = 0; Row < H; ++Row, Y = C.Interlaced ? NextInterlacedRow(Y, H, Pass) : Y + 1)
      Data.insert(Data.end(), Indices.begin() + Y * W, Indices.begin() + (Y + 1) * W);
    Gif File(6, 4, 4);
    File.Loop(0).Control(-1, 10).Image(6, 4, Pattern(24, 15, 9));
    File.Control(C.Transparent, 10, 1).Image(W, H, Data, 0, C.Interlaced, C.Left, C.Top);
    TGIFAnimator A(LoadGif(File.Trailer().Take()));
    TBitmap Canvas(6, 4, PixelRGB(9, 8, 7));
    A.Start(Canvas);
    A.AdvanceTo(Canvas, 100);
    EXPECT_EQ(A.CurrentFrame(), 1u);
    return Canvas;
  };
  EXPECT_EQ(FirstDifference(Composed(C.Width, C.Height, Pixels), Composed(CutW, CutH, Cut)), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Gif, AnimationPastTheScreen, ::testing::Values(
    PastCase{"Right", 5, 3, 3, 1, -1, false},
    PastCase{"Bottom", 4, 6, 1, 2, -1, false},
    PastCase{"Both", 7, 7, 2, 1, -1, false},
    PastCase{"BothKeyed", 7, 7, 2, 1, 4, false},
    PastCase{"BottomInterlaced", 3, 9, 0, 1, 6, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

// ---- frames kept for later plays -------------------------------------------------------------

struct KeptFrame {
  int W, H, L, T, Transparent, Disposal;
  bool Interlaced = false;
};
struct KeptCase {
  const char* Name;
  std::vector<KeptFrame> Frames;  // over an 8 x 6 screen, looping forever
  TRect Window{0, 0, 8, 6};       // the part of the screen the canvas holds
  bool LastFails = false;         // a last frame whose data ends after its first rows
};

Bytes KeptAnimation(const KeptCase& C) {
  Gif File(8, 6, 4);
  File.Loop(0);
  unsigned Seed = 21;
  for (const KeptFrame& F : C.Frames) {
    File.Control(F.Transparent, 10, F.Disposal);
    File.Image(F.W, F.H, Pattern(std::size_t(F.W * F.H), 16, Seed++), 0, F.Interlaced, F.L, F.T);
  }
  if (C.LastFails)
    File.Control(-1, 10).Descriptor(0, 0, 8, 6).Raw(ImageSection(4, LzwEncode(Pattern(16, 16, 3), 4, true, false)));
  return File.Trailer().Take();
}

// The canvas of an animation that holds the Window part of the 8 x 6 screen at its own size.
TCanvasPlace KeptPlace(const TRect& Window) {
  TCanvasPlace P = TCanvasPlace::Whole(8, 6);
  P.Window = Window;
  return P;
}

class AnimationKept : public ::testing::TestWithParam<KeptCase> {};

// Plays laid from the frames kept in the first give every state that decoding each frame each
// time gives.
TEST_P(AnimationKept, LaterPlaysFromKeptFramesShowTheSameStates) {
  const KeptCase& C = GetParam();
  const Bytes Data = KeptAnimation(C);
  TGIFAnimator Kept(LoadGif(Data)), Decoded(LoadGif(Data));
  Decoded.SetKeptBudget(0);
  const TBitmap Under = Ramp(C.Window.Width(), C.Window.Height());
  TBitmap Want = Under, Got = Under;
  Decoded.SetPlace(KeptPlace(C.Window));
  Kept.SetPlace(KeptPlace(C.Window));
  Decoded.Start(Want);
  Kept.Start(Got, std::make_shared<TCountedOrigin>(Under));
  for (int K = 0; K <= 3 * int(C.Frames.size()) + 1; ++K) {
    SCOPED_TRACE(K);
    EXPECT_EQ(Kept.AdvanceTo(Got, 100 * K), Decoded.AdvanceTo(Want, 100 * K));
    ASSERT_EQ(FirstDifference(Got, Want), "");
    ASSERT_EQ(Kept.Stopped(), Decoded.Stopped());
    ASSERT_EQ(Kept.CurrentFrame(), Decoded.CurrentFrame());
  }
  EXPECT_EQ(Decoded.KeptFrames(), 0u);
  // Every frame is kept once it played after the start; a frame that failed is not.
  EXPECT_EQ(Kept.KeptFrames(), C.LastFails ? C.Frames.size() - 1 : C.Frames.size());
  EXPECT_EQ(Kept.Stopped(), C.LastFails);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Gif, AnimationKept, ::testing::Values(
    KeptCase{"LeftInPlace", {{8, 6, 0, 0, -1, 1}, {3, 2, 1, 1, -1, 1}, {4, 3, 4, 3, -1, 0}}},
    KeptCase{"Background", {{8, 6, 0, 0, -1, 1}, {3, 2, 1, 1, -1, 2}, {4, 3, 3, 2, 5, 2}, {2, 2, 0, 4, -1, 1}}},
    KeptCase{"Previous", {{8, 6, 0, 0, 2, 3}, {5, 4, 2, 1, 4, 3}, {3, 3, 5, 3, -1, 3}, {2, 2, 1, 1, 0, 1}}},
    KeptCase{"TransparentOverTheCanvas", {{8, 6, 0, 0, 7, 2}, {4, 4, 2, 1, 3, 1}, {8, 6, 0, 0, 9, 0}}},
    KeptCase{"Interlaced", {{8, 6, 0, 0, -1, 1, true}, {5, 6, 3, 0, 2, 3, true}, {8, 5, 0, 1, -1, 2, true}}},
    KeptCase{"PastTheScreensEdge", {{8, 6, 0, 0, -1, 1}, {5, 4, 5, 3, 6, 1}, {9, 7, 2, 1, -1, 3}}},
    KeptCase{"PartOfTheScreen", {{8, 6, 0, 0, 1, 1}, {5, 4, 0, 0, -1, 2}, {3, 6, 5, 0, 4, 3}, {2, 2, 6, 0, -1, 1}},
             TRect{2, 1, 7, 5}},
    KeptCase{"AFrameThatFails", {{8, 6, 0, 0, -1, 1}, {3, 2, 1, 1, -1, 1}}, TRect{0, 0, 8, 6}, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

// A budget for two of four frames keeps two and decodes the others each time, with the same
// states; what is kept is made after the start only, and another place forgets it.
TEST(GifAnimation, FramesAreKeptWithinTheBudgetOnceTheyPlay) {
  const Bytes Data = KeptAnimation(
      {"", {{8, 6, 0, 0, -1, 1}, {8, 6, 0, 0, 3, 1}, {8, 6, 0, 0, -1, 2}, {8, 6, 0, 0, 5, 3}}});
  TGIFAnimator All(LoadGif(Data));
  TBitmap AllCanvas = Ramp(8, 6);
  All.Start(AllCanvas);
  EXPECT_EQ(All.KeptBytes(), 0u);
  All.AdvanceTo(AllCanvas, 400);
  ASSERT_EQ(All.KeptFrames(), 4u);
  const std::size_t Each = All.KeptBytes() / 4;
  EXPECT_GE(Each, std::size_t(8 * 6));

  TGIFAnimator Two(LoadGif(Data)), Decoded(LoadGif(Data));
  Two.SetKeptBudget(2 * Each + Each / 2);
  Decoded.SetKeptBudget(0);
  TBitmap Got = Ramp(8, 6), Want = Got;
  Two.Start(Got);
  Decoded.Start(Want);
  for (int K = 0; K <= 12; ++K) {
    SCOPED_TRACE(K);
    Two.AdvanceTo(Got, 100 * K);
    Decoded.AdvanceTo(Want, 100 * K);
    ASSERT_EQ(FirstDifference(Got, Want), "");
    EXPECT_LE(Two.KeptBytes(), 2 * Each + Each / 2);
  }
  EXPECT_EQ(Two.KeptFrames(), 2u);

  // A clone keeps nothing of what this one kept; a new start or another place forgets it.
  auto Clone = All.Clone();
  EXPECT_EQ(static_cast<TGIFAnimator&>(*Clone).KeptBytes(), 0u);
  All.SetPlace(All.Place());
  EXPECT_EQ(All.KeptFrames(), 4u);
  All.SetPlace(KeptPlace(TRect{1, 1, 8, 6}));
  EXPECT_EQ(All.KeptBytes(), 0u);
  Two.Start(Got);
  EXPECT_EQ(Two.KeptBytes(), 0u);
}

TEST(GifAnimation, TheViewSizesTheDisplayBitmapToTheScreenAndPlacesIt) {
  // Logical screen 6 x 4; frame 0 is 2 x 2 at (3, 1) over the earlier picture.
  Gif File(6, 4, 4);
  File.Image(2, 2, {1, 1, 1, 1}, 0, false, 3, 1).Control(-1, 50).Image(1, 1, {2}, 0, false, 0, 0);
  TPictureView View;
  View.SetViewSize(10, 10);
  const TBitmap Earlier(8, 8, PixelRGB(5, 5, 5));
  View.ShowPicture(Earlier);
  View.ShowAnimation(std::make_unique<TGIFAnimator>(LoadGif(File.Trailer().Take())));
  EXPECT_EQ(View.DisplayWidth(), 6);
  EXPECT_EQ(View.DisplayHeight(), 4);
  EXPECT_EQ(View.Placement(), Bounds(2, 3, 6, 4));
  EXPECT_EQ(View.DisplayBitmap().Pixel(0, 0), PixelRGB(5, 5, 5));
  EXPECT_EQ(View.DisplayBitmap().Pixel(3, 1), Entry(File.GlobalPalette, 1));
  EXPECT_EQ(View.NextFrameDueMs(), 100);
  const std::uint64_t Before = View.Version();
  EXPECT_FALSE(View.Animate(99));
  EXPECT_TRUE(View.Animate(100));
  EXPECT_NE(View.Version(), Before);
  EXPECT_EQ(View.DisplayBitmap().Pixel(0, 0), Entry(File.GlobalPalette, 2));
  // Placed and scaled by the size mode like any picture: fitted, the 6 x 4 screen fills the
  // width of the 10 x 10 view.
  View.SetSizeMode(smFit);
  EXPECT_EQ(View.Placement(), PlacementRect(6, 4, 10, 10, smFit));
  EXPECT_EQ(View.ViewImage().At, View.Placement());
  EXPECT_EQ(View.ViewImage().Image.Width(), 10);
  // A still picture ends the animation.
  View.ShowPicture(Earlier);
  EXPECT_EQ(View.NextFrameDueMs(), -1);
}

TEST(GifAnimation, AnAnimationShownLaterRunsOnTheSameClockFromItsStart) {
  // Another view's animation has run for a second on the clock when this one starts: its frames
  // fall due from then on, and the clock is not set back for either.
  Gif File(1, 1, 4);
  File.Image(1, 1, {1}).Image(1, 1, {2});
  TPictureView View;
  View.SetViewSize(4, 4);
  View.ShowAnimation(std::make_unique<TGIFAnimator>(LoadGif(File.Trailer().Take())), 1000);
  EXPECT_EQ(View.NextFrameDueMs(), 1100);
  EXPECT_FALSE(View.Animate(1099));
  EXPECT_TRUE(View.Animate(1100));
  EXPECT_EQ(View.DisplayBitmap().Pixel(0, 0), Entry(File.GlobalPalette, 2));
}

TEST(GifAnimation, TheCanvasIsTheDisplayBitmapAndIsCopiedOnlyWhileAnotherShowsIt) {
  // Three frames of one pixel, 100 ms each.
  Gif File(1, 1, 4);
  File.Image(1, 1, {1}).Image(1, 1, {2}).Image(1, 1, {3});
  TPictureView View;
  View.SetViewSize(4, 4);
  View.ShowAnimation(std::make_unique<TGIFAnimator>(LoadGif(File.Trailer().Take())));
  const auto CanvasNow = [&] { return TDisplayBitmap::CanvasOf(View.Display()).get(); };
  const TBitmap* const First = CanvasNow();
  ASSERT_TRUE(First);
  // Someone still reads frame 0 (the worker drawing the next picture over it): frame 1 goes to
  // a copy, and what they read stays frame 0.
  TDisplayBitmap::TPtr Held = View.Display();
  EXPECT_TRUE(View.Animate(100));
  EXPECT_NE(CanvasNow(), First);
  EXPECT_EQ(Held->Region(TRect{0, 0, 1, 1}).Pixel(0, 0), Entry(File.GlobalPalette, 1));
  EXPECT_EQ(View.DisplayBitmap().Pixel(0, 0), Entry(File.GlobalPalette, 2));
  // Once only the view shows it, the next frame is composed where the last one is.
  Held.reset();
  const TBitmap* const Second = CanvasNow();
  EXPECT_TRUE(View.Animate(200));
  EXPECT_EQ(CanvasNow(), Second);
  EXPECT_EQ(View.DisplayBitmap().Pixel(0, 0), Entry(File.GlobalPalette, 3));
}

// An animation of two full frames in a view, in a size mode.
struct ShownCase {
  const char* Name;
  int W, H, ViewW, ViewH;
  TSizeMode Mode;
  bool Itself;  // the canvas fills the view at its own size
};

class AnimationShown : public ::testing::TestWithParam<ShownCase> {};

// Each state on screen is the frame composed with the background; where the canvas fills the
// view at its own size, that is the canvas itself, not a copy of it.
TEST_P(AnimationShown, TheFrameShownIsTheCanvasWhereItFillsTheView) {
  const ShownCase& C = GetParam();
  Gif File(C.W, C.H, 4);
  const std::size_t N = std::size_t(C.W * C.H);
  File.Loop(0).Control(-1, 10).Image(C.W, C.H, Pattern(N, 15, 2)).Control(-1, 10).Image(C.W, C.H, Pattern(N, 15, 3));
  TPictureView View;
  View.SetViewSize(C.ViewW, C.ViewH);
  View.SetSizeMode(C.Mode);
  View.ShowAnimation(std::make_unique<TGIFAnimator>(LoadGif(File.Trailer().Take())));
  TBackground Background;
  Background.GradientColorStart = Background.GradientColorStop = TColor(0x0000FF);
  TBitmap Frame, Composed;
  for (int K = 0; K < 3; ++K) {
    SCOPED_TRACE(K);
    View.Animate(100 * K);
    const TBitmap& Shown = FrameToShow(Frame, Background, View);
    EXPECT_EQ(&Shown == TDisplayBitmap::CanvasOf(View.Display()).get(), C.Itself);
    ComposeFrame(Composed, Background, View);
    EXPECT_EQ(FirstDifference(Shown, Composed), "");
  }
  // A view that grows and shrinks again places the canvas anew each time, and shows it so.
  for (const int Times : {2, 1}) {
    SCOPED_TRACE(Times);
    View.SetViewSize(Times * C.ViewW, Times * C.ViewH);
    const TBitmap& Shown = FrameToShow(Frame, Background, View);
    ComposeFrame(Composed, Background, View);
    EXPECT_EQ(FirstDifference(Shown, Composed), "");
    EXPECT_EQ(Shown.Width(), Times * C.ViewW);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Gif, AnimationShown, ::testing::Values(
    ShownCase{"Centre", 6, 4, 6, 4, smCentre, true},
    ShownCase{"Fit", 6, 4, 6, 4, smFit, true},
    ShownCase{"Fill", 6, 4, 6, 4, smFill, true},
    ShownCase{"Stretch", 6, 4, 6, 4, smStretch, true},
    ShownCase{"SmallerCentred", 4, 3, 6, 4, smCentre, false},
    ShownCase{"LargerCentred", 12, 8, 6, 4, smCentre, true},
    ShownCase{"LargerFitted", 12, 8, 6, 4, smFit, true},
    ShownCase{"LargerFittedBetweenBars", 12, 6, 6, 4, smFit, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

TEST(GifAnimation, ACanvasCopiedForAFrameThatFailsIsANewVersionToShow) {
  // Frame 1 has no colours. Shown, the frame is the canvas itself; while another holds it, the
  // frame that fails goes to a copy all the same, which callers must take from then on.
  Gif File(2, 1);
  File.Loop(0).Image(2, 1, {1, 1}, 4);
  File.Descriptor(0, 0, 2, 1).Raw(ImageSection(2, LzwEncode({0, 0}, 2)));
  TPictureView View;
  View.SetViewSize(2, 1);
  View.ShowAnimation(std::make_unique<TGIFAnimator>(LoadGif(File.Trailer().Take())));
  const TBackground Background;
  TBitmap Frame;
  const TBitmap First = FrameToShow(Frame, Background, View);
  TDisplayBitmap::TPtr Held = View.Display();
  const std::uint64_t Before = View.Version();
  EXPECT_FALSE(View.Animate(100));
  EXPECT_NE(View.Version(), Before);
  Held.reset();
  EXPECT_EQ(FirstDifference(FrameToShow(Frame, Background, View), First), "");
}

TEST(GifAnimation, OnlyAGifThatMovesOnAScreenThatFitsIsTakenOver) {
  const auto Graphic = [](const Bytes& File) -> std::unique_ptr<TGraphic> { return LoadGif(File); };
  std::unique_ptr<TGraphic> Still = Graphic(Gif(2, 1, 4).Image(2, 1, {0, 0}).Take());
  EXPECT_FALSE(TakeAnimation(Still));
  EXPECT_TRUE(Still);
  std::unique_ptr<TGraphic> Moving =
      Graphic(Gif(2, 1, 4).Image(2, 1, {0, 0}).Image(2, 1, {1, 1}).Take());
  EXPECT_TRUE(TakeAnimation(Moving));
  EXPECT_FALSE(Moving);
  // A 60000 x 60000 screen with two small frames is shown still, as frame 0.
  std::unique_ptr<TGraphic> Huge =
      Graphic(Gif(60000, 60000, 4).Image(2, 1, {0, 0}).Image(2, 1, {1, 1}).Take());
  EXPECT_FALSE(TakeAnimation(Huge));
  ASSERT_TRUE(Huge);
  EXPECT_EQ(Huge->Width(), 2);
  std::unique_ptr<TGraphic> Bitmap = std::make_unique<TBitmap>(2, 2);
  EXPECT_FALSE(TakeAnimation(Bitmap));
}

// ---- a screen larger than the view shows ---------------------------------------------------------

// Blocks of one index each (so that scaling meets edges only where frames meet), sized in pixels.
Bytes Blocks(int W, int H, int Block, unsigned Seed, unsigned Modulo) {
  const Bytes Colours = Pattern(std::size_t((W / Block + 1) * (H / Block + 1)), Modulo, Seed);
  Bytes Out(std::size_t(W * H));
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      Out[std::size_t(Y * W + X)] = Colours[std::size_t((Y / Block) * (W / Block + 1) + X / Block)];
  return Out;
}

struct BigCase {
  const char* Name;
  TSizeMode Mode;
  int ViewW, ViewH;
  bool Exact;  // composed unscaled (centre), so the states are the full-size ones cut
};

class BigAnimation : public ::testing::TestWithParam<BigCase> {};

// Every state of an animation over a screen larger than the view (frames with offsets, each
// disposal, transparency, interlacing) is what its states composed at full size and then shown
// by the view would be: exactly where the view shows it unscaled, else within a small tolerance
// along the edges where frames meet, while the canvas stays within what the view shows.
TEST_P(BigAnimation, StatesAreTheFullSizeStatesAsTheViewShowsThem) {
  const BigCase& C = GetParam();
  const int W = 96, H = 72;
  Gif Anim(W, H, 4);
  Anim.Loop(0).Control(-1, 10).Image(W, H, Blocks(W, H, 12, 3, 15));
  struct { int FW, FH, L, T, Transparent, Disposal; bool Interlaced; } Frames[] = {
      {40, 30, 10, 8, -1, 1, false}, {50, 40, 30, 20, 3, 2, true},
      {30, 30, 60, 36, 5, 3, false}, {96, 72, 0, 0, 7, 0, false}, {24, 18, 70, 50, -1, 2, false}};
  unsigned Seed = 11;
  for (const auto& F : Frames) {
    Anim.Control(F.Transparent, 10, F.Disposal);
    Anim.Image(F.FW, F.FH, Blocks(F.FW, F.FH, 6, Seed++, 15), 0, F.Interlaced, F.L, F.T);
  }
  const Bytes Data = Anim.Trailer().Take();

  TGIFAnimator Full(LoadGif(Data));
  TBitmap Canvas(W, H);
  Full.Start(Canvas);
  TPictureView View;
  View.SetViewSize(C.ViewW, C.ViewH);
  View.SetSizeMode(C.Mode);
  View.ShowAnimation(std::make_unique<TGIFAnimator>(LoadGif(Data)));
  const TBitmap* Held = TDisplayBitmap::CanvasOf(View.Display()).get();
  ASSERT_TRUE(Held);
  EXPECT_LE(std::int64_t(Held->Width()) * Held->Height(), std::int64_t(C.ViewW) * C.ViewH);
  for (int K = 0; K <= int(std::size(Frames)); ++K) {
    SCOPED_TRACE(K);
    Full.AdvanceTo(Canvas, 100 * K);
    View.Animate(100 * K);
    const TViewImage Want = MakeViewImage(*TDisplayBitmap::OfPixels(Canvas), C.ViewW, C.ViewH, C.Mode);
    const TViewImage& Got = View.ViewImage();
    ASSERT_EQ(Got.At, Want.At);
    ASSERT_EQ(Got.Image.Width(), Want.Image.Width());
    ASSERT_EQ(Got.Image.Height(), Want.Image.Height());
    int Off = 0, Worst = 0;
    double Sum = 0;
    for (int Y = 0; Y < Want.Image.Height(); ++Y)
      for (int X = 0; X < Want.Image.Width(); ++X) {
        const TPixel A = Got.Image.Pixel(X, Y), B = Want.Image.Pixel(X, Y);
        int D = 0;
        for (int Shift = 0; Shift < 24; Shift += 8)
          D = std::max(D, std::abs(int(A >> Shift & 0xFF) - int(B >> Shift & 0xFF)));
        Off += D > 2;
        Worst = std::max(Worst, D);
        Sum += D;
      }
    if (C.Exact) {
      EXPECT_EQ(Worst, 0);
    } else {
      // Where a pixel sees the edge of a frame or of its transparent pixels, it is laid over
      // the scaled state before by its cover, which is near the scaled composite only (and
      // each edge of these blocks is such a place); elsewhere the pixels agree.
      const int N = Want.Image.Width() * Want.Image.Height();
      EXPECT_LE(Off, N / 3);
      EXPECT_LT(Sum / N, 4.0) << "worst " << Worst;
      EXPECT_LE(Worst, 80);
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Gif, BigAnimation, ::testing::Values(
    BigCase{"CentreCut", smCentre, 50, 40, true},
    BigCase{"CentreOneAxis", smCentre, 120, 40, true},
    BigCase{"Fit", smFit, 40, 40, false},
    BigCase{"Stretch", smStretch, 30, 50, false},
    BigCase{"Fill", smFill, 40, 40, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });
// clang-format on

TEST(GifAnimation, APictureDrawnOverABigAnimationSeesWhatTheViewShowedOfIt) {
  // Centred in a smaller view, the canvas is the part that shows: the display bitmap at full
  // size is that part where it lies and white around it, which a picture with transparency
  // then shows through.
  const int W = 40, H = 30;
  Gif Anim(W, H, 4);
  Anim.Image(W, H, Blocks(W, H, 5, 4, 15)).Image(2, 2, {1, 1, 1, 1});
  const Bytes Data = Anim.Trailer().Take();
  TPictureView View;
  View.SetViewSize(20, 10);
  View.ShowAnimation(std::make_unique<TGIFAnimator>(LoadGif(Data)));
  TGIFAnimator Full(LoadGif(Data));
  TBitmap Canvas(W, H);
  Full.Start(Canvas);
  const TBitmap Shown = View.DisplayBitmap();
  ASSERT_EQ(Shown.Width(), W);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const bool Inside = X >= 10 && X < 30 && Y >= 10 && Y < 20;
      ASSERT_EQ(Shown.Pixel(X, Y), Inside ? Canvas.Pixel(X, Y) : PixelRGB(255, 255, 255)) << X << "," << Y;
    }
  const Bytes Keyed = Gif(W, H, 4).Control(0).Image(W, H, Bytes(std::size_t(W * H), 0)).Trailer().Take();
  View.ShowPicture(*LoadGif(Keyed));
  EXPECT_EQ(View.DisplayBitmap().Pixel(15, 12), Canvas.Pixel(15, 12));
}

TEST(GifAnimation, AViewThatChangesPlacesTheAnimationAgainWhereItIs) {
  const int W = 60, H = 40;
  Gif Anim(W, H, 4);
  Anim.Loop(0).Image(W, H, Blocks(W, H, 10, 1, 15)).Image(20, 20, Blocks(20, 20, 5, 2, 15), 0, false, 20, 10);
  const Bytes Data = Anim.Trailer().Take();
  TPictureView View;
  View.SetViewSize(30, 20);
  View.SetSizeMode(smStretch);
  View.ShowAnimation(std::make_unique<TGIFAnimator>(LoadGif(Data)));
  EXPECT_TRUE(View.Animate(100));
  // Larger than the screen: the canvas is the whole screen again, at frame 1.
  View.SetViewSize(120, 80);
  const TViewImage& Got = View.ViewImage();
  TGIFAnimator Full(LoadGif(Data));
  TBitmap Canvas(W, H);
  Full.Start(Canvas);
  Full.AdvanceTo(Canvas, 100);
  const TViewImage Want = MakeViewImage(*TDisplayBitmap::OfPixels(Canvas), 120, 80, smStretch);
  ASSERT_EQ(Got.Image.Width(), 120);
  for (int Y = 0; Y < 80; ++Y)
    for (int X = 0; X < 120; ++X) ASSERT_EQ(Got.Image.Pixel(X, Y), Want.Image.Pixel(X, Y)) << X << "," << Y;
  EXPECT_EQ(TDisplayBitmap::CanvasOf(View.Display())->Width(), W);
}

// The origin of an animation's canvas gives any part of it as AnimationCanvas gives the whole,
// in every place (whole, cut, scaled, filled) and over what lay there before or nothing.
TEST(GifAnimation, TheCanvasOriginGivesEachPartAsTheCanvasStarted) {
  const TDisplayBitmap::TPtr Befores[] = {nullptr, TDisplayBitmap::OfPixels(Ramp(8, 6)),
                                          TDisplayBitmap::OfPixels(Ramp(70, 90))};
  const struct {
    int ViewW, ViewH;
    TSizeMode Mode;
  } Views[] = {{200, 200, smCentre}, {30, 20, smCentre}, {30, 40, smFit}, {25, 25, smFill}, {33, 17, smStretch}};
  const int W = 60, H = 40;
  for (const auto& Before : Befores)
    for (const auto& V : Views) {
      SCOPED_TRACE(std::to_string(V.ViewW) + "x" + std::to_string(V.ViewH) + " " + SizeModeName(V.Mode));
      const TCanvasPlace Place = TPictureView::AnimationPlace(W, H, V.ViewW, V.ViewH, V.Mode);
      const TBitmap Whole = TPictureView::AnimationCanvas(Before, W, H, Place);
      ASSERT_EQ(Whole.Width(), Place.Window.Width());
      const auto Origin = TPictureView::AnimationOrigin(Before, W, H, Place);
      const int CW = Whole.Width(), CH = Whole.Height();
      for (const TRect& R : {Bounds(0, 0, CW, CH), Bounds(1, 2, CW / 2, CH / 3), Bounds(CW - 3, CH - 2, 3, 2),
                             Bounds(CW / 3, 0, 1, CH)}) {
        SCOPED_TRACE(std::to_string(R.Left) + "," + std::to_string(R.Top));
        TBitmap Want(R.Width(), R.Height());
        for (int Y = 0; Y < R.Height(); ++Y)
          for (int X = 0; X < R.Width(); ++X) Want.Pixel(X, Y) = Whole.Pixel(R.Left + X, R.Top + Y);
        EXPECT_EQ(FirstDifference(Origin->Region(R), Want), "");
      }
    }
}

// A GIF larger than the view whose full-screen frames use "previous" over others: while the view
// changes size, the animation is placed again with an origin of its new place, and its states
// are those it composes there keeping everything.
TEST(GifAnimation, AViewThatChangesSizeMakesTheCanvasAgainForItsNewPlace) {
  const int W = 60, H = 40;
  Gif Anim(W, H, 4);
  Anim.Loop(0).Control(-1, 10, 1).Image(W, H, Blocks(W, H, 10, 1, 15));
  Anim.Control(3, 10, 3).Image(W, H, Blocks(W, H, 5, 2, 15));
  Anim.Control(4, 10, 2).Image(30, 20, Blocks(30, 20, 5, 3, 15), 0, false, 10, 10);
  Anim.Control(5, 10, 0).Image(W, H, Blocks(W, H, 5, 4, 15));
  const Bytes Data = Anim.Trailer().Take();
  TPictureView View;
  View.SetSizeMode(smFit);
  View.SetViewSize(30, 30);
  View.ShowPicture(Ramp(70, 50));
  const TDisplayBitmap::TPtr Under = View.Display();
  View.ShowAnimation(std::make_unique<TGIFAnimator>(LoadGif(Data)));
  std::int64_t Now = 200;
  View.Animate(Now);
  for (const auto& [ViewW, ViewH] : {std::pair{40, 20}, std::pair{24, 36}}) {
    SCOPED_TRACE(ViewW);
    View.SetViewSize(ViewW, ViewH);
    View.ViewImage();
    const TCanvasPlace Place = TPictureView::AnimationPlace(W, H, ViewW, ViewH, smFit);
    TGIFAnimator Keeping(LoadGif(Data));
    Keeping.SetPlace(Place);
    TBitmap Want = TPictureView::AnimationCanvas(Under, W, H, Place);
    Keeping.Start(Want);
    for (std::int64_t Step : {0, 100, 100, 100, 100, 200}) {
      Now += Step;
      SCOPED_TRACE(Now);
      Keeping.AdvanceTo(Want, Now);
      View.Animate(Now);
      ASSERT_EQ(FirstDifference(*TDisplayBitmap::CanvasOf(View.Display()), Want), "");
    }
  }
}

// A GIF's source gives an animation only when it moves on a screen that fits, a new one each
// time; as a still picture, one that moves draws as its graphic draws it, one too large to
// compose in is its first frame.
TEST(GifPicture, ItsSourceGivesAnAnimationOnlyWhenItMovesOnAScreenThatFits) {
  const struct {
    const char* Name;
    Bytes Data;
    bool Moves;
    int Width;
  } Cases[] = {
      {"still", Gif(3, 2, 4).Image(3, 2, {0, 1, 2, 3, 0, 1}).Trailer().Take(), false, 3},
      {"moving", Gif(3, 2, 4).Image(3, 2, {0, 1, 2, 3, 0, 1}).Image(2, 1, {3, 3}, 0, false, 1, 1).Trailer().Take(),
       true, 3},
      {"moving on a huge screen", Gif(60000, 60000, 4).Image(2, 1, {0, 1}).Image(2, 1, {1, 1}).Trailer().Take(), false,
       2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TPictureSourcePtr Source = GIFSource(TPictureBytes(std::make_shared<const std::vector<std::uint8_t>>(C.Data)));
    EXPECT_EQ(Source->Width(), C.Width);
    std::unique_ptr<TAnimation> First = Source->Animation();
    ASSERT_EQ(bool(First), C.Moves);
    EXPECT_FALSE(Source->WorthKeeping());
    if (!C.Moves) continue;
    std::unique_ptr<TAnimation> Second = Source->Animation();
    ASSERT_TRUE(Second);
    EXPECT_NE(First.get(), Second.get());
    TBitmap Canvas(3, 2), Again(3, 2);
    First->Start(Canvas);
    Second->Start(Again);
    EXPECT_EQ(FirstDifference(Canvas, Again), "");
    EXPECT_EQ(First->NextDueMs(), 100);
    EXPECT_EQ(FirstDifference(SourcePixels(*Source, PixelRGB(255, 255, 255)),
                              RenderGraphic(*LoadGif(C.Data), PixelRGB(255, 255, 255))),
              "");
  }
}

// A still GIF as the slideshow takes it: an opaque one is decoded by its rows (interlaced ones
// too) and shows what its graphic draws; one with transparency is blended by its rows; one that
// moves is neither.
TEST(GifPicture, AnOpaqueStillGifIsDecodedByItsRowsAsItsGraphicDraws) {
  for (bool Interlaced : {false, true}) {
    SCOPED_TRACE(Interlaced);
    const Bytes Data = Gif(40, 30, 4).Image(37, 29, Pattern(37 * 29, 16, 5), 0, Interlaced).Trailer().Take();
    const TGIFPicture P = LoadGIFPicture(TPictureBytes(std::make_shared<const std::vector<std::uint8_t>>(Data)));
    ASSERT_FALSE(P.Animation);
    ASSERT_EQ(P.Still.Source->Opacity(), TOpacity::Opaque);
    ASSERT_FALSE(P.Still.Source->Graphic());
    EXPECT_EQ(P.Still.Source->Order(), Interlaced ? TRowOrder::OutOfOrder : TRowOrder::TopDown);
    EXPECT_EQ(P.Still.Width, 37);
    EXPECT_EQ(P.Still.Height, 29);
    const TBitmap Drawn = RenderGraphic(*LoadGif(Data), PixelRGB(255, 255, 255));
    for (TSizeMode Mode : {smCentre, smFit}) {
      const TPreparedView Got = PrepareView(nullptr, P.Still, 20, 24, Mode);
      const TViewImage Want = MakeViewImage(*TDisplayBitmap::OfPixels(Drawn), 20, 24, Mode);
      ASSERT_EQ(Got.View.At, Want.At);
      for (int Y = 0; Y < Want.Image.Height(); ++Y)
        for (int X = 0; X < Want.Image.Width(); ++X) ASSERT_EQ(Got.View.Image.Pixel(X, Y), Want.Image.Pixel(X, Y));
    }
  }
  const auto Still = [](const Bytes& Data) {
    return LoadGIFPicture(TPictureBytes(std::make_shared<const std::vector<std::uint8_t>>(Data)));
  };
  const TGIFPicture Keyed = Still(Gif(2, 1, 4).Control(1).Image(2, 1, {1, 2}).Trailer().Take());
  EXPECT_EQ(Keyed.Still.Source->Opacity(), TOpacity::Transparent);
  EXPECT_FALSE(Keyed.Still.Source->Graphic());
  EXPECT_EQ(Keyed.Still.Width, 2);
  EXPECT_TRUE(Still(Gif(2, 1, 4).Image(2, 1, {1, 2}).Image(2, 1, {2, 1}).Trailer().Take()).Animation);
  // A first image without colours fails: a still one when it is first decoded (as a picture
  // decoded by its rows does), one that moves when it starts.
  EXPECT_ANY_THROW(PrepareView(nullptr, Still(Gif(2, 1).Image(2, 1, {1, 1}, 0).Trailer().Take()).Still, 4, 4, smCentre));
  const TGIFPicture Broken = Still(Gif(2, 1).Image(2, 1, {1, 1}).Image(2, 1, {1, 1}).Trailer().Take());
  TBitmap Canvas(2, 1);
  EXPECT_ANY_THROW(Broken.Animation->Start(Canvas));
}

// A still GIF with a transparent colour shows what lies beneath where its graphic lets it
// through, in every size mode, whether it is kept as its bytes (larger than the view) or blended
// into pixels; so does a picture drawn over it in turn. Its damage is a failure to load it.
TEST(GifPicture, AStillGifWithTransparencyShowsWhatLiesBeneathAsItsGraphicDraws) {
  TBitmap Beneath(60, 50);
  for (int Y = 0; Y < 50; ++Y)
    for (int X = 0; X < 60; ++X) Beneath.Pixel(X, Y) = PixelRGB(std::uint8_t(4 * X), std::uint8_t(5 * Y), 90);
  const TDisplayBitmap::TPtr Before = TDisplayBitmap::OfPixels(Beneath);
  const struct {
    const char* Name;
    Bytes Data;
  } Cases[] = {
      {"keyed by index", Gif(48, 40, 4).Control(3).Image(47, 37, Pattern(47 * 37, 16, 7)).Trailer().Take()},
      {"interlaced, off the screen's origin", Gif(50, 40, 4).Control(0).Image(41, 39, Pattern(41 * 39, 5, 3), 0, true, 6, 1).Trailer().Take()},
      {"two colours keyed by white", Gif(40, 30, 1).Control(0).Image(40, 30, Pattern(40 * 30, 2, 9), 1).Trailer().Take()},
  };
  const struct {
    int W, H;
    TSizeMode Mode;
  } Views[] = {{0, 0, smFit},      {20, 15, smCentre}, {100, 90, smCentre}, {25, 40, smFit},
               {25, 20, smFill},  {30, 10, smStretch}, {100, 90, smStretch}};
  const auto Still = [](const Bytes& Data) {
    return LoadGIFPicture(TPictureBytes(std::make_shared<const std::vector<std::uint8_t>>(Data)));
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TGIFPicture P = Still(C.Data);
    ASSERT_FALSE(P.Animation);
    ASSERT_EQ(P.Still.Source->Opacity(), TOpacity::Transparent);
    const int W = P.Still.Width, H = P.Still.Height;
    const auto Whole = [&] {
      std::shared_ptr<TGraphic> G = LoadGif(C.Data);
      return PictureFileOf(G);
    };
    for (const auto& V : Views) {
      SCOPED_TRACE(std::to_string(V.W) + "x" + std::to_string(V.H) + " " + SizeModeName(V.Mode));
      const TPreparedView Expected = PrepareView(Before, Whole(), V.W, V.H, V.Mode);
      const TPreparedView Got = PrepareView(Before, P.Still, V.W, V.H, V.Mode);
      EXPECT_EQ(Got.View.At, Expected.View.At);
      EXPECT_EQ(FirstDifference(Got.View.Image, Expected.View.Image), "");
      EXPECT_EQ(FirstDifference(Got.Display->Region(TRect{0, 0, W, H}), Expected.Display->Region(TRect{0, 0, W, H})), "");
      // A picture drawn over it sees what it showed.
      const Bytes Next = Gif(35, 45, 4).Control(2).Image(35, 45, Pattern(35 * 45, 16, 4)).Trailer().Take();
      std::shared_ptr<TGraphic> NG = LoadGif(Next);
      const TPreparedView ExpectedOver = PrepareView(Expected.Display, PictureFileOf(NG), V.W, V.H, V.Mode);
      const TPreparedView GotOver = PrepareView(Got.Display, Still(Next).Still, V.W, V.H, V.Mode);
      EXPECT_EQ(FirstDifference(GotOver.View.Image, ExpectedOver.View.Image), "");
      EXPECT_EQ(FirstDifference(GotOver.Display->Region(TRect{0, 0, 35, 45}), ExpectedOver.Display->Region(TRect{0, 0, 35, 45})), "");
    }
  }
  // Data cut off inside the pixels: the load refuses it whole; by its rows its first drawing
  // does, leaving the display bitmap as it was, whatever the view shows.
  Bytes Cut = Gif(40, 30, 4).Control(3).Image(40, 30, Pattern(40 * 30, 16, 7)).Trailer().Take();
  Cut.resize(Cut.size() / 2);
  EXPECT_ANY_THROW(LoadGif(Cut)->Frames[0]->DecodedBitmap());
  ASSERT_EQ(Still(Cut).Still.Source->Opacity(), TOpacity::Transparent);
  for (const auto& V : Views) {
    SCOPED_TRACE(std::to_string(V.W) + "x" + std::to_string(V.H));
    TDisplayBitmap::TPtr Failed = Before;
    EXPECT_ANY_THROW(PrepareView(Before, Still(Cut).Still, V.W, V.H, V.Mode, &Failed));
    EXPECT_EQ(Failed, Before);
  }
}

// ---- against ImageMagick -----------------------------------------------------------------------

// Generated animations: frames of random sizes and offsets with random disposals, transparency
// on some; every composed state must equal ImageMagick's coalesced frame, alpha 0 where the
// canvas shows through.
TEST(GifAnimationCoalesce, EveryStateEqualsImageMagicksCoalescedFrame) {
  if (!fs::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
  const fs::path Dir = fs::temp_directory_path() / ("gif_anim_" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  unsigned Seed = 7;
  const auto Random = [&](unsigned N) {
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 16) % N;
  };
  int Compared = 0;
  for (int File = 0; File < 12; ++File) {
    SCOPED_TRACE(File);
    const int W = 8 + int(Random(40)), H = 8 + int(Random(30));
    const int Frames = 2 + int(Random(6));
    Gif Anim(W, H, 4);
    Anim.Loop(0);
    for (int K = 0; K < Frames; ++K) {
      const int FW = 1 + int(Random(unsigned(W))), FH = 1 + int(Random(unsigned(H)));
      const int L = int(Random(unsigned(W - FW + 1))), T = int(Random(unsigned(H - FH + 1)));
      // Every frame names a transparent entry, the unused 15 where it has none: ImageMagick's
      // canvas then starts transparent, as ours starts with what lies beneath.
      const int Transparent = Random(2) ? int(Random(15)) : 15;
      Anim.Control(Transparent, 10, int(Random(4)));
      Anim.Image(FW, FH, Pattern(std::size_t(FW * FH), 15, Seed), 0, Random(3) == 0, L, T);
    }
    const Bytes Data = Anim.Trailer().Take();
    const fs::path In = Dir / ("anim" + std::to_string(File) + ".gif");
    std::ofstream(In, std::ios::binary)
        .write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
    const std::string Out = (Dir / ("anim" + std::to_string(File) + "_%d.png")).string();
    ASSERT_EQ(std::system(("/usr/bin/convert '" + In.string() + "' -coalesce '" + Out + "'").c_str()),
              0);

    // Given its origin, so that what it lets go and makes again is compared too.
    TGIFAnimator A(LoadGif(Data));
    TBitmap Canvas(A.Width(), A.Height(), kUnpainted);
    A.Start(Canvas, std::make_shared<TCountedOrigin>(Canvas));
    for (int K = 0; K < Frames; ++K) {
      SCOPED_TRACE(K);
      A.AdvanceTo(Canvas, 100 * K);
      ASSERT_EQ(A.CurrentFrame(), std::size_t(K));
      EXPECT_LE(A.HeldPixels(), std::int64_t(W) * H);
      const fs::path Ref = Dir / ("anim" + std::to_string(File) + "_" + std::to_string(K) + ".png");
      int RW = 0, RH = 0, N = 0;
      stbi_uc* Png = stbi_load(Ref.string().c_str(), &RW, &RH, &N, 4);
      ASSERT_NE(Png, nullptr);
      ASSERT_EQ(RW, W);
      ASSERT_EQ(RH, H);
      int Wrong = 0;
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
          const stbi_uc* R = Png + 4 * (Y * W + X);
          const TPixel Got = Canvas.Pixel(X, Y);
          Wrong += R[3] == 0 ? Got != kUnpainted : Got != PixelRGB(R[0], R[1], R[2]);
        }
      stbi_image_free(Png);
      EXPECT_EQ(Wrong, 0);
      ++Compared;
    }
  }
  fs::remove_all(Dir);
  EXPECT_GE(Compared, 30);
}

}  // namespace
