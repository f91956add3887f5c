/*
 * Converts the package's records between raw bytes and structs, and works out where each part lies
 * in the file. Integers are stored low byte first and text in fixed-width fields, whatever the
 * machine's own byte order. Decoding a header or image entry checks nothing, and the range
 * functions only calculate, so a range has to pass RangeInPackage before it is read. Positions of
 * the table, texture, sound and extension all derive from TableStart.
 */
#include "package/common.h"

#include <algorithm>
#include <cstring>

TPackageHeader PackageHeader;
TPackageExtension PackageExtension;

namespace {

std::int32_t GetInt32(const std::uint8_t* P) {
  // Each byte is widened to unsigned before the shift, since shifting a promoted int into its sign
  // bit is not portable. Bytes 2C 01 00 00 give 300, and four FF bytes give -1.
  const std::uint32_t U = std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 |
                          std::uint32_t(P[2]) << 16 | std::uint32_t(P[3]) << 24;
  return static_cast<std::int32_t>(U);
}

void PutInt32(std::uint8_t* P, std::int32_t V) {
  const auto U = static_cast<std::uint32_t>(V);
  P[0] = std::uint8_t(U);
  P[1] = std::uint8_t(U >> 8);
  P[2] = std::uint8_t(U >> 16);
  P[3] = std::uint8_t(U >> 24);
}

template <std::size_t N>
void GetChars(char (&Field)[N], const std::uint8_t* P) {
  std::memcpy(Field, P, N);
}

template <std::size_t N>
void PutChars(std::uint8_t* P, const char (&Field)[N]) {
  std::memcpy(P, Field, N);
}

}  // namespace

TPackageHeader DecodeHeader(std::span<const std::uint8_t, HeaderSize> Bytes) {
  namespace F = HeaderField;
  const std::uint8_t* B = Bytes.data();
  TPackageHeader H;
  H.DataOffset = GetInt32(B + F::DataOffset);
  H.ImageCount = GetInt32(B + F::ImageCount);
  H.Seconds = GetInt32(B + F::Seconds);
  H.TextureOffset = GetInt32(B + F::TextureOffset);
  H.TextureSize = GetInt32(B + F::TextureSize);
  H.SoundSize = GetInt32(B + F::SoundSize);
  H.ColorStart = GetInt32(B + F::ColorStart);
  H.ColorStop = GetInt32(B + F::ColorStop);
  H.Stretch = B[F::Stretch];
  H.Loop = B[F::Loop];
  H.Mute = B[F::Mute];
  GetChars(H.Title, B + F::Title);
  GetChars(H.Description, B + F::Description);
  GetChars(H.Website, B + F::Website);
  GetChars(H.SoundExt, B + F::SoundExt);
  GetChars(H.TextureExt, B + F::TextureExt);
  return H;
}

void EncodeHeader(const TPackageHeader& H, std::span<std::uint8_t, HeaderSize> Bytes) {
  namespace F = HeaderField;
  std::uint8_t* B = Bytes.data();
  // Bytes that no field covers are written as zero, so equal headers encode to equal bytes.
  std::fill(Bytes.begin(), Bytes.end(), std::uint8_t(0));
  PutInt32(B + F::DataOffset, H.DataOffset);
  PutInt32(B + F::ImageCount, H.ImageCount);
  PutInt32(B + F::Seconds, H.Seconds);
  PutInt32(B + F::TextureOffset, H.TextureOffset);
  PutInt32(B + F::TextureSize, H.TextureSize);
  PutInt32(B + F::SoundSize, H.SoundSize);
  PutInt32(B + F::ColorStart, H.ColorStart);
  PutInt32(B + F::ColorStop, H.ColorStop);
  B[F::Stretch] = H.Stretch;
  B[F::Loop] = H.Loop;
  B[F::Mute] = H.Mute;
  PutChars(B + F::Title, H.Title);
  PutChars(B + F::Description, H.Description);
  PutChars(B + F::Website, H.Website);
  PutChars(B + F::SoundExt, H.SoundExt);
  PutChars(B + F::TextureExt, H.TextureExt);
}

TImageEntry DecodeImageEntry(std::span<const std::uint8_t, ImageEntrySize> Bytes) {
  TImageEntry E;
  E.Offset = GetInt32(Bytes.data());
  E.Size = GetInt32(Bytes.data() + 4);
  GetChars(E.Ext, Bytes.data() + 8);
  return E;
}

void EncodeImageEntry(const TImageEntry& E, std::span<std::uint8_t, ImageEntrySize> Bytes) {
  std::fill(Bytes.begin(), Bytes.end(), std::uint8_t(0));
  PutInt32(Bytes.data(), E.Offset);
  PutInt32(Bytes.data() + 4, E.Size);
  PutChars(Bytes.data() + 8, E.Ext);
}

