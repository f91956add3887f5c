// The table of graphic classes the picture loader knows without being told.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/PictureSource.h"

std::vector<std::pair<std::string, TPicture::TGraphicFactory>> BuiltInGraphicFormats();
void RegisterBuiltInGraphicFormats();
// The formats whose bytes become sources of their own, not their graphic loaded whole.
std::vector<std::pair<std::string, TPictureSourceMaker>> BuiltInPictureSources();
