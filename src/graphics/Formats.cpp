/*
 * Ties lower-case file extensions to the code that handles them: one table gives factories for
 * empty graphic objects, the other makers of picture sources, and both are built anew on each
 * call.
 */
#include "graphics/Formats.h"

#include "graphics/BmpDecoder.h"
#include "graphics/Icon.h"
#include "graphics/JPEGImage.h"
#include "graphics/Metafile.h"
#include "graphics/PNGImage.h"

std::vector<std::pair<std::string, TPicture::TGraphicFactory>> BuiltInGraphicFormats() {
  return {
      {"bmp", [] { return std::unique_ptr<TGraphic>(new TBitmap); }},
      {"ico", [] { return std::unique_ptr<TGraphic>(new TIcon); }},
      {"wmf", [] { return std::unique_ptr<TGraphic>(new TMetafile); }},
      {"emf", [] { return std::unique_ptr<TGraphic>(new TMetafile); }},
      {"jpg", [] { return std::unique_ptr<TGraphic>(new TJPEGImage); }},
      {"jpeg", [] { return std::unique_ptr<TGraphic>(new TJPEGImage); }},
      {"png", [] { return std::unique_ptr<TGraphic>(new TPNGImage); }},
  };
}

// Icons and metafiles have no entry here, so a lookup must expect to miss.
std::vector<std::pair<std::string, TPictureSourceMaker>> BuiltInPictureSources() {
  return {{"bmp", BMPSource}, {"jpg", JPEGSource}, {"jpeg", JPEGSource}, {"png", PNGSource}};
}
