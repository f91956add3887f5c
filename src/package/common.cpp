#include "package/common.h"

#include <algorithm>
#include <cstring>

#include "rtl/Unicode.h"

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

namespace {

void PutUint16(std::vector<std::uint8_t>& B, std::uint16_t V) {
  B.push_back(std::uint8_t(V));
  B.push_back(std::uint8_t(V >> 8));
}

void AppendInt32(std::vector<std::uint8_t>& B, std::int32_t V) {
  B.resize(B.size() + 4);
  PutInt32(B.data() + B.size() - 4, V);
}

void PutItem(std::vector<std::uint8_t>& B, std::uint16_t Tag, const std::vector<std::uint8_t>& Payload) {
  PutUint16(B, Tag);
  AppendInt32(B, std::int32_t(Payload.size()));
  B.insert(B.end(), Payload.begin(), Payload.end());
}

void PutTextItem(std::vector<std::uint8_t>& B, std::uint16_t Tag, const std::string& Text) {
  if (!Text.empty()) PutItem(B, Tag, std::vector<std::uint8_t>(Text.begin(), Text.end()));
}

// UTF-8 without NUL, of 1..MaxChars characters.
bool IsItemText(std::string_view Text, std::size_t MaxChars) {
  return !Text.empty() && Text.find('\0') == std::string_view::npos && IsValidUtf8(Text) &&
         Utf8Length(Text) <= MaxChars;
}

// Texts each behind its u16 length, at most MaxChars characters; an empty one stands for a
// picture whose name or caption is not known.
std::optional<std::vector<std::string>> DecodeTextList(std::span<const std::uint8_t> P, std::size_t MaxChars) {
  std::vector<std::string> Names;
  for (std::size_t I = 0; I < P.size();) {
    if (P.size() - I < 2) return std::nullopt;
    const std::size_t N = std::size_t(P[I] | P[I + 1] << 8);
    I += 2;
    if (P.size() - I < N) return std::nullopt;
    std::string Name(P.begin() + std::ptrdiff_t(I), P.begin() + std::ptrdiff_t(I + N));
    if (!Name.empty() && !IsItemText(Name, MaxChars)) return std::nullopt;
    Names.push_back(std::move(Name));
    I += N;
  }
  return Names;
}

// Reads the items into E; false (and E's items untouched) when they do not fill Items exactly.
bool DecodeItems(std::span<const std::uint8_t> Items, TPackageExtension& E) {
  TPackageExtension Read;
  bool Seen[10] = {};
  for (std::size_t I = 0; I < Items.size();) {
    if (Items.size() - I < std::size_t(ExtensionItemHeaderSize)) return false;
    const std::uint16_t Tag = std::uint16_t(Items[I] | Items[I + 1] << 8);
    const std::int32_t Length = GetInt32(Items.data() + I + 2);
    I += ExtensionItemHeaderSize;
    if (Length < 0 || std::uint64_t(Length) > Items.size() - I) return false;
    const auto Payload = Items.subspan(I, std::size_t(Length));
    I += std::size_t(Length);
    if (Tag >= std::size(Seen) || Seen[Tag]) continue;
    Seen[Tag] = true;
    const std::string Text(Payload.begin(), Payload.end());
    namespace T = ExtensionTag;
    if (Tag == T::Title && IsItemText(Text, MaxTitleChars)) Read.Title = Text;
    if (Tag == T::Description && IsItemText(Text, MaxDescriptionChars)) Read.Description = Text;
    if (Tag == T::Website && IsItemText(Text, MaxWebsiteChars)) Read.Website = Text;
    if (Tag == T::PictureNames)
      if (auto Names = DecodeTextList(Payload, 0xFFFF)) Read.PictureNames = std::move(*Names);
    if (Tag == T::Flags && Payload.size() >= 4)
      Read.Notice = (std::uint32_t(GetInt32(Payload.data())) & ExtensionFlag::NoNotice) == 0;
    if (Tag == T::Show && Payload.size() >= 5) {
      const auto Motion = ShowValueFromStored<TMotion>(Payload[0]);
      const auto Transition = ShowValueFromStored<TTransition>(Payload[1]);
      const auto Side = ShowValueFromStored<TSide>(Payload[2]);
      const auto Source = ShowValueFromStored<TCaptionSource>(Payload[3]);
      const auto Place = ShowValueFromStored<TCaptionPlace>(Payload[4]);
      if (Motion && Transition && Side && Source && Place) {
        Read.Motion = *Motion, Read.Transition = *Transition, Read.TransitionSide = *Side;
        Read.Captions = *Source, Read.CaptionPlace = *Place;
      }
    }
    if (Tag == T::Captions)
      if (auto Texts = DecodeTextList(Payload, MaxCaptionChars)) Read.CaptionTexts = std::move(*Texts);
    if (Tag == T::OriginalSizes && Payload.size() % 4 == 0)
      for (std::size_t At = 0; At < Payload.size(); At += 4)
        Read.OriginalSizes.push_back(std::uint32_t(GetInt32(Payload.data() + At)));
    if (Tag == T::PictureFacts && Payload.size() % PictureFactsSize == 0) {
      std::vector<TPictureFacts> Facts;
      for (std::size_t At = 0; At < Payload.size(); At += PictureFactsSize) {
        const std::uint8_t* F = Payload.data() + At;
        Facts.push_back({std::uint16_t(F[0] | F[1] << 8), std::uint16_t(F[2] | F[3] << 8), F[4]});
        if (F[4] > 8) break;
      }
      // An orientation that does not exist: the whole item is not to be trusted.
      if (Facts.empty() || Facts.back().Orientation <= 8) Read.PictureFacts = std::move(Facts);
    }
  }
  E.Title = std::move(Read.Title);
  E.Description = std::move(Read.Description);
  E.Website = std::move(Read.Website);
  E.PictureNames = std::move(Read.PictureNames);
  E.Notice = Read.Notice;
  E.Motion = Read.Motion, E.Transition = Read.Transition, E.TransitionSide = Read.TransitionSide;
  E.Captions = Read.Captions, E.CaptionPlace = Read.CaptionPlace;
  E.CaptionTexts = std::move(Read.CaptionTexts);
  E.OriginalSizes = std::move(Read.OriginalSizes);
  E.PictureFacts = std::move(Read.PictureFacts);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeExtension(const TPackageExtension& E) {
  namespace F = ExtensionField;
  std::vector<std::uint8_t> B(ExtensionFixedSize, 0);
  PutInt32(B.data() + F::FadeMs, E.FadeMs);
  B[F::Shuffle] = E.Shuffle;
  PutTextItem(B, ExtensionTag::Title, E.Title);
  PutTextItem(B, ExtensionTag::Description, E.Description);
  PutTextItem(B, ExtensionTag::Website, E.Website);
  const auto PutTextList = [&B](std::uint16_t Tag, const std::vector<std::string>& Texts) {
    std::vector<std::uint8_t> List;
    for (const std::string& Text : Texts) {
      // A text longer than its length field holds is cut before a whole character.
      std::size_t Size = std::min<std::size_t>(Text.size(), 0xFFFF);
      while (Size < Text.size() && Size > 0 && (static_cast<unsigned char>(Text[Size]) & 0xC0) == 0x80) --Size;
      PutUint16(List, std::uint16_t(Size));
      List.insert(List.end(), Text.begin(), Text.begin() + std::ptrdiff_t(Size));
    }
    PutItem(B, Tag, List);
  };
  if (!E.PictureNames.empty()) PutTextList(ExtensionTag::PictureNames, E.PictureNames);
  const std::uint32_t Flags = E.Notice ? 0 : ExtensionFlag::NoNotice;
  if (Flags != 0) {
    std::vector<std::uint8_t> Payload;
    AppendInt32(Payload, std::int32_t(Flags));
    PutItem(B, ExtensionTag::Flags, Payload);
  }
  const TPackageExtension Defaults;
  if (E.Motion != Defaults.Motion || E.Transition != Defaults.Transition || E.TransitionSide != Defaults.TransitionSide ||
      E.Captions != Defaults.Captions || E.CaptionPlace != Defaults.CaptionPlace)
    PutItem(B, ExtensionTag::Show,
            {std::uint8_t(E.Motion), std::uint8_t(E.Transition), std::uint8_t(E.TransitionSide),
             std::uint8_t(E.Captions), std::uint8_t(E.CaptionPlace)});
  if (std::any_of(E.CaptionTexts.begin(), E.CaptionTexts.end(), [](const std::string& T) { return !T.empty(); }))
    PutTextList(ExtensionTag::Captions, E.CaptionTexts);
  if (std::any_of(E.OriginalSizes.begin(), E.OriginalSizes.end(), [](std::uint32_t Size) { return Size != 0; })) {
    std::vector<std::uint8_t> Sizes;
    for (const std::uint32_t Size : E.OriginalSizes) AppendInt32(Sizes, std::int32_t(Size));
    PutItem(B, ExtensionTag::OriginalSizes, Sizes);
  }
  if (std::any_of(E.PictureFacts.begin(), E.PictureFacts.end(), [](const TPictureFacts& F) { return F.Known(); })) {
    std::vector<std::uint8_t> Facts;
    for (const TPictureFacts& F : E.PictureFacts) {
      const TPictureFacts Put = F.Known() && F.Orientation <= 8 ? F : TPictureFacts{};
      PutUint16(Facts, Put.Width);
      PutUint16(Facts, Put.Height);
      Facts.push_back(Put.Orientation);
    }
    PutItem(B, ExtensionTag::PictureFacts, Facts);
  }
  AppendInt32(B, std::int32_t(B.size() + ExtensionTailSize));
  B.insert(B.end(), ExtensionMagic.begin(), ExtensionMagic.end());
  return B;
}

std::optional<TPackageExtension> DecodeExtension(std::span<const std::uint8_t> Record) {
  namespace F = ExtensionField;
  if (Record.size() < std::size_t(ExtensionSize)) return std::nullopt;
  TPackageExtension E;
  E.FadeMs = GetInt32(Record.data() + F::FadeMs);
  E.Shuffle = Record[F::Shuffle];
  if (E.FadeMs < 0 || E.FadeMs > MaxFadeMs) return std::nullopt;
  if (std::int64_t(Record.size()) <= MaxExtensionLength)
    (void)DecodeItems(Record.subspan(ExtensionFixedSize, Record.size() - ExtensionSize), E);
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

namespace {

std::string RecordOrHeader(const std::string& Record, const char* Field, std::size_t Width) {
  return !Record.empty() ? Record : Cp1252ToUtf8(FieldText(Field, Width));
}

}  // namespace

std::string PackageTitle(const TPackageHeader& H, const TPackageExtension& E) {
  return RecordOrHeader(E.Title, H.Title, sizeof H.Title);
}

std::string PackageDescription(const TPackageHeader& H, const TPackageExtension& E) {
  return RecordOrHeader(E.Description, H.Description, sizeof H.Description);
}

std::string PackageWebsite(const TPackageHeader& H, const TPackageExtension& E) {
  return RecordOrHeader(E.Website, H.Website, sizeof H.Website);
}
