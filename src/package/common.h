// The package that the builder appends to the program file: the trailer's settings record
// (TPackageHeader), the image table entries (TImageEntry), the magic, and the program-wide
// header variable. Records are decoded from and encoded to bytes field by field; the in-memory
// structs have no required layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Colors.h"

constexpr int HeaderSize = 384;
constexpr int MagicSize = 10;
constexpr int TrailerSize = HeaderSize + MagicSize;  // the last 394 bytes of the file
constexpr int ImageEntrySize = 16;
constexpr int ExtSize = 5;
constexpr std::string_view PackageMagic = "Veltoramix";

struct TPackageHeader {
  std::int32_t DataOffset = 0;     // T = FileSize - DataOffset: the start of the image table
  std::int32_t ImageCount = 0;
  std::int32_t Seconds = 0;
  std::int32_t TextureOffset = 0;  // relative to T
  std::int32_t TextureSize = 0;    // 0: no texture
  std::int32_t SoundSize = 0;      // 0: no sound
  TColor ColorStart = 0;
  TColor ColorStop = 0;
  std::uint8_t Stretch = 0;
  std::uint8_t Loop = 0;
  std::uint8_t Mute = 0;
  char Title[32] = {};
  char Description[202] = {};
  char Website[102] = {};
  char SoundExt[ExtSize] = {};
  char TextureExt[ExtSize] = {};

  bool operator==(const TPackageHeader&) const = default;
};

struct TImageEntry {
  std::int32_t Offset = 0;  // absolute position in the program file
  std::int32_t Size = 0;
  char Ext[ExtSize] = {};

  bool operator==(const TImageEntry&) const = default;
};

// Byte offsets of the header's fields.
namespace HeaderField {
constexpr int DataOffset = 0, ImageCount = 4, Seconds = 8, TextureOffset = 12, TextureSize = 16,
              SoundSize = 20, ColorStart = 24, ColorStop = 28, Stretch = 32, Loop = 33, Mute = 34,
              Title = 35, Description = 67, Website = 269, SoundExt = 371, TextureExt = 376;
}

TPackageHeader DecodeHeader(std::span<const std::uint8_t, HeaderSize> Bytes);
void EncodeHeader(const TPackageHeader& Header, std::span<std::uint8_t, HeaderSize> Bytes);
TImageEntry DecodeImageEntry(std::span<const std::uint8_t, ImageEntrySize> Bytes);
void EncodeImageEntry(const TImageEntry& Entry, std::span<std::uint8_t, ImageEntrySize> Bytes);

// True when the 10 bytes are exactly the magic (case-sensitive).
bool IsMagic(std::span<const std::uint8_t, MagicSize> Bytes);

// The text of a NUL-padded field: its bytes up to the first NUL, at most the field's width.
std::string FieldText(const char* Field, std::size_t Width);
template <std::size_t N>
std::string FieldText(const char (&Field)[N]) {
  return FieldText(Field, N);
}
// Stores Text into a field, NUL-padded; the caller has checked that it fits.
void SetFieldText(char* Field, std::size_t Width, std::string_view Text);
template <std::size_t N>
void SetFieldText(char (&Field)[N], std::string_view Text) {
  SetFieldText(Field, N, Text);
}

// Where the pieces lie in a file of FileSize bytes, as 64-bit positions so that no field value
// can overflow the arithmetic. Nothing here is checked against the file.
struct TPieceRange {
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
};
std::int64_t TableStart(const TPackageHeader& Header, std::int64_t FileSize);
TPieceRange TableRange(const TPackageHeader& Header, std::int64_t FileSize);
TPieceRange TextureRange(const TPackageHeader& Header, std::int64_t FileSize);
TPieceRange SoundRange(const TPackageHeader& Header, std::int64_t FileSize);
TPieceRange PictureRange(const TImageEntry& Entry);

// True when the range lies wholly inside the file and before its trailer.
bool RangeInPackage(const TPieceRange& Range, std::int64_t FileSize);

// The optional extension record: settings that the fixed trailer has no room for. It lies
// directly before the image table and is found from there backwards: its last 12 bytes are its
// whole length (int32) and its own magic. The trailer's offsets still describe only the old
// pieces, so a reader that knows nothing of the record never looks at it. Fields sit at fixed
// offsets from the record's first byte; a longer record (a later writer) keeps these and adds
// behind them. A record that is missing, shorter than ExtensionSize, outside the package, with
// another magic or with a value out of its range counts as absent: the defaults below apply,
// which are the behaviour of a package without the record.
constexpr std::string_view ExtensionMagic = "VeltoExt";
constexpr int ExtensionTailSize = 4 + 8;  // length, magic
constexpr int ExtensionSize = 8 + ExtensionTailSize;
constexpr std::int32_t MaxFadeMs = 5000, FadeStepMs = 250;

namespace ExtensionField {
constexpr int FadeMs = 0, Shuffle = 4;
}

struct TPackageExtension {
  std::int32_t FadeMs = 0;   // cross-fade between pictures, 0..MaxFadeMs; 0 cuts
  std::uint8_t Shuffle = 0;  // flag: a shuffled order instead of the table's

  bool operator==(const TPackageExtension&) const = default;
};

// The record as the builder writes it (ExtensionSize bytes).
void EncodeExtension(const TPackageExtension& Extension, std::span<std::uint8_t, ExtensionSize> Bytes);
// The fields of the record's first ExtensionSize bytes; nullopt when a value is out of range.
std::optional<TPackageExtension> DecodeExtension(std::span<const std::uint8_t, ExtensionSize> Bytes);
// The record's length from its last ExtensionTailSize bytes; nullopt when the magic differs.
std::optional<std::int32_t> ExtensionLength(std::span<const std::uint8_t, ExtensionTailSize> Tail);
// Where a record of Length bytes ending at the image table lies.
TPieceRange ExtensionRange(const TPackageHeader& Header, std::int64_t FileSize, std::int64_t Length);

// The one program-wide header: all zero at start, filled by the trailer read, then overlaid
// with the user's settings.
extern TPackageHeader PackageHeader;
// The program-wide extension settings: the package's record (or its defaults), then overlaid
// with the user's settings like the header.
extern TPackageExtension PackageExtension;
