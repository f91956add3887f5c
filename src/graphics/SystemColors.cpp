/*
 * Turns system colours into RGB before the 24-bit mask can drop their marker bit.
 */
#include "graphics/SystemColors.h"

TColor ColorToRGB(TColor Color) {
  if (IsSystemColor(Color)) return SystemColorRGB(int(std::uint32_t(Color) & 0xFF));
  if (Color == clNone || Color == clDefault) return clBlack;
  return TColor(std::uint32_t(Color) & 0xFFFFFF);
}
