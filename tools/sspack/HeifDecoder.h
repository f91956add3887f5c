// HEIC/HEIF pictures through libheif.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/Graphics.h"

// The primary image, upright (the container's rotation and mirroring applied), with straight
// alpha where it has an alpha plane. Exception with libheif's message on a damaged file.
TBitmap DecodeHEIF(std::span<const std::uint8_t> Data);
