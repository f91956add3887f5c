// Which picture the show tries next. The unit only chooses: whoever shows the pictures (the
// timer on the GUI thread, or a decoder that works one picture ahead) reports back what showed
// and what failed. A picture that failed once is not tried again in this run, and one tick tries
// only a bounded number of pictures for a bounded time, so that a package of nothing but bad
// entries neither delays the first window nor keeps input waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "slideshow/pictureorder.h"

struct TRotationBudget {
  int MaxTries = 8;
  std::chrono::milliseconds MaxTime{250};
};

class TPictureRotation {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  explicit TPictureRotation(int Count = 0);
  // The pictures in Order's sequence (the table's, or shuffled) instead of the table's.
  TPictureRotation(int Count, TPictureOrder Order);

  int Count() const { return int(FFailed.size()); }
  bool AllFailed() const { return FFailedCount == Count(); }
  // The picture the show tries next: the one the order gives, or when that one failed the first
  // one after it in table order, wrapping, that has not failed; nothing when none is left.
  std::optional<int> Next() const { return FirstGoodFrom(FCursor); }
  // Index when it has not failed, else the first one after it in table order that has not.
  std::optional<int> FirstGood(int Index) const { return FirstGoodFrom(Index); }
  // The picture that would follow Index, for a decoder that prepares one picture ahead.
  std::optional<int> After(int Index) const;

  // Index was shown: the show goes on behind it.
  void Shown(int Index);
  // Index cannot be shown: it is remembered and passed over from now on.
  void Failed(int Index);

  // One tick: tries pictures through Show, which throws when a picture cannot be shown, until
  // one shows, the budget is spent or no picture is left. Returns the one shown.
  std::optional<int> Tick(const std::function<void(int)>& Show, const TRotationBudget& Budget = {},
                          const TClock& Now = std::chrono::steady_clock::now);

 private:
  std::optional<int> FirstGoodFrom(int Index) const;
  void Advance(int From);
  std::vector<bool> FFailed;
  int FFailedCount = 0;
  int FCursor = 0;
  std::optional<TPictureOrder> FOrder;
  int FLastShown = -1;
};
