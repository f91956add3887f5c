// Reading a built screen saver back: what its package holds and where each piece lies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "StubVersion.h"
#include "package/common.h"

struct TPackageInfo {
  std::int64_t FileSize = 0;
  bool Valid = false;  // the magic matched
  std::optional<TStubVersion> Stub;  // the version resource of the program part
  TPackageHeader Header;
  std::vector<TImageEntry> Images;
  std::optional<TPieceRange> Texture, Sound;
  // The extension record and its settings (the defaults when it is absent or out of range).
  std::optional<TPieceRange> ExtensionRecord;
  TPackageExtension Extension;
  // One line for each piece that does not lie inside the package ("picture 2: ...").
  std::vector<std::string> Problems;
  // What each picture is, as the screen saver shows it; filled by a tool that can decode.
  struct TPicture {
    std::string Kind;  // "JPEG", "PNG", ... or empty when it cannot be decoded
    int Width = 0, Height = 0;  // upright (after the Exif orientation)
    std::string Error;  // why it cannot be decoded
  };
  std::vector<TPicture> Pictures;
};

TPackageInfo InspectPackage(const std::string& FileName);  // EFOpenError
std::string InfoText(const TPackageInfo& Info);
std::string InfoJson(const TPackageInfo& Info);

// Writes every piece of a valid package as a file of its own into Dir; returns the names written.
std::vector<std::string> ExtractPackage(const std::string& FileName, const std::string& Dir);

// The file name extract gives a picture whose original name was Original and whose extension
// field is ExtField: the name without folders or characters Windows refuses, with the stored
// kind's extension; empty when nothing of it is left.
std::string ExtractedName(const std::string& Original, const std::string& ExtField);

// A piece's extension as a safe file name suffix: a dot and letters or digits, lower-cased;
// anything else becomes ".bin".
std::string SafeExtension(const std::string& FieldText);
