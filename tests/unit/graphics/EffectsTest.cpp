// The show's effects frame by frame: what moves where at the start, a quarter, half way and the
// end of a transition, and the part of a picture that pan and zoom shows at each moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "graphics/Blend.h"
#include "graphics/Motion.h"
#include "graphics/Transitions.h"

namespace {

// Every pixel names its frame and its place, so that a frame tells where each pixel came from.
TBitmap Labelled(int W, int H, std::uint8_t Frame) {
  TBitmap B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) B.Pixel(X, Y) = PixelRGB(std::uint8_t(X), std::uint8_t(Y), Frame);
  return B;
}

bool SameFrame(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X)
      if (A.Pixel(X, Y) != B.Pixel(X, Y)) return false;
  return true;
}

constexpr std::uint8_t Old = 1, New = 2;
constexpr int W = 40, H = 20;

}  // namespace

TEST(Transitions, EasingStartsAndEndsAtRest) {
  EXPECT_EQ(EaseInOut(0), 0);
  EXPECT_EQ(EaseInOut(1), 1);
  EXPECT_EQ(EaseInOut(0.5), 0.5);
  EXPECT_DOUBLE_EQ(EaseInOut(0.25), 0.15625);
  EXPECT_EQ(EaseInOut(-1), 0);
  EXPECT_EQ(EaseInOut(2), 1);
  EXPECT_LT(EaseInOut(0.01), 0.001);  // slow off the mark
}

// Offsets at a quarter: 6 of 40 columns, 3 of 20 rows; half way: 20 and 10.
TEST(Transitions, EachKindMovesItsFramesAtAQuarterAndHalfWay) {
  struct TSample {
    int X, Y;
    std::uint8_t Frame;
    int SX, SY;
  };
  struct TCase {
    const char* Name;
    TTransition Kind;
    TSide Side;
    int AtMs;
    std::vector<TSample> Samples;
  } Cases[] = {
      {"push from the right", TTransition::Push, TSide::Right, 250,
       {{0, 0, Old, 6, 0}, {33, 5, Old, 39, 5}, {34, 5, New, 0, 5}, {39, 19, New, 5, 19}}},
      {"push from the left", TTransition::Push, TSide::Left, 250,
       {{0, 0, New, 34, 0}, {5, 0, New, 39, 0}, {6, 0, Old, 0, 0}, {39, 7, Old, 33, 7}}},
      {"push from the top", TTransition::Push, TSide::Top, 250,
       {{0, 0, New, 0, 17}, {3, 2, New, 3, 19}, {0, 3, Old, 0, 0}, {7, 19, Old, 7, 16}}},
      {"push from the bottom", TTransition::Push, TSide::Bottom, 500,
       {{0, 0, Old, 0, 10}, {4, 9, Old, 4, 19}, {4, 10, New, 4, 0}, {39, 19, New, 39, 9}}},
      {"slide from the right", TTransition::Slide, TSide::Right, 250,
       {{0, 0, Old, 0, 0}, {33, 0, Old, 33, 0}, {34, 0, New, 0, 0}, {39, 3, New, 5, 3}}},
      {"slide from the left", TTransition::Slide, TSide::Left, 500,
       {{0, 0, New, 20, 0}, {19, 0, New, 39, 0}, {20, 0, Old, 20, 0}}},
      {"slide from the bottom", TTransition::Slide, TSide::Bottom, 250,
       {{0, 16, Old, 0, 16}, {0, 17, New, 0, 0}, {9, 19, New, 9, 2}}},
      {"wipe from the right", TTransition::Wipe, TSide::Right, 250,
       {{33, 0, Old, 33, 0}, {34, 0, New, 34, 0}, {39, 19, New, 39, 19}}},
      {"wipe from the left", TTransition::Wipe, TSide::Left, 500, {{19, 4, New, 19, 4}, {20, 4, Old, 20, 4}}},
      {"wipe from the top", TTransition::Wipe, TSide::Top, 500, {{0, 9, New, 0, 9}, {0, 10, Old, 0, 10}}},
      // Half size, centred: columns 10..29, rows 5..14, each the nearest of every other pixel.
      {"zoom", TTransition::Zoom, TSide::Right, 500,
       {{9, 5, Old, 9, 5}, {10, 4, Old, 10, 4}, {10, 5, New, 1, 1}, {29, 14, New, 39, 19}, {30, 14, Old, 30, 14},
        {20, 10, New, 21, 11}}},
      {"zoom a quarter in", TTransition::Zoom, TSide::Left, 250, {{16, 8, Old, 16, 8}, {17, 8, New, 3, 3}, {17, 9, New, 3, 10}, {22, 10, New, 36, 16}, {23, 10, Old, 23, 10}}},
  };
  const TBitmap From = Labelled(W, H, Old), To = Labelled(W, H, New);
  for (const TCase& C : Cases) {
    TBitmap Out;
    TransitionFrame(C.Kind, C.Side, From, To, C.AtMs, 1000, Out);
    ASSERT_EQ(Out.Width(), W) << C.Name;
    for (const TSample& S : C.Samples)
      EXPECT_EQ(Out.Pixel(S.X, S.Y), PixelRGB(std::uint8_t(S.SX), std::uint8_t(S.SY), S.Frame))
          << C.Name << " at " << S.X << "," << S.Y;
  }
}

