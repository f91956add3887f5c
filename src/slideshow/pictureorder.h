// The order in which the rotation shows the pictures: the image table's (0, 1, ..., Count - 1,
// 0, ...), or shuffled: every round a new random order of all pictures, each once before any
// repeats, and never the same picture twice in a row where one round meets the next.
#pragma once

#include <cstdint>
#include <vector>

class TPictureOrder {
 public:
  TPictureOrder() = default;
  // The same seed gives the same order; the saver seeds it anew at each start.
  TPictureOrder(int Count, bool Shuffle, std::uint32_t Seed);

  // The index of the picture after the last one handed out; the first call gives the first
  // picture. 0 when there are no pictures.
  int Next();

  int Count() const { return int(FRound.size()); }
  bool Shuffled() const { return FShuffle; }

 private:
  std::uint32_t Random(std::uint32_t Below);
  void NewRound();

  std::vector<int> FRound;
  std::size_t FAt = 0;
  int FLast = -1;  // the picture handed out last
  bool FShuffle = false;
  std::uint64_t FState = 0;
};

// A seed that differs from one start of the program to the next.
std::uint32_t StartSeed();
