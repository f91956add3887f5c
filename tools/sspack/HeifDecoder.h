// HEIC/HEIF pictures through libheif, where this build of the tool has it.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/Graphics.h"

// The primary image, upright (the container's rotation and mirroring applied), with straight
// alpha where it has an alpha plane. Exception with libheif's message on a damaged file, or one
// naming the Linux tool where this build cannot decode HEIF.
TBitmap DecodeHEIF(std::span<const std::uint8_t> Data);