// Every kind starts on the old frame and ends exactly on the new one (also past its end, and
// at once for a length of 0); the fade is today's blend throughout.
TEST(Transitions, EveryKindIsExactAtItsEnds) {
  const TBitmap From = Labelled(W, H, Old), To = Labelled(W, H, New);
  for (int K = 0; K <= int(TTransition::Random); ++K)
    for (TSide Side : {TSide::Right, TSide::Left, TSide::Top, TSide::Bottom}) {
      const auto Kind = TTransition(K);
      TBitmap Out;
      TransitionFrame(Kind, Side, From, To, 0, 1000, Out);
      EXPECT_TRUE(SameFrame(Out, From)) << K;
      for (long long At : {1000ll, 1500ll}) {
        TransitionFrame(Kind, Side, From, To, At, 1000, Out);
        EXPECT_TRUE(SameFrame(Out, To)) << K << " at " << At;
      }
      TransitionFrame(Kind, Side, From, To, 0, 0, Out);
      EXPECT_TRUE(SameFrame(Out, To)) << K << " of length 0";
    }
  for (int At : {1, 250, 500, 999}) {
    TBitmap Out, Blend;
    TransitionFrame(TTransition::Fade, TSide::Right, From, To, At, 1000, Out);
    BlendFrames(From, To, FadeWeight(At, 1000), Blend);
    EXPECT_TRUE(SameFrame(Out, Blend)) << At;
  }
  TBitmap Out;
  EXPECT_THROW(TransitionFrame(TTransition::Push, TSide::Right, From, Labelled(W, H + 1, New), 10, 100, Out),
               EInvalidGraphicOperation);
}

TEST(Transitions, RandomTakesAnotherKindAtEachChange) {
  std::set<TTransition> Seen;
  TTransition Before = TransitionForChange(TTransition::Random, 0);
  for (std::uint64_t I = 1; I < 200; ++I) {
    const TTransition Kind = TransitionForChange(TTransition::Random, I);
    EXPECT_NE(Kind, Before) << I;
    EXPECT_NE(Kind, TTransition::Random) << I;
    EXPECT_EQ(Kind, TransitionForChange(TTransition::Random, I)) << I;  // the same every time
    Seen.insert(Kind);
    Before = Kind;
  }
  EXPECT_EQ(Seen.size(), 5u);
  for (TTransition Kind : {TTransition::Fade, TTransition::Push, TTransition::Zoom})
    EXPECT_EQ(TransitionForChange(Kind, 7), Kind);
}

TEST(Motion, OffShowsTheWholeFrameAlways) {
  const TMotionPath Path = MotionPathFor(TMotion::Off, 3);
  EXPECT_EQ(Path, TMotionPath{});
  const TBitmap Frame = Labelled(W, H, Old);
  for (double T : {0.0, 0.25, 0.5, 1.0}) {
    const TSourceRect R = MotionSourceRect(Path, W, H, T);
    EXPECT_EQ(R.Left, 0);
    EXPECT_EQ(R.Top, 0);
    EXPECT_EQ(R.Width, W);
    EXPECT_EQ(R.Height, H);
    TBitmap Out;
    DrawMotionFrame(Frame, R, Out);
    EXPECT_TRUE(SameFrame(Out, Frame)) << T;
  }
}

