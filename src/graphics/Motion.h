// Pan and zoom over a picture while it is on screen: the part of its finished view frame shown at
// each moment, a zoom between the whole frame and MotionZoom times it, toward a point of the
// picture, in or out. Each picture takes its way from a number of its own (its place in the
// package), so a show looks the same on every run and in sspack.
#pragma once

#include <cstdint>

#include "graphics/Graphics.h"
#include "package/ShowSettings.h"

// The largest zoom of each setting over the size mode's view.
double MotionZoom(TMotion Motion);

struct TMotionPath {
  double StartZoom = 1, EndZoom = 1;  // 1: the whole view frame
  double FocusX = 0.5, FocusY = 0.5;  // the point zoomed toward, 0..1 across the frame
  bool operator==(const TMotionPath&) const = default;
};
// Off: no motion. Otherwise zooming in or out by the seed, toward a point of the middle
// three quarters of the frame.
TMotionPath MotionPathFor(TMotion Motion, std::uint32_t Seed);

// The part of a W x H frame shown at fraction T (0..1) of the path, in pixels of the frame:
// the zoom goes at an even pace to the eye (geometrically), and the focus point stays where it
// lies in the frame, so the part never leaves it. At zoom 1 the whole frame.
struct TSourceRect {
  double Left = 0, Top = 0, Width = 0, Height = 0;
};
TSourceRect MotionSourceRect(const TMotionPath& Path, int W, int H, double T);

// Out (the size of Frame) := the Source part of Frame scaled to all of Out, bilinear in fixed
// point; Source the whole frame gives Frame exactly. Units picks the vector loops: the widest the
// processor has, or the SSE2 ones every processor the program runs on has (a test checks both).
enum class TVectorUnits { Widest, Sse2 };
void DrawMotionFrame(const TBitmap& Frame, const TSourceRect& Source, TBitmap& Out,
                     TVectorUnits Units = TVectorUnits::Widest);
