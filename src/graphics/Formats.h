// The table of graphic classes the picture loader knows without being told.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "graphics/Graphics.h"

std::vector<std::pair<std::string, TPicture::TGraphicFactory>> BuiltInGraphicFormats();
void RegisterBuiltInGraphicFormats();
