// A picture that changes with time, such as an animated GIF: it composes its frames into the
// display bitmap itself, so that the view places and scales each state like any picture.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/Graphics.h"

// Where an animation's canvas lies in what a view shows: Window (within 0..Width x 0..Height)
// of the part Part of the Width() x Height() screen scaled to Width x Height. The whole screen
// at its own size unless the view shows fewer pixels than the screen has: then the frames are
// composed at the size shown and the screen is never held whole.
struct TCanvasPlace {
  TRect Part;
  int Width = 0, Height = 0;
  TRect Window;
  // The view it was made for, and where in it the canvas goes.
  int ViewW = 0, ViewH = 0;
  int Mode = 0;  // a TSizeMode
  TRect At;

  // The whole W x H screen at its own size.
  static TCanvasPlace Whole(int W, int H);
  bool IsWhole(int W, int H) const {
    return Part == TRect{0, 0, W, H} && Width == W && Height == H && Window == Part;
  }
  bool operator==(const TCanvasPlace&) const = default;
};
inline TCanvasPlace TCanvasPlace::Whole(int W, int H) {
  TCanvasPlace P;
  P.Part = P.Window = TRect{0, 0, W, H};
  P.Width = W;
  P.Height = H;
  return P;
}

// What an animation's canvas held when it started, made again for any part of it, so that the
// animation need not keep those pixels while it keeps others.
class TCanvasOrigin {
 public:
  virtual ~TCanvasOrigin() = default;
  // R (within the canvas) as the canvas started; may raise what making it raises.
  virtual TBitmap Region(const TRect& R) const = 0;
};

class TAnimation {
 public:
  virtual ~TAnimation() = default;

  // The size of the bitmap the frames are composed into.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Where the canvas lies; until set, the whole screen at its own size. Set before Start.
  virtual void SetPlace(const TCanvasPlace& Place) = 0;
  virtual const TCanvasPlace& Place() const = 0;
  // Composes the first frame over Canvas, which is the place's window in size and holds what
  // shows beneath the animation. Origin, when set, gives any part of Canvas as it is now.
  virtual void Start(TBitmap& Canvas, std::shared_ptr<const TCanvasOrigin> Origin) = 0;
  void Start(TBitmap& Canvas) { Start(Canvas, nullptr); }
  // Composes every frame due by ElapsedMs after Start, in order; true when Canvas changed.
  virtual bool AdvanceTo(TBitmap& Canvas, std::int64_t ElapsedMs) = 0;
  // When the next frame falls due, in milliseconds after Start; -1 when no frame follows.
  virtual std::int64_t NextDueMs() const = 0;
  // Another animation in the same state, for another canvas that holds what this one's does;
  // it decodes nothing to be made.
  virtual std::unique_ptr<TAnimation> Clone() const = 0;
};