// Each picture zooms in or out between the whole frame and the setting's zoom, toward a point of
// its own, smoothly: at 60 frames a second over five seconds no edge of the shown part of a
// 1920x1080 frame moves a pixel between two frames.
TEST(Motion, EachPictureZoomsInOrOutTowardAPointOfItsOwn) {
  for (TMotion Motion : {TMotion::Gentle, TMotion::Lively}) {
    const double Zoom = MotionZoom(Motion);
    std::set<std::pair<int, int>> Focuses;
    int Ins = 0;
    for (std::uint32_t Seed = 0; Seed < 40; ++Seed) {
      const TMotionPath P = MotionPathFor(Motion, Seed);
      EXPECT_EQ(P, MotionPathFor(Motion, Seed));
      const bool In = P.StartZoom == 1.0;
      Ins += In;
      EXPECT_EQ(In ? P.EndZoom : P.StartZoom, Zoom) << Seed;
      EXPECT_EQ(In ? P.StartZoom : P.EndZoom, 1.0) << Seed;
      EXPECT_GE(P.FocusX, 0.125);
      EXPECT_LE(P.FocusX, 0.875);
      EXPECT_GE(P.FocusY, 0.125);
      EXPECT_LE(P.FocusY, 0.875);
      Focuses.insert({int(P.FocusX * 100), int(P.FocusY * 100)});
      TSourceRect Last = MotionSourceRect(P, 1920, 1080, 0);
      for (int Frame = 1; Frame <= 300; ++Frame) {
        const TSourceRect R = MotionSourceRect(P, 1920, 1080, Frame / 300.0);
        EXPECT_GE(R.Left, 0);
        EXPECT_GE(R.Top, 0);
        EXPECT_LE(R.Left + R.Width, 1920 + 1e-9);
        EXPECT_LE(R.Top + R.Height, 1080 + 1e-9);
        EXPECT_LT(std::abs(R.Left - Last.Left), 1.0) << Seed << " " << Frame;
        EXPECT_LT(std::abs(R.Left + R.Width - Last.Left - Last.Width), 1.0) << Seed << " " << Frame;
        // The focus point stays where it lies in the frame.
        EXPECT_NEAR(R.Left + P.FocusX * R.Width, P.FocusX * 1920, 1e-6);
        Last = R;
      }
    }
    EXPECT_GT(Ins, 10);
    EXPECT_LT(Ins, 30);
    EXPECT_GT(Focuses.size(), 30u);
  }
  EXPECT_EQ(MotionZoom(TMotion::Gentle), 1.08);
  EXPECT_EQ(MotionZoom(TMotion::Lively), 1.15);
}

// A zoom in toward the middle: the whole frame at the start, 1.15 times smaller at the end,
// the square root of it half way (an even pace to the eye).
TEST(Motion, TheShownPartAtAQuarterHalfWayAndTheEnd) {
  const TMotionPath P{1.0, 1.15, 0.5, 0.25};
  const struct {
    double T, Zoom;
  } Cases[] = {{0, 1}, {0.25, std::pow(1.15, 0.25)}, {0.5, std::sqrt(1.15)}, {1, 1.15}};
  for (const auto& C : Cases) {
    const TSourceRect R = MotionSourceRect(P, 1150, 460, C.T);
    EXPECT_NEAR(R.Width, 1150 / C.Zoom, 1e-9) << C.T;
    EXPECT_NEAR(R.Height, 460 / C.Zoom, 1e-9) << C.T;
    EXPECT_NEAR(R.Left, (1150 - R.Width) / 2, 1e-9) << C.T;
    EXPECT_NEAR(R.Top, (460 - R.Height) / 4, 1e-9) << C.T;
  }
  const TSourceRect End = MotionSourceRect(P, 1150, 460, 1);
  EXPECT_NEAR(End.Left, 75, 1e-9);
  EXPECT_NEAR(End.Width, 1000, 1e-9);
}

