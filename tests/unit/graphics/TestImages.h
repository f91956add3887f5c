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

// A PNG file, Adam7 interlaced: W x H samples of the colour type and bit depth
// (a palette of every index for type 3), each sample a hash of where it lies and Seed; with TRNS a
// tRNS chunk (every palette entry's alpha, or one colour that some pixels have). PassEnds, when
// given, receives the length of the file before the pixels and after each pass's (an IDAT chunk
// of its own; an empty pass has none).
std::vector<std::uint8_t> InterlacedPNGFile(int W, int H, int ColorType, int Depth, bool TRNS, unsigned Seed = 1,
                                            std::vector<std::size_t>* PassEnds = nullptr);
// Image as an 8-bit RGBA PNG file, alpha kept, Adam7 interlaced; PassEnds as above.
std::vector<std::uint8_t> InterlacedPNGFileOf(const TBitmap& Image, std::vector<std::size_t>* PassEnds = nullptr);
