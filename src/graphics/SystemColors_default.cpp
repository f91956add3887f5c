#include <iterator>

#include "graphics/SystemColors.h"

// The values a fresh Windows 10 installation returns from GetSysColor, by index.
TColor SystemColorRGB(int Index) {
  static constexpr TColor Table[] = {
      ColorFromRGB(200, 200, 200),  //  0 scroll bar
      ColorFromRGB(0, 0, 0),        //  1 desktop
      ColorFromRGB(153, 180, 209),  //  2 active caption
      ColorFromRGB(191, 205, 219),  //  3 inactive caption
      ColorFromRGB(240, 240, 240),  //  4 menu
      ColorFromRGB(255, 255, 255),  //  5 window
      ColorFromRGB(100, 100, 100),  //  6 window frame
      ColorFromRGB(0, 0, 0),        //  7 menu text
      ColorFromRGB(0, 0, 0),        //  8 window text
      ColorFromRGB(0, 0, 0),        //  9 caption text
      ColorFromRGB(180, 180, 180),  // 10 active border
      ColorFromRGB(244, 247, 252),  // 11 inactive border
      ColorFromRGB(171, 171, 171),  // 12 application workspace
      ColorFromRGB(0, 120, 215),    // 13 highlight
      ColorFromRGB(255, 255, 255),  // 14 highlight text
      ColorFromRGB(240, 240, 240),  // 15 button face
      ColorFromRGB(160, 160, 160),  // 16 button shadow
      ColorFromRGB(109, 109, 109),  // 17 grey text
      ColorFromRGB(0, 0, 0),        // 18 button text
      ColorFromRGB(0, 0, 0),        // 19 inactive caption text
      ColorFromRGB(255, 255, 255),  // 20 button highlight
      ColorFromRGB(105, 105, 105),  // 21 3-D dark shadow
      ColorFromRGB(227, 227, 227),  // 22 3-D light
      ColorFromRGB(0, 0, 0),        // 23 tooltip text
      ColorFromRGB(255, 255, 225),  // 24 tooltip background
      ColorFromRGB(0, 0, 0),        // 25 (unused)
      ColorFromRGB(0, 102, 204),    // 26 hot-tracked item
      ColorFromRGB(185, 209, 234),  // 27 active caption gradient
      ColorFromRGB(215, 228, 242),  // 28 inactive caption gradient
      ColorFromRGB(51, 153, 255),   // 29 menu highlight
      ColorFromRGB(240, 240, 240),  // 30 menu bar
  };
  if (Index < 0 || Index >= int(std::size(Table))) return clBlack;
  return Table[Index];
}
