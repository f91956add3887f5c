// What the targets that take one picture as the saver does share: the decoders registered as at
// the saver's start-up (metafiles played at a full screen's size), and an input read as an
// extension field, which its first byte picks from the target's list, and the picture's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gif/GIFImage.h"
#include "graphics/Graphics.h"
#include "graphics/Metafile.h"

struct TPictureInput {
  std::string Ext;
  std::span<const std::uint8_t> Picture;
};

// Nothing for an empty input.
template <std::size_t N>
std::optional<TPictureInput> ReadPictureInput(const std::uint8_t* Data, std::size_t Size,
                                              const char* const (&ExtFields)[N]) {
  static const bool Registered = [] {
    RegisterGraphicFormats();
    RegisterGIFImage();
    SetMetafileShownSize(1024, 768);
    return true;
  }();
  (void)Registered;
  if (Size < 1) return std::nullopt;
  return TPictureInput{ExtFields[Data[0] % N], {Data + 1, Size - 1}};
}
