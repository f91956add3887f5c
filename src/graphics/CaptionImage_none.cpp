/*
 * Gives an empty image for every text, which OverlayCaption skips, and writes dates as plain
 * digits.
 */
#include <cstdio>

#include "graphics/CaptionImage.h"

TCaptionImage DrawCaption(const std::string&, int, int, TCaptionPlace) { return {}; }

std::string FormatDateTaken(const TExifDate& D) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%04d-%02d-%02d", D.Year % 10000, D.Month % 100, D.Day % 100);
  return Text;
}
