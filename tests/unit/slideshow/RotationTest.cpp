// The choice of the next picture: table order, failures remembered and passed over, and a tick
// that gives up within its budget.
#include <gtest/gtest.h>

#include <algorithm>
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

// In a shuffled order the rounds hold every picture that shows once, and a picture that failed
// is not tried again in later rounds.
TEST(Rotation, AShuffledOrderKeepsItsRoundsAndPassesOverFailures) {
  for (std::uint32_t Seed = 0; Seed < 200; ++Seed) {
    TPictureRotation Rotation(5, TPictureOrder(5, true, Seed));
    TShow Show{{3}, {}};
    const std::vector<int> Shown = Ticks(Rotation, Show, 40);
    EXPECT_EQ(std::count(Show.Tried.begin(), Show.Tried.end(), 3), 1) << Seed;
    for (std::size_t I = 1; I < Shown.size(); ++I) ASSERT_NE(Shown[I], Shown[I - 1]) << Seed;
    // Once 3 has failed, each round of the order brings the other four once each.
    const std::multiset<int> All(Shown.begin(), Shown.end());
    for (const int Good : {0, 1, 2, 4}) EXPECT_GE(All.count(Good), 8u) << Seed << " " << Good;
    EXPECT_EQ(All.count(3), 0u) << Seed;
    // What a decoder working one picture ahead is told follows the next one is what shows then.
    const int Upcoming = Rotation.Next().value_or(-1);
    const std::optional<int> Ahead = Rotation.After(Upcoming);
    EXPECT_EQ(Rotation.Tick(std::ref(Show)), Upcoming) << Seed;
    EXPECT_EQ(Rotation.Next(), Ahead) << Seed;
  }
}
