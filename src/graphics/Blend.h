// The cross-fade between two composed frames: each pixel of the new frame weighed against the
// old one in fixed point, so that a frame of the fade costs about as much as copying a frame.
#pragma once

#include "graphics/Graphics.h"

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
