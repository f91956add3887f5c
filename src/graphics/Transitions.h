// The frames between two finished view frames when the picture changes: the cross-fade, push and
// slide (the new frame comes in from a side, pushing the old one out or moving over it), wipe (an
// edge sweeps across) and zoom (the new frame grows out of the middle of the old one). Pure
// functions of the two frames and the moment, so that the saver and sspack make the same frame.
#pragma once

#include <cstdint>

#include "graphics/Graphics.h"
#include "package/ShowSettings.h"

// The eased progress at linear fraction T (clamped to 0..1): smoothstep, 3T^2 - 2T^3, which
// starts and ends at rest; exactly 0 and 1 at the ends.
double EaseInOut(double T);

// How far the moving edge of a push, slide or wipe is into a side of Extent pixels at eased
// progress E: the rounded E * Extent, 0 at E 0 and Extent at E 1.
int TransitionOffset(double E, int Extent);

// The frame of Kind from From to To (of one size; EInvalidGraphicOperation otherwise) ElapsedMs
// into a transition of LengthMs: From at 0, To exactly at and after the end (and for a length of
// 0). The fade weighs the frames linearly in time, as BlendFrames does; the others move with
// EaseInOut. Side is where push, slide and wipe come from. Random is taken as Fade: the show
// chooses the kind for each change (TransitionForChange). Out takes the frames' size and must be
// neither of them.
void TransitionFrame(TTransition Kind, TSide Side, const TBitmap& From, const TBitmap& To,
                     long long ElapsedMs, int LengthMs, TBitmap& Out);

// Whether a show moves its pictures while they are on screen: with pan and zoom, or with
// transitions that move them (push, slide, zoom, and random, which picks them). A fade or a wipe
// leaves each picture where it stands; a length of 0 cuts.
bool ShowMovesPictures(TMotion Motion, TTransition Transition, int LengthMs);

// The kind the change to the picture shown for the ChangeIndex-th time uses: the setting, or
// for Random one of the others chosen from the index, never the same twice in a row.
TTransition TransitionForChange(TTransition Setting, std::uint64_t ChangeIndex);
