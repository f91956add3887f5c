// The metafiles kept between showings: the last used within a bound in pixels.
#include <gtest/gtest.h>

#include <memory>

#include "slideshow/playedmetafiles.h"

namespace {

std::shared_ptr<const TGraphic> Played(int W, int H) { return std::make_shared<const TBitmap>(W, H); }

}  // namespace

TEST(PlayedMetafiles, KeepsThoseUsedLastWithinTheirBound) {
  TPlayedMetafiles Kept(2 * 100 * 100);
  const TPlayedKey A{100, 10, 100, 100}, B{200, 10, 100, 100}, C{300, 10, 100, 100};
  const auto PlayedA = Played(100, 100);
  Kept.Keep(A, PlayedA);
  Kept.Keep(B, Played(100, 100));
  EXPECT_EQ(Kept.Find(A), PlayedA);  // and A is now the last used
  Kept.Keep(C, Played(100, 100));    // so B, used longest ago, goes
  EXPECT_EQ(Kept.Find(B), nullptr);
  EXPECT_EQ(Kept.Find(A), PlayedA);
  EXPECT_NE(Kept.Find(C), nullptr);
  EXPECT_EQ(Kept.Pixels(), 2 * 100 * 100);

  // The same piece fitted to another shown size is another picture.
  EXPECT_EQ(Kept.Find(TPlayedKey{100, 10, 50, 50}), nullptr);
  // One larger than the bound is not kept, and nothing goes for it.
  Kept.Keep(TPlayedKey{400, 10, 100, 100}, Played(200, 101));
  EXPECT_EQ(Kept.Find(TPlayedKey{400, 10, 100, 100}), nullptr);
  EXPECT_NE(Kept.Find(A), nullptr);
  EXPECT_NE(Kept.Find(C), nullptr);
  // Kept again under its key: it replaces itself.
  const auto Again = Played(100, 100);
  Kept.Keep(A, Again);
  EXPECT_EQ(Kept.Find(A), Again);
  EXPECT_NE(Kept.Find(C), nullptr);
  EXPECT_EQ(Kept.Pixels(), 2 * 100 * 100);
}
