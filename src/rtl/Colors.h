// Colour values as the platform stores them: 0x00BBGGRR for an RGB colour (red in the lowest
// byte); a value with the highest bit set names a system colour by its lowest byte.
#pragma once

#include <cstdint>

using TColor = std::int32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = TColor(0x80000000u);

constexpr bool IsSystemColor(TColor C) { return (std::uint32_t(C) & 0x80000000u) != 0; }
// Not RGB/GetRValue: <windows.h> defines those as macros.
constexpr std::uint8_t RedOf(TColor C) { return std::uint8_t(C); }
constexpr std::uint8_t GreenOf(TColor C) { return std::uint8_t(C >> 8); }
constexpr std::uint8_t BlueOf(TColor C) { return std::uint8_t(C >> 16); }
constexpr TColor ColorFromRGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return TColor(std::uint32_t(R) | std::uint32_t(G) << 8 | std::uint32_t(B) << 16);
}