bool IsMagic(std::span<const std::uint8_t, MagicSize> Bytes) {
  // Both sides are compared as unsigned bytes, because a plain char may be signed and then a value
  // above 127 would never match.
  return std::equal(Bytes.begin(), Bytes.end(), PackageMagic.begin(),
                    [](std::uint8_t B, char C) { return B == static_cast<std::uint8_t>(C); });
}

std::string FieldText(const char* Field, std::size_t Width) {
  // Text that fills the whole field has no zero; find then returns the field's end and all Width
  // characters are kept.
  const char* End = std::find(Field, Field + Width, '\0');
  return std::string(Field, End);
}

void SetFieldText(char* Field, std::size_t Width, std::string_view Text) {
  // Clearing first removes the old text behind a shorter new one. Longer text is cut at Width and
  // then has no terminator.
  std::memset(Field, 0, Width);
  std::memcpy(Field, Text.data(), std::min(Width, Text.size()));
}

std::int64_t TableStart(const TPackageHeader& H, std::int64_t FileSize) {
  // DataOffset counts back from the end of the file: with 10000 bytes and an offset of 3000 the
  // table starts at 7000.
  return FileSize - H.DataOffset;
}

TPieceRange TableRange(const TPackageHeader& H, std::int64_t FileSize) {
  // Widening ImageCount before multiplying keeps a huge count from overflowing 32 bits and passing
  // as a small size.
  return {TableStart(H, FileSize), std::int64_t(H.ImageCount) * ImageEntrySize};
}

TPieceRange TextureRange(const TPackageHeader& H, std::int64_t FileSize) {
  return {TableStart(H, FileSize) + H.TextureOffset, H.TextureSize};
}

TPieceRange SoundRange(const TPackageHeader& H, std::int64_t FileSize) {
  // The sound follows the texture directly. With the table at 7000, TextureOffset 200 and
  // TextureSize 500, it starts at 7700.
  return {TableStart(H, FileSize) + H.TextureOffset + H.TextureSize, H.SoundSize};
}

// Unlike the texture's, a picture's offset counts from the start of the file, so no header is
// needed.
TPieceRange PictureRange(const TImageEntry& E) { return {E.Offset, E.Size}; }

bool RangeInPackage(const TPieceRange& R, std::int64_t FileSize) {
  const std::int64_t Limit = FileSize - TrailerSize;
  // The trailer is excluded from the usable area. Comparing Size with Limit - Offset cannot
  // overflow: at Limit 1000, offset 900 allows size 100 but not 101.
  return R.Offset >= 0 && R.Size >= 0 && Limit >= 0 && R.Offset <= Limit && R.Size <= Limit - R.Offset;
}

void EncodeExtension(const TPackageExtension& E, std::span<std::uint8_t, ExtensionSize> Bytes) {
  namespace F = ExtensionField;
  std::uint8_t* B = Bytes.data();
  std::fill(Bytes.begin(), Bytes.end(), std::uint8_t(0));
  PutInt32(B + F::FadeMs, E.FadeMs);
  B[F::Shuffle] = E.Shuffle;
  // The length stands in front of the magic at the record's end, so a reader can work backwards
  // from the table.
  PutInt32(B + ExtensionSize - ExtensionTailSize, ExtensionSize);
  std::copy(ExtensionMagic.begin(), ExtensionMagic.end(), B + ExtensionSize - ExtensionMagic.size());
}

std::optional<TPackageExtension> DecodeExtension(std::span<const std::uint8_t, ExtensionSize> Bytes) {
  namespace F = ExtensionField;
  TPackageExtension E;
  E.FadeMs = GetInt32(Bytes.data() + F::FadeMs);
  E.Shuffle = Bytes[F::Shuffle];
  // 0 and MaxFadeMs are both accepted. The magic is not tested here; FindExtension has done that
  // through ExtensionLength.
  if (E.FadeMs < 0 || E.FadeMs > MaxFadeMs) return std::nullopt;
  return E;
}

std::optional<std::int32_t> ExtensionLength(std::span<const std::uint8_t, ExtensionTailSize> Tail) {
  if (!std::equal(ExtensionMagic.begin(), ExtensionMagic.end(), Tail.begin() + 4,
                  [](char C, std::uint8_t B) { return B == static_cast<std::uint8_t>(C); }))
    return std::nullopt;
  // The length is returned as stored, even if negative; the caller must check it.
  return GetInt32(Tail.data());
}

TPieceRange ExtensionRange(const TPackageHeader& H, std::int64_t FileSize, std::int64_t Length) {
  // The record ends where the table begins: with the table at 7000, a length of 32 starts it at
  // 6968.
  return {TableStart(H, FileSize) - Length, Length};
}
