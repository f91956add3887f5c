// Helpers shared by the graphics tests: reading reference images and comparing bitmaps.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Graphics.h"

std::optional<TBitmap> ReadReferenceImage(const std::string& FileName);  // alpha kept

// Image as an 8-bit RGBA PNG file, alpha kept.
std::vector<std::uint8_t> PNGFileOf(const TBitmap& Image);

inline std::vector<std::uint8_t> ReadBytes(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), {}};
}

inline std::string TestData(const std::string& Relative) {
  return std::string(SS_TESTDATA) + "/" + Relative;
}

// The first pixel where two bitmaps differ, as text, or empty when they are the same.
std::string FirstDifference(const TBitmap& A, const TBitmap& B, bool CompareAlpha = false);
