// PNG (through stb_image_write) and PAM output of a bitmap, alpha included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Graphics.h"

enum class TImageFormat { Png, Pam };

// By the file name's extension, without regard to case; nullopt for anything else.
std::optional<TImageFormat> ImageFormatFor(const std::string& FileName);
// Raises Exception naming the file when it cannot be written.
void WriteImage(const std::string& FileName, TImageFormat Format, const TBitmap& Image);
// The picture as a PNG file's bytes: RGBA with its straight alpha, or RGB without (Alpha false).
std::vector<std::uint8_t> EncodePNG(const TBitmap& Image, bool Alpha);
