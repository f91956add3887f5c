/*
 * Keeps entries in a list ordered by last use, searched linearly, with a running pixel total that
 * every insertion and removal must adjust.
 */
#include "slideshow/playedmetafiles.h"

#include <algorithm>

std::shared_ptr<const TGraphic> TPlayedMetafiles::Find(const TPlayedKey& Key) {
  const auto It = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& E) { return E.Key == Key; });
  if (It == FEntries.end()) return nullptr;
  // Splicing relinks the node without copying it, so the entry found is now the front one.
  FEntries.splice(FEntries.begin(), FEntries, It);
  return FEntries.front().Played;
}

void TPlayedMetafiles::Keep(const TPlayedKey& Key, std::shared_ptr<const TGraphic> Played) {
  if (!Played) return;
  const std::int64_t Pixels = std::int64_t(Played->Width()) * Played->Height();
  if (Pixels > FMaxPixels) return;
  const auto Same = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& E) { return E.Key == Key; });
  if (Same != FEntries.end()) {
    FPixels -= Same->Pixels;
    FEntries.erase(Same);
  }
  FEntries.push_front(TEntry{Key, std::move(Played), Pixels});
  FPixels += Pixels;
  // The new entry is at the front and fits alone, so the loop stops before dropping it.
  while (FPixels > FMaxPixels) {
    FPixels -= FEntries.back().Pixels;
    FEntries.pop_back();
  }
}
