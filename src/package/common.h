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

#include "package/ShowSettings.h"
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
// another magic or with a fixed value out of its range counts as absent: the defaults below
// apply, which are the behaviour of a package without the record.
//
// Behind the fixed fields, up to the tail, lie tagged items, each a u16 tag, a u32 payload
// length and the payload (little-endian, like every field). A reader skips the tags it does not
// know, so a later writer adds items without breaking it; an item whose payload it cannot use
// (text that is not UTF-8 or over its limit) counts as absent. When the items do not fill their
// area exactly (an item reaching past the tail, a header cut off) or the record is longer than
// MaxExtensionLength, every item counts as absent while the fixed fields still count. Of two
// items with one tag the first counts. A record without items is the ExtensionSize bytes of the
// fixed fields and the tail alone.
constexpr std::string_view ExtensionMagic = "VeltoExt";
constexpr int ExtensionTailSize = 4 + 8;  // length, magic
constexpr int ExtensionFixedSize = 8;
constexpr int ExtensionSize = ExtensionFixedSize + ExtensionTailSize;
constexpr int ExtensionItemHeaderSize = 2 + 4;  // tag, payload length
constexpr std::int64_t MaxExtensionLength = 16 << 20;
constexpr std::int32_t MaxFadeMs = 5000, FadeStepMs = 250;
// The longest texts of the items, in characters (code points).
constexpr std::size_t MaxTitleChars = 64, MaxDescriptionChars = 400, MaxWebsiteChars = 101,
                      MaxCaptionChars = 400;

namespace ExtensionField {
constexpr int FadeMs = 0, Shuffle = 4;
}

// The item tags. Texts are UTF-8 without NUL; an empty text is not written.
namespace ExtensionTag {
constexpr std::uint16_t Title = 1, Description = 2, Website = 3,
                        PictureNames = 4,  // per picture in table order: u16 length, UTF-8 name
                                           // (empty: not known; a longer name is cut)
                        Flags = 5,         // u32 of ExtensionFlag bits; a longer payload adds behind
                        Show = 6,  // u8 each: motion, transition, side, caption source, caption place;
                                   // a longer payload adds behind; a value out of range: absent
                        Captions = 7,  // per picture in table order: u16 length, UTF-8 text (may be empty)
                        OriginalSizes = 8,  // per picture in table order: u32 size of the file it was
                                            // converted or reduced from (0: stored as given)
                        PictureFacts = 9;  // per picture in table order: TPictureFacts as u16 width,
                                           // u16 height, u8 orientation
}
namespace ExtensionFlag {
constexpr std::uint32_t NoNotice = 1;  // no notice at start-up
}

// What a picture's header says, kept so that a listing need not read every picture: its size as
// shown (upright, after its Exif orientation) and that orientation (1..8, 1 for kinds without
// one). Orientation 0: not known, the picture itself tells.
struct TPictureFacts {
  std::uint16_t Width = 0, Height = 0;
  std::uint8_t Orientation = 0;

  bool Known() const { return Orientation != 0 && Width != 0 && Height != 0; }
  bool operator==(const TPictureFacts&) const = default;
};
constexpr int PictureFactsSize = 5;

struct TPackageExtension {
  TPackageExtension() = default;
  // The fixed fields alone, the items at their defaults.
  TPackageExtension(std::int32_t FadeMs, std::uint8_t Shuffle) : FadeMs(FadeMs), Shuffle(Shuffle) {}

  std::int32_t FadeMs = 0;   // cross-fade between pictures, 0..MaxFadeMs; 0 cuts
  std::uint8_t Shuffle = 0;  // flag: a shuffled order instead of the table's
  // The texts in any script; empty when absent, and then the header's Windows-1252 form counts.
  std::string Title, Description, Website;
  // The original file name of each picture, in table order; empty when absent.
  std::vector<std::string> PictureNames;
  bool Notice = true;  // false: the screen saver starts without its notice
  TMotion Motion = TMotion::Off;
  TTransition Transition = TTransition::Fade;
  TSide TransitionSide = TSide::Right;
  TCaptionSource Captions = TCaptionSource::None;
  TCaptionPlace CaptionPlace = TCaptionPlace::BottomCentre;
  // The caption text of each picture, in table order; empty when absent or none is given.
  std::vector<std::string> CaptionTexts;
  // The size of the file each picture was converted or reduced from, in table order (0: stored
  // as given); empty when absent or no picture was.
  std::vector<std::uint32_t> OriginalSizes;
  // What each picture's header says, in table order; empty when absent or none is known.
  std::vector<TPictureFacts> PictureFacts;

  bool operator==(const TPackageExtension&) const = default;
};

// The whole record as the builder writes it: the fixed fields, the items that differ from
// their defaults, the tail.
std::vector<std::uint8_t> EncodeExtension(const TPackageExtension& Extension);
// The record from its whole bytes (at least ExtensionSize, the tail included); nullopt when a
// fixed value is out of range.
std::optional<TPackageExtension> DecodeExtension(std::span<const std::uint8_t> Record);
// The record's length from its last ExtensionTailSize bytes; nullopt when the magic differs.
std::optional<std::int32_t> ExtensionLength(std::span<const std::uint8_t, ExtensionTailSize> Tail);
// Where a record of Length bytes ending at the image table lies.
TPieceRange ExtensionRange(const TPackageHeader& Header, std::int64_t FileSize, std::int64_t Length);

// The texts the windows show: the record's where it has them, else the header's Windows-1252
// fields, all as UTF-8.
std::string PackageTitle(const TPackageHeader& Header, const TPackageExtension& Extension);
std::string PackageDescription(const TPackageHeader& Header, const TPackageExtension& Extension);
std::string PackageWebsite(const TPackageHeader& Header, const TPackageExtension& Extension);

// The one program-wide header: all zero at start, filled by the trailer read, then overlaid
// with the user's settings.
extern TPackageHeader PackageHeader;
// The program-wide extension settings: the package's record (or its defaults), then overlaid
// with the user's settings like the header.
extern TPackageExtension PackageExtension;
