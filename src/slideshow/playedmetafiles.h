// Metafiles as they were played for the show, kept so that one that comes round again is not
// played again: playing one is GDI drawing every record at the shown size (up to its time
// bound), and the same piece at the same shown size gives the same pixels every time. What is
// kept is bounded in pixels: the metafiles played last, as many as fit.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "graphics/Graphics.h"

struct TPlayedKey {
  std::int64_t Offset = 0, Size = 0;  // the piece in the package
  int ShownW = 0, ShownH = 0;         // the size metafiles are fitted to
  bool operator==(const TPlayedKey&) const = default;
};

class TPlayedMetafiles {
 public:
  explicit TPlayedMetafiles(std::int64_t MaxPixels) : FMaxPixels(MaxPixels) {}

  // The metafile played for Key, if it is kept; it becomes the last used.
  std::shared_ptr<const TGraphic> Find(const TPlayedKey& Key);
  // Keeps Played for Key, dropping those used longest ago while the bound is passed; one larger
  // than the bound is not kept.
  void Keep(const TPlayedKey& Key, std::shared_ptr<const TGraphic> Played);
  std::int64_t Pixels() const { return FPixels; }

 private:
  struct TEntry {
    TPlayedKey Key;
    std::shared_ptr<const TGraphic> Played;
    std::int64_t Pixels = 0;
  };
  std::int64_t FMaxPixels;
  std::int64_t FPixels = 0;
  std::list<TEntry> FEntries;  // the last used first
};
