// The cross-fade's pixels against a plain per-channel reference, and its weights over time.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/Blend.h"
#include "rtl/SysUtils.h"

namespace {

// Each channel on its own, in floating point: From + (To - From) * Weight / 256, halves up.
TPixel ReferenceBlend(TPixel A, TPixel B, int Weight) {
  TPixel Out = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const double X = (A >> Shift) & 0xFF, Y = (B >> Shift) & 0xFF;
    const auto V = std::uint32_t(std::floor(X + (Y - X) * Weight / 256.0 + 0.5));
    Out |= V << Shift;
  }
  return Out;
}

// Pseudo-random pixels with the extremes mixed in, an odd width so that no vector loop ends
// evenly.
TBitmap Noise(int W, int H, std::uint32_t Seed) {
  TBitmap B(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      Seed = Seed * 1664525u + 1013904223u;
      const std::uint32_t Pick = Seed >> 29;
      B.Pixel(X, Y) = Pick == 0 ? 0u : Pick == 1 ? 0xFFFFFFFFu : Seed;
    }
  return B;
}

}  // namespace

TEST(Blend, EveryWeightMatchesTheReferenceInEveryChannel) {
  const TBitmap From = Noise(37, 11, 1), To = Noise(37, 11, 2);
  TBitmap Out;
  for (int Weight = 0; Weight <= FadeSteps; ++Weight) {
    BlendFrames(From, To, Weight, Out);
    ASSERT_EQ(Out.Width(), 37);
    ASSERT_EQ(Out.Height(), 11);
    for (int Y = 0; Y < 11; ++Y)
      for (int X = 0; X < 37; ++X)
        ASSERT_EQ(Out.Pixel(X, Y), ReferenceBlend(From.Pixel(X, Y), To.Pixel(X, Y), Weight))
            << "weight " << Weight << " at " << X << "," << Y;
  }
  // The ends are the frames themselves.
  BlendFrames(From, To, 0, Out);
  EXPECT_TRUE(std::equal(Out.ScanLine(0), Out.ScanLine(0) + 37 * 11, From.ScanLine(0)));
  BlendFrames(From, To, FadeSteps, Out);
  EXPECT_TRUE(std::equal(Out.ScanLine(0), Out.ScanLine(0) + 37 * 11, To.ScanLine(0)));
}

TEST(Blend, InPlaceAndMismatchedSizes) {
  TBitmap From = Noise(5, 3, 7);
  const TBitmap Copy = From, To = Noise(5, 3, 8);
  BlendFrames(From, To, 100, From);
  EXPECT_EQ(From.Pixel(4, 2), ReferenceBlend(Copy.Pixel(4, 2), To.Pixel(4, 2), 100));
  TBitmap Out;
  EXPECT_THROW(BlendFrames(From, TBitmap(5, 4), 10, Out), EInvalidGraphicOperation);
  BlendFrames(TBitmap(), TBitmap(), 10, Out);  // nothing to blend
}

TEST(Blend, WeightRisesOverTheFadeAndEndsWhole) {
  struct Case {
    long long Elapsed;
    int Fade, Weight;
  } Cases[] = {{0, 1000, 0},      {-5, 1000, 0},    {500, 1000, 128}, {999, 1000, 255},
               {1000, 1000, 256}, {7000, 1000, 256}, {0, 0, 256},      {123, 0, 256},
               {2500, 5000, 128}};
  for (const auto& C : Cases) EXPECT_EQ(FadeWeight(C.Elapsed, C.Fade), C.Weight) << C.Elapsed << "/" << C.Fade;
}

TEST(Blend, FrameIntervalFollowsTheDisplayUpTo60PerSecond) {
  const std::pair<int, int> Cases[] = {{60, 17}, {50, 20}, {30, 34}, {75, 17}, {144, 17}, {0, 17}, {1, 17}, {-5, 17}};
  for (const auto& [Hz, Ms] : Cases) EXPECT_EQ(FadeFrameInterval(Hz), Ms) << Hz;
}

// Frames come from the clock: whichever moments are drawn, each is the blend of its time, and
// the first moment at or past the end is the new frame itself, however few came before it.
TEST(Blend, AFadeRunsOnTheClockAndAlwaysEndsOnTheNewFrame) {
  const TBitmap Old(4, 2, PixelRGB(0, 0, 0)), New(4, 2, PixelRGB(200, 100, 40));
  TFrameFade Fade;
  Fade.Start(Old, 1000, 1000);
  ASSERT_TRUE(Fade.Active());
  EXPECT_EQ(Fade.FrameAt(New, 1000).Pixel(0, 0), Old.Pixel(0, 0));
  EXPECT_EQ(Fade.FrameAt(New, 1500).Pixel(3, 1), PixelRGB(100, 50, 20));
  // A slow machine: the next frame it manages is past the end.
  EXPECT_EQ(&Fade.FrameAt(New, 2300), &New);
  EXPECT_FALSE(Fade.Active());

  // A change in mid-fade goes on from the blend on screen.
  const TBitmap Third(4, 2, PixelRGB(0, 0, 0));
  Fade.Start(Old, 0, 1000);
  EXPECT_EQ(Fade.FrameAt(New, 500).Pixel(0, 0), PixelRGB(100, 50, 20));
  Fade.Start(New, 500, 1000);
  EXPECT_EQ(Fade.FrameAt(Third, 500).Pixel(0, 0), PixelRGB(100, 50, 20));
  EXPECT_EQ(Fade.FrameAt(Third, 1000).Pixel(0, 0), PixelRGB(50, 25, 10));

  // No fade: a cut. A view resized in mid-fade shows its new frame at once.
  Fade.Start(Old, 0, 0);
  EXPECT_FALSE(Fade.Active());
  Fade.Start(Old, 0, 1000);
  const TBitmap Bigger(5, 2);
  EXPECT_EQ(&Fade.FrameAt(Bigger, 10), &Bigger);
  EXPECT_FALSE(Fade.Active());
}
