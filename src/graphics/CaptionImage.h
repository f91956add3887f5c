// A caption drawn for a view by the platform's fonts: white anti-aliased text on a soft shadow
// and a translucent dark band, so that it reads on any picture, laid out by LayoutCaption.
#pragma once

#include <string>

#include "graphics/Captions.h"
#include "graphics/Graphics.h"

struct TCaptionImage {
  TBitmap Pixels;  // straight alpha: 0 lets the picture through
  TRect At;        // where Pixels go in the view
  bool Empty() const { return Pixels.Empty(); }
};

// Text in the system's message font (other scripts through the system's font fallback), sized
// by the view's height; empty for an empty text, and where the platform has no fonts.
TCaptionImage DrawCaption(const std::string& Text, int ViewW, int ViewH, TCaptionPlace Place);

// A date taken as the user's settings write a long date; where the platform has none, as
// YYYY-MM-DD.
std::string FormatDateTaken(const TExifDate& Date);

// The caption blended over a view's frame (clipped to it).
void OverlayCaption(TBitmap& Frame, const TCaptionImage& Caption);

// The caption's pixels from the text's coverage (0..255 per pixel of Band, one byte each, rows
// of Band's width): the band's dark translucence, the shadow (the coverage softened and moved
// down and right by a sixteenth of the font), the white text over both.
TBitmap CaptionPixels(const std::vector<std::uint8_t>& Coverage, int Width, int Height, int FontHeight);
