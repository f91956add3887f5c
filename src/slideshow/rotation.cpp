#include "slideshow/rotation.h"

#include <exception>

TPictureRotation::TPictureRotation(int Count) : FFailed(std::size_t(Count > 0 ? Count : 0), false) {}

TPictureRotation::TPictureRotation(int Count, TPictureOrder Order) : TPictureRotation(Count) {
  FOrder = std::move(Order);
  FCursor = FOrder->Next();
}

std::optional<int> TPictureRotation::FirstGoodFrom(int Index) const {
  const int N = Count();
  if (N == 0 || AllFailed()) return std::nullopt;
  for (int Step = 0; Step < N; ++Step) {
    const int I = (Index + Step) % N;
    if (!FFailed[std::size_t(I)]) return I;
  }
  return std::nullopt;
}

std::optional<int> TPictureRotation::After(int Index) const {
  if (Index < 0 || Index >= Count()) return std::nullopt;
  if (!FOrder) return FirstGoodFrom((Index + 1) % Count());
  // What the order will give once Index has shown, drawn from a copy of it.
  TPictureRotation Ahead = *this;
  Ahead.Shown(Index);
  return Ahead.Next();
}

void TPictureRotation::Advance(int From) {
  if (!FOrder) {
    FCursor = (From + 1) % Count();
    return;
  }
  // The order's next picture, passing over those that failed and, while another one is left,
  // the one shown last, so that no picture follows itself. Within a few rounds of draws.
  const int Good = Count() - FFailedCount;
  for (int Draw = 0; Draw <= 2 * Count(); ++Draw) {
    FCursor = FOrder->Next();
    if (!FFailed[std::size_t(FCursor)] && (FCursor != FLastShown || Good < 2)) return;
  }
}

void TPictureRotation::Shown(int Index) {
  if (Index < 0 || Index >= Count()) return;
  FLastShown = Index;
  Advance(Index);
}

void TPictureRotation::Failed(int Index) {
  if (Index < 0 || Index >= Count()) return;
  if (!FFailed[std::size_t(Index)]) {
    FFailed[std::size_t(Index)] = true;
    ++FFailedCount;
  }
  Advance(Index);
}

std::optional<int> TPictureRotation::Tick(const std::function<void(int)>& Show, const TRotationBudget& Budget,
                                          const TClock& Now) {
  const auto Start = Now();
  for (int Tries = 0; Tries < Budget.MaxTries; ++Tries) {
    const std::optional<int> Index = Next();
    if (!Index) return std::nullopt;
    try {
      Show(*Index);
      Shown(*Index);
      return Index;
    } catch (const std::exception&) {
      Failed(*Index);
    }
    if (Now() - Start >= Budget.MaxTime) break;
  }
  return std::nullopt;
}
