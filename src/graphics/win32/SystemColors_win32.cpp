#include <windows.h>

#include "graphics/SystemColors.h"

TColor SystemColorRGB(int Index) {
  if (Index < 0 || Index > 30) return clBlack;
  // COLORREF and TColor share the 0x00BBGGRR layout.
  return TColor(GetSysColor(Index) & 0xFFFFFF);
}
