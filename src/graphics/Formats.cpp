#include "graphics/Formats.h"

#include "graphics/BmpDecoder.h"

std::vector<std::pair<std::string, TPicture::TGraphicFactory>> BuiltInGraphicFormats() {
  return {
      {"bmp", [] { return std::unique_ptr<TGraphic>(new TBitmap); }},
  };
}
