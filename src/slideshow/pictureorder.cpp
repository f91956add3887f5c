#include "slideshow/pictureorder.h"

#include <chrono>
#include <numeric>
#include <utility>

TPictureOrder::TPictureOrder(int Count, bool Shuffle, std::uint32_t Seed)
    : FRound(std::size_t(Count > 0 ? Count : 0)), FShuffle(Shuffle), FState(Seed) {
  std::iota(FRound.begin(), FRound.end(), 0);
  FAt = FRound.size();  // the first Next starts a round
}

std::uint32_t TPictureOrder::Random(std::uint32_t Below) {
  // SplitMix64: the same sequence on every compiler, unlike the standard distributions.
  std::uint64_t Z = (FState += 0x9E3779B97F4A7C15ull);
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
  Z ^= Z >> 31;
  return std::uint32_t(((Z >> 32) * Below) >> 32);
}

void TPictureOrder::NewRound() {
  FAt = 0;
  if (!FShuffle || FRound.size() < 2) return;
  for (std::size_t I = FRound.size() - 1; I > 0; --I) std::swap(FRound[I], FRound[Random(std::uint32_t(I + 1))]);
  // The round's first picture must not be the one just shown: it trades places with any other.
  if (FRound.front() == FLast)
    std::swap(FRound.front(), FRound[1 + Random(std::uint32_t(FRound.size() - 1))]);
}

int TPictureOrder::Next() {
  if (FRound.empty()) return 0;
  if (FAt == FRound.size()) NewRound();
  return FLast = FRound[FAt++];
}

std::uint32_t StartSeed() {
  const auto Now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  return std::uint32_t(std::uint64_t(Now) ^ (std::uint64_t(Now) >> 32));
}
