// A picture that changes with time, such as an animated GIF: it composes its frames into the
// display bitmap itself, so that the view places and scales each state like any picture.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/Graphics.h"

class TAnimation {
 public:
  virtual ~TAnimation() = default;

  // The size of the bitmap the frames are composed into.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Composes the first frame over Canvas, which is Width x Height and holds what shows beneath
  // the animation.
  virtual void Start(TBitmap& Canvas) = 0;
  // Composes every frame due by ElapsedMs after Start, in order; true when Canvas changed.
  virtual bool AdvanceTo(TBitmap& Canvas, std::int64_t ElapsedMs) = 0;
  // When the next frame falls due, in milliseconds after Start; -1 when no frame follows.
  virtual std::int64_t NextDueMs() const = 0;
  // Another animation in the same state, for another canvas that holds what this one's does;
  // it decodes nothing to be made.
  virtual std::unique_ptr<TAnimation> Clone() const = 0;
};
