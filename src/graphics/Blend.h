// The cross-fade between two composed frames: each pixel of the new frame weighed against the
// old one in fixed point, so that a frame of the fade costs about as much as copying a frame.
#pragma once

#include <cstdint>

#include "graphics/Graphics.h"
#include "package/ShowSettings.h"

// The weight of the new frame, out of FadeSteps.
constexpr int FadeSteps = 256;

// The weight of the new frame ElapsedMs into a fade of FadeMs: 0 at its start, FadeSteps at and
// after its end (and for a fade of 0, a cut).
int FadeWeight(long long ElapsedMs, int FadeMs);

// Out := From + (To - From) * Weight / FadeSteps in every channel, alpha included, rounded to
// the nearest value (halves up). Weight 0 gives From exactly, FadeSteps gives To exactly. From and
// To must have the same size (EInvalidGraphicOperation otherwise); Out takes that size and may
// be either of them.
void BlendFrames(const TBitmap& From, const TBitmap& To, int Weight, TBitmap& Out);

// The time between two frames of a fade for a display refreshing RefreshHz times a second: one
// frame per refresh, never more than 60 a second; 60 a second when the rate is unknown (0 or 1).
int FadeFrameInterval(int RefreshHz);

// A fade in progress on one view: the frame that was on screen when the picture changed,
// blended into the view's new frame over the fade's time. Frames are made from the clock, not
// counted, so a machine too slow for every frame shows fewer of them and still ends on the new
// frame at the fade's end.
class TFrameFade {
 public:
  // OldFrame is the view's frame before the change (while a fade runs, what it shows is taken
  // instead). A fade of 0 ms, or no old frame, is a cut. Kind and Side: the transition's frames
  // (TransitionFrame) instead of the cross-fade.
  void Start(const TBitmap& OldFrame, std::uint64_t NowMs, int FadeMs, TTransition Kind = TTransition::Fade,
             TSide Side = TSide::Right);
  void Stop();
  bool Active() const { return FActive; }

  // What to show at NowMs over Target, the view's new frame: the blend, or Target itself once
  // the fade has ended (or when Target no longer matches the old frame's size), after which
  // the fade is no longer active. TargetStamp changes whenever Target's pixels do (a moving
  // picture), so that the frame of a moment is made again.
  const TBitmap& FrameAt(const TBitmap& Target, std::uint64_t NowMs, std::uint64_t TargetStamp = 0);

 private:
  TBitmap FFrom, FShown;
  std::uint64_t FStart = 0;
  int FFadeMs = 0;
  long long FMade = -1;  // the weight or elapsed time of FShown; -1: none made
  std::uint64_t FStamp = 0;
  TTransition FKind = TTransition::Fade;
  TSide FSide = TSide::Right;
  bool FActive = false;
};
