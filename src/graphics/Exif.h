// The Exif orientation of a JPEG file and the turn it asks for. Only the Orientation tag of the
// first IFD of the first Exif APP1 segment counts (the thumbnail's IFD does not). Whatever is
// malformed about the block means "as stored"; nothing outside the segment is ever read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "graphics/Graphics.h"

// 1 (as stored) to 8, as the Orientation tag defines them.
int ExifOrientation(std::span<const std::uint8_t> Jpeg);
// The DateTimeOriginal tag of the Exif IFD ("YYYY:MM:DD HH:MM:SS", which sorts as text), or
// empty when the file has none or it is malformed.
std::string ExifDateTimeOriginal(std::span<const std::uint8_t> Jpeg);
// Orientations 5 to 8 swap width and height.
constexpr bool SwapsAxes(int Orientation) { return Orientation >= 5 && Orientation <= 8; }
// The stored pixels turned and mirrored so that they show upright.
TBitmap ApplyOrientation(const TBitmap& Stored, int Orientation);
// The rectangle of a stored W x H picture that the upright picture's R comes from.
TRect StoredRect(const TRect& R, int Orientation, int W, int H);
