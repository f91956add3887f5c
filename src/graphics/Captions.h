// A picture's caption: its text (given, the file name, or the date taken) and its layout on a
// view, over a measure of text that the platform gives (its fonts shape and fall back per
// script), so that the layout is the same wherever it is drawn.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Exif.h"
#include "graphics/Graphics.h"
#include "package/ShowSettings.h"

// The width in pixels of a text (UTF-8) in the caption's font.
class TTextMeasure {
 public:
  virtual ~TTextMeasure() = default;
  virtual int TextWidth(const std::string& Utf8) const = 0;
};

// The caption's font height in pixels on a view Height pixels high: a 27th of it, at least 12.
int CaptionFontHeight(int ViewHeight);

struct TCaptionLayout {
  std::vector<std::string> Lines;  // at most two; empty: no caption
  std::vector<TRect> LineRects;    // each line's box in the view
  TRect Band;                      // the box behind all lines, with a margin around them
};

// At most two lines no wider than four fifths of the view, broken at spaces where it can and
// inside a word (between characters) where a word alone is wider; what does not fit in two ends
// the second with an ellipsis. Lines are each LineHeight high (the font's height plus a fifth)
// and placed at Place, as far from the view's edge as a line is high.
TCaptionLayout LayoutCaption(const std::string& Text, const TTextMeasure& Measure, int ViewW, int ViewH,
                             TCaptionPlace Place);

// What the caption of a picture says: the text given for it, its file name without the
// extension, or its date taken as FormatDate writes it (nothing without one).
std::string CaptionText(TCaptionSource Source, const std::string& Given, const std::string& FileName,
                        const std::optional<TExifDate>& Date,
                        const std::function<std::string(const TExifDate&)>& FormatDate);
