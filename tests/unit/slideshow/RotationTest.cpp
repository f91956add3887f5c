// The choice of the next picture: table order, failures remembered and passed over, and a tick
// that gives up within its budget.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "slideshow/rotation.h"

namespace {

// Shows pictures by index; those in Bad fail. Records every attempt.
struct TShow {
  std::set<int> Bad;
  std::vector<int> Tried;
  void operator()(int Index) {
    Tried.push_back(Index);
    if (Bad.count(Index)) throw std::runtime_error("cannot be shown");
  }
};

std::vector<int> Ticks(TPictureRotation& Rotation, TShow& Show, int N, const TRotationBudget& Budget = {}) {
  std::vector<int> Shown;
  for (int I = 0; I < N; ++I) Shown.push_back(Rotation.Tick(std::ref(Show), Budget).value_or(-1));
  return Shown;
}

}  // namespace

TEST(Rotation, TableOrderWithFailuresPassedOverAndNotTriedAgain) {
  TPictureRotation Rotation(4);
  TShow Show{{1, 3}, {}};
  EXPECT_EQ(Ticks(Rotation, Show, 5), (std::vector<int>{0, 2, 0, 2, 0}));
  EXPECT_EQ(Show.Tried, (std::vector<int>{0, 1, 2, 3, 0, 2, 0}));
  EXPECT_EQ(Rotation.After(0), 2);
  EXPECT_EQ(Rotation.After(2), 0);
  EXPECT_FALSE(Rotation.AllFailed());
}

TEST(Rotation, NothingLeftToTryOnceEveryPictureFailed) {
  for (const int Count : {0, 1, 3}) {
    TPictureRotation Rotation(Count);
    TShow Show;
    for (int I = 0; I < Count; ++I) Show.Bad.insert(I);
    EXPECT_EQ(Ticks(Rotation, Show, 3), (std::vector<int>{-1, -1, -1})) << Count;
    EXPECT_EQ(int(Show.Tried.size()), Count) << "each tried once";
    EXPECT_TRUE(Rotation.AllFailed());
    EXPECT_FALSE(Rotation.Next());
    EXPECT_FALSE(Rotation.After(0));
  }
}

TEST(Rotation, ATickStopsWithinItsBudgetAndTheNextGoesOnWhereItStopped) {
  TShow Show;
  for (int I = 0; I < 99; ++I) Show.Bad.insert(I);
  TPictureRotation ByTries(100);
  EXPECT_EQ(Ticks(ByTries, Show, 12, {8, std::chrono::hours(1)}).back(), -1);
  EXPECT_EQ(Show.Tried.size(), 96u);
  EXPECT_EQ(ByTries.Tick(std::ref(Show), {8, std::chrono::hours(1)}), 99);  // 96..99

  // By time: every attempt takes 100 ms of a clock the test turns.
  auto Clock = std::chrono::steady_clock::time_point();
  TPictureRotation ByTime(100);
  TShow Slow{Show.Bad, {}};
  auto Now = [&] { return Clock; };
  auto Step = [&](int Index) {
    Clock += std::chrono::milliseconds(100);
    Slow(Index);
  };
  EXPECT_FALSE(ByTime.Tick(Step, {1000, std::chrono::milliseconds(250)}, Now));
  EXPECT_EQ(Slow.Tried, (std::vector<int>{0, 1, 2}));
}
