// What a picture becomes in a package. The kinds the screen saver cannot read that phones and
// cameras make (WebP, TIFF, HEIC/HEIF) are decoded, turned upright and stored as JPEG, or as PNG
// where they have alpha. With a size to fit within, photos larger than it (JPEG, PNG and those
// kinds) are reduced, upright, and encoded again; everything else is stored as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TPrepareOptions {
  int FitWidth = 0, FitHeight = 0;  // 0: no reduction
  int Quality = 90;                 // of the JPEGs written, 1..100
};

struct TPreparedPicture {
  std::vector<std::uint8_t> Bytes;  // the file to store
  std::string Ext;                  // its kind: ".jpg" or ".png"
  std::int64_t OriginalSize = 0;    // the size of the file it was made from
};

// Whether pictures of this extension (".webp", lower case, dot included) are always converted.
inline bool IsConvertedKind(const std::string& Ext) {
  return Ext == ".webp" || Ext == ".tif" || Ext == ".tiff" || Ext == ".heic" || Ext == ".heif";
}

// nullopt when the file is to be stored byte for byte. Throws Exception with a one-line message
// (without the file name) when the file cannot be read or is damaged.
std::optional<TPreparedPicture> PreparePicture(const std::string& FileName, const TPrepareOptions& Options);

// "3840x2160" as a size to fit within: false unless both are whole numbers from 1 to 65535.
bool ParseFitSize(const std::string& Text, int& Width, int& Height);

// The size that W x H is reduced to within the box (the picture's proportions kept, each side at
// least 1), or W x H itself when it fits.
void FitWithin(int W, int H, int BoxW, int BoxH, int& OutW, int& OutH);
