// The Exif orientation of a JPEG file and the turn it asks for. Only the Orientation tag of the
// first IFD of the first Exif APP1 segment counts (the thumbnail's IFD does not). Whatever is
// malformed about the block means "as stored"; nothing outside the segment is ever read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "graphics/Graphics.h"

// 1 (as stored) to 8, as the Orientation tag defines them.
int ExifOrientation(std::span<const std::uint8_t> Jpeg);
// The same for an Exif block on its own, as other containers (WebP, HEIF) hold it: from its
// TIFF header, or from the "Exif\0\0" that some writers put before it.
int ExifBlockOrientation(std::span<const std::uint8_t> Block);
// When the photo was taken: DateTimeOriginal of the Exif IFD, else DateTime of the first IFD;
// nullopt when neither is there or is a proper "YYYY:MM:DD HH:MM:SS".
struct TExifDate {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  bool operator==(const TExifDate&) const = default;
};
std::optional<TExifDate> ExifDateTaken(std::span<const std::uint8_t> Jpeg);
// Orientations 5 to 8 swap width and height.
constexpr bool SwapsAxes(int Orientation) { return Orientation >= 5 && Orientation <= 8; }
// The stored pixels turned and mirrored so that they show upright.
TBitmap ApplyOrientation(const TBitmap& Stored, int Orientation);
// The rectangle of a stored W x H picture that the upright picture's R comes from.
TRect StoredRect(const TRect& R, int Orientation, int W, int H);