// The part is scaled up bilinearly: a ramp stays a ramp, a flat colour stays flat.
TEST(Motion, ThePartIsScaledToTheWholeFrame) {
  TBitmap Ramp(32, 4);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 32; ++X) Ramp.Pixel(X, Y) = PixelRGB(std::uint8_t(X * 8), 100, 7);
  TBitmap Out;
  DrawMotionFrame(Ramp, TSourceRect{8, 0, 16, 4}, Out);
  ASSERT_EQ(Out.Width(), 32);
  // Output column X shows source column 8 + (X + 0.5) / 2 - 0.5.
  const struct {
    int X;
    std::uint8_t Red;
  } Columns[] = {{0, 62}, {1, 66}, {2, 70}, {15, 122}, {31, 186}};
  for (const auto& C : Columns) {
    EXPECT_EQ(Out.Pixel(C.X, 2), PixelRGB(C.Red, 100, 7)) << C.X;
  }
  TBitmap Flat(50, 30, PixelRGB(9, 200, 31));
  DrawMotionFrame(Flat, MotionSourceRect(MotionPathFor(TMotion::Lively, 5), 50, 30, 0.37), Out);
  EXPECT_TRUE(SameFrame(Out, Flat));
}

// Every channel of every pixel, in the blocks the rows are worked in and in the columns left
// over, is the two-by-two weighing of its four source pixels at 1/256 of a pixel, in the widest
// vector loops this processor has and in the SSE2 ones older processors take.
TEST(Motion, EachChannelIsWeighedOnItsOwnAtEveryColumn) {
  for (TVectorUnits Units : {TVectorUnits::Widest, TVectorUnits::Sse2}) {
    SCOPED_TRACE(Units == TVectorUnits::Widest ? "widest" : "SSE2");
    std::uint32_t Seed = 12345;
    const auto Channel = [](TPixel P, int Shift) { return int(P >> Shift & 0xFF); };
    for (const auto& [FrameW, FrameH] : {std::pair{7, 3}, {8, 5}, {9, 4}, {37, 6}}) {
      TBitmap Noise = TBitmap::ForOverwrite(FrameW, FrameH);
      for (int Y = 0; Y < FrameH; ++Y)
        for (int X = 0; X < FrameW; ++X) Noise.Pixel(X, Y) = (Seed = Seed * 1664525u + 1013904223u);
      const TSourceRect Source{FrameW * 0.1, FrameH * 0.05, FrameW / 1.15, FrameH / 1.15};
      TBitmap Out;
      DrawMotionFrame(Noise, Source, Out, Units);
      const auto Tap = [](int I, double Start, double Extent, int Count, int& Index, int& Weight) {
        const int Fixed = int(std::lround(std::clamp(Start + (I + 0.5) * Extent / Count - 0.5, 0.0, Count - 1.0) * 256));
        Index = Fixed >> 8;
        Weight = Index + 1 < Count ? Fixed & 255 : 0;
      };
      for (int Y = 0; Y < FrameH; ++Y)
        for (int X = 0; X < FrameW; ++X) {
          int SX, WX, SY, WY;
          Tap(X, Source.Left, Source.Width, FrameW, SX, WX);
          Tap(Y, Source.Top, Source.Height, FrameH, SY, WY);
          const int SX1 = std::min(SX + 1, FrameW - 1), SY1 = std::min(SY + 1, FrameH - 1);
          for (int Shift = 0; Shift < 32; Shift += 8) {
            const auto Down = [&](int Column) {
              return (Channel(Noise.Pixel(Column, SY), Shift) * (256 - WY) +
                      Channel(Noise.Pixel(Column, SY1), Shift) * WY + 128) >> 8;
            };
            const int Expected = (Down(SX) * (256 - WX) + Down(SX1) * WX + 128) >> 8;
            ASSERT_EQ(Channel(Out.Pixel(X, Y), Shift), Expected) << FrameW << " " << X << "," << Y << " " << Shift;
          }
        }
    }
  }
}
