/*
 * Reads a finished screen saver's package back and turns what it finds into a text listing, a JSON
 * object or separate files. InspectPackage gathers everything into one TPackageInfo; a piece that
 * reaches outside the package becomes a line in Problems, not an exception, so a damaged package
 * can still be described. InfoText and InfoJson only format that structure and read no file, so a
 * caller that can decode fills Pictures between the two steps. ExtractPackage runs its own
 * inspection and refuses to write anything while Problems has an entry.
 */
#include "PackageInfo.h"

#include "graphics/SizeMode.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "Codepage.h"
#include "Paths.h"
#include "Texts.h"
#include "graphics/SizeMode.h"
#include "package/PackageReader.h"
#include "rtl/SysUtils.h"

namespace fs = std::filesystem;

namespace {

std::string RangeText(const TPieceRange& R) {
  return "offset " + std::to_string(R.Offset) + ", size " + std::to_string(R.Size);
}

// Taking the array by reference hands it to FieldText with its length intact. The fixed fields
// hold Windows-1252 text, while both reports are written in UTF-8.
template <std::size_t N>
std::string Text(const char (&Field)[N]) {
  return Cp1252ToUtf8(FieldText(Field));
}

// "#RRGGBB" as typed for an RGB colour; a system colour by its raw value and what it is.
std::string ColorName(TColor Color) {
  // Only the low byte is printed in the brackets: a raw value ending in hex 0F shows as 15.
  if (IsSystemColor(Color)) return ColorText(Color) + " (system colour " + std::to_string(std::uint32_t(Color) & 0xFF) + ")";
  return ColorText(Color);
}

// Hundredths are cut, not rounded: 1239 ms gives 1 and 239 / 10 = 23, so "1.23 s". A fade below 10
// ms shows as "0.00 s", which still differs from the text for zero.
std::string FadeText(std::int32_t Ms) {
  if (Ms == 0) return "none (pictures cut)";
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%d.%02d s", int(Ms / 1000), int(Ms % 1000 / 10));
  return Buffer;
}

// Divides by 1048576, so 1572864 bytes read "1.5 MiB".
std::string MiBText(std::int64_t Bytes) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%.1f MiB", double(Bytes) / (1 << 20));
  return Buffer;
}

// What converting and reducing made of the pictures: how many, from how much to how much.
std::string ConvertedText(const TPackageInfo& Info) {
  // OriginalSizes runs parallel to Images, and a zero there marks a picture stored as it was
  // given. The list may be shorter than the table, so the loop stops at the end of the shorter
  // one.
  const auto& Sizes = Info.Extension.OriginalSizes;
  std::size_t Count = 0;
  std::int64_t Original = 0, Stored = 0;
  for (std::size_t I = 0; I < Info.Images.size() && I < Sizes.size(); ++I)
    if (Sizes[I] != 0) ++Count, Original += Sizes[I], Stored += Info.Images[I].Size;
  if (Count == 0) return "none (every picture is stored as it was given)";
  // The ratio stays an empty string when the stored sizes add up to nothing, which avoids a
  // division by zero. 4 MiB stored as 1 MiB gives ", 4.00 times smaller".
  char Ratio[32] = "";
  if (Stored > 0) std::snprintf(Ratio, sizeof Ratio, ", %.2f times smaller", double(Original) / double(Stored));
  return std::to_string(Count) + " of " + std::to_string(Info.Images.size()) + " pictures, " + MiBText(Original) +
         " stored as " + MiBText(Stored) + Ratio;
}

std::string StubText(const std::optional<TStubVersion>& Stub) {
  if (!Stub) return "unknown (no version resource)";
  return Stub->Version + (Stub->ProductName.empty() ? "" : " (" + Stub->ProductName + ")");
}

}  // namespace

// The file size and the stub version are filled before the validity test, so they are available
// for a file without a package too. All later fields depend on the header that ReadTrailer fills
// and keep their defaults when it reports false.
TPackageInfo InspectPackage(const std::string& FileName) {
  const TPackageReader Reader(FileName);
  TPackageInfo Info;
  Info.FileSize = Reader.FileSize();
  Info.Valid = Reader.ReadTrailer(Info.Header);
  Info.Stub = ReadStubVersion(FileName);
  if (!Info.Valid) return Info;
  const TPackageHeader& H = Info.Header;
  const std::int64_t Size = Info.FileSize;

  Info.ExtensionRecord = Reader.FindExtension(H);
  // Without a readable record the default settings stand in, so the formatters can use Extension
  // without asking whether a record exists. ExtensionRecord alone tells the two cases apart.
  Info.Extension = Reader.ReadExtension(H).value_or(TPackageExtension{});

  const TPieceRange Table = TableRange(H, Size);
  // The count is tested first so that a negative one gets a message of its own. ReadTable runs
  // only when the whole table lies inside the package; otherwise Images stays empty and the loop
  // over the pictures does nothing.
  if (H.ImageCount < 0) {
    Info.Problems.push_back("image table: the count " + std::to_string(H.ImageCount) + " is negative");
  } else if (!RangeInPackage(Table, Size)) {
    Info.Problems.push_back("image table (" + RangeText(Table) + ") reaches outside the package");
  } else {
    Info.Images = Reader.ReadTable(H);
  }
  for (std::size_t I = 0; I < Info.Images.size(); ++I) {
    const TPieceRange R = PictureRange(Info.Images[I]);
    // A picture out of range stays in Images, so the listings still show it. Its number in the
    // message counts from zero, as in InfoText.
    if (!RangeInPackage(R, Size))
      Info.Problems.push_back("picture " + std::to_string(I) + " (" + RangeText(R) + ") reaches outside the package");
  }
  // A size of zero means there is no texture, and the optional stays empty. Any other size sets
  // the range even when it proves to be outside, so that the reports can show the bad values; the
  // sound below follows the same rule.
  if (H.TextureSize != 0) {
    Info.Texture = TextureRange(H, Size);
    if (!RangeInPackage(*Info.Texture, Size))
      Info.Problems.push_back("texture (" + RangeText(*Info.Texture) + ") reaches outside the package");
  }
  if (H.SoundSize != 0) {
    Info.Sound = SoundRange(H, Size);
    if (!RangeInPackage(*Info.Sound, Size))
      Info.Problems.push_back("sound (" + RangeText(*Info.Sound) + ") reaches outside the package");
  }
  return Info;
}

namespace {

// Text put together in one string, numbers written without a stream or a locale: a listing of
// thousands of pictures costs little more than its bytes.
class TTextOut {
 public:
  explicit TTextOut(std::size_t Reserve) { FText.reserve(Reserve); }
  TTextOut& operator<<(std::string_view Text) {
    FText.append(Text);
    return *this;
  }
  TTextOut& operator<<(char C) {
    FText.push_back(C);
    return *this;
  }
  template <class TInt, class = std::enable_if_t<std::is_integral_v<TInt> && !std::is_same_v<TInt, char> &&
                                                 !std::is_same_v<TInt, bool>>>
  TTextOut& operator<<(TInt Number) {
    // The longest 64-bit number takes 20 characters, sign included, so 24 are enough and the error
    // code of to_chars needs no test. A char never gets here: its own overload appends it as a
    // character.
    char Digits[24];
    const auto End = std::to_chars(Digits, Digits + sizeof Digits, Number).ptr;
    FText.append(Digits, End);
    return *this;
  }
  // Moves the text out, so it has to be the last call on the object.
  std::string Take() { return std::move(FText); }

 private:
  std::string FText;
};

}  // namespace

std::string InfoText(const TPackageInfo& Info) {
  // An estimate that spares repeated growth: 1000 pictures reserve 81024 bytes. Longer names or
  // captions merely make the string grow.
  TTextOut S(1024 + Info.Images.size() * 80);
  const TPackageHeader& H = Info.Header;
  const TPackageExtension& X = Info.Extension;
  const auto YesNo = [](int V) { return V ? "yes" : "no"; };
  S << "file size:      " << Info.FileSize << "\n";
  S << "stub version:   " << StubText(Info.Stub) << "\n";
  S << "title:          " << PackageTitle(H, X) << "\n";
  S << "description:    " << PackageDescription(H, X) << "\n";
  S << "website:        " << PackageWebsite(H, X) << "\n";
  S << "seconds:        " << H.Seconds << "\n";
  S << "size mode:      " << SizeModeName(SizeModeFromStored(H.Stretch)) << "\n";
  S << "order:          " << (X.Shuffle ? "shuffled at each start" : "as listed") << "\n";
  S << "fade:           " << FadeText(X.FadeMs) << "\n";
  S << "notice:         " << YesNo(X.Notice) << "\n";
  S << "motion:         " << NameOf(X.Motion) << "\n";
  S << "transition:     " << NameOf(X.Transition);
  // The side is left out for Fade and Zoom and named for every other transition.
  if (X.Transition != TTransition::Fade && X.Transition != TTransition::Zoom) S << " from the " << NameOf(X.TransitionSide);
  S << "\n";
  S << "captions:       " << NameOf(X.Captions);
  if (X.Captions != TCaptionSource::None) S << ", " << NameOf(X.CaptionPlace);
  S << "\n";
  S << "gradient:       " << ColorName(H.ColorStart) << " to " << ColorName(H.ColorStop) << "\n";
  if (Info.Texture)
    S << "texture:        " << Text(H.TextureExt) << ", " << RangeText(*Info.Texture) << " (texture offset "
      << H.TextureOffset << ")\n";
  else
    S << "texture:        none\n";
  if (Info.Sound)
    S << "sound:          " << Text(H.SoundExt) << ", " << RangeText(*Info.Sound) << ", loop " << YesNo(H.Loop)
      << ", mute " << YesNo(H.Mute) << "\n";
  else
    S << "sound:          none\n";
  S << "image table:    offset " << TableStart(H, Info.FileSize) << " (data offset " << H.DataOffset << ")\n";
  if (Info.ExtensionRecord)
    S << "extension:      " << RangeText(*Info.ExtensionRecord) << "\n";
  else
    S << "extension:      none\n";
  S << "converted:      " << ConvertedText(Info) << "\n";
  // This is the count the header claims. The lines below follow Info.Images, which is empty when
  // the table was refused, so the two can differ.
  S << "images:         " << H.ImageCount << "\n";
  for (std::size_t I = 0; I < Info.Images.size(); ++I) {
    const TImageEntry& E = Info.Images[I];
    S << "  " << I << ": ";
    // Names, decoded pictures, original sizes and captions are separate lists matched to the table
    // by index. Each may be shorter than the table, so each is checked against its own length
    // before it is used.
    if (I < X.PictureNames.size()) S << QuotedName(X.PictureNames[I]) << ", ";
    S << "offset " << E.Offset << ", size " << E.Size << ", " << Text(E.Ext);
    if (I < Info.Pictures.size()) {
      const auto& P = Info.Pictures[I];
      // An empty Kind is the mark of a picture that could not be decoded; only then does Error
      // carry the reason.
      if (P.Kind.empty())
        S << ", cannot be shown: " << P.Error;
      else
        S << ", " << P.Kind << " " << P.Width << "x" << P.Height;
    }
    if (I < X.OriginalSizes.size() && X.OriginalSizes[I] != 0) S << ", made from " << X.OriginalSizes[I] << " bytes";
    if (I < X.CaptionTexts.size() && !X.CaptionTexts[I].empty()) S << ", caption \"" << X.CaptionTexts[I] << "\"";
    S << "\n";
  }
  return S.Take();
}

// The ordered JSON type keeps the keys in the order they are assigned here. The result is a single
// line with a newline at its end.
std::string InfoJson(const TPackageInfo& Info) {
  using TJson = nlohmann::ordered_json;
  const auto Range = [](const std::optional<TPieceRange>& R) {
    return R ? TJson{{"offset", R->Offset}, {"size", R->Size}} : TJson(nullptr);
  };
  const TPackageHeader& H = Info.Header;
  TJson J = TJson::object();
  J["file_size"] = Info.FileSize;
  J["valid"] = Info.Valid;
  J["stub"] = Info.Stub ? TJson{{"product", Info.Stub->ProductName}, {"version", Info.Stub->Version}} : TJson(nullptr);
  // An invalid package gets null for its parts and an empty array for the images, so a reader can
  // loop over "images" in either case. The keys "size_mode" and "colors" exist only for a valid
  // one.
  if (!Info.Valid) {
    J["header"] = nullptr;
    J["extension"] = nullptr;
    J["images"] = TJson::array();
    J["texture"] = nullptr;
    J["sound"] = nullptr;
  } else {
    J["size_mode"] = SizeModeName(SizeModeFromStored(H.Stretch));
    // These are the values as stored, beside the effective ones under "extension". The colours are
    // cast to unsigned so that one with the top bit set, such as 0x80000005, prints as 2147483653
    // and not as a negative number.
    J["header"] = {{"DataOffset", H.DataOffset},     {"ImageCount", H.ImageCount},
                   {"Seconds", H.Seconds},           {"TextureOffset", H.TextureOffset},
                   {"TextureSize", H.TextureSize},   {"SoundSize", H.SoundSize},
                   {"ColorStart", std::uint32_t(H.ColorStart)}, {"ColorStop", std::uint32_t(H.ColorStop)},
                   {"Stretch", int(H.Stretch)},      {"Loop", int(H.Loop)},
                   {"Mute", int(H.Mute)},            {"Title", Text(H.Title)},
                   {"Description", Text(H.Description)}, {"Website", Text(H.Website)},
                   {"SoundExt", Text(H.SoundExt)},   {"TextureExt", Text(H.TextureExt)}};
    J["colors"] = {{"start", ColorText(H.ColorStart)}, {"stop", ColorText(H.ColorStop)}};
    // The effective values, also without a record, so that a reader need not know the defaults.
    const TPackageExtension& X = Info.Extension;
    J["extension"] = {{"FadeMs", X.FadeMs},
                      {"Shuffle", int(X.Shuffle)},
                      {"Notice", X.Notice},
                      {"Motion", NameOf(X.Motion)},
                      {"Transition", NameOf(X.Transition)},
                      {"TransitionSide", NameOf(X.TransitionSide)},
                      {"Captions", NameOf(X.Captions)},
                      {"CaptionPlace", NameOf(X.CaptionPlace)},
                      {"CaptionTexts", X.CaptionTexts},
                      {"OriginalSizes", X.OriginalSizes},
                      {"Title", PackageTitle(H, X)},
                      {"Description", PackageDescription(H, X)},
                      {"Website", PackageWebsite(H, X)},
                      {"record", Range(Info.ExtensionRecord)}};
    TJson Images = TJson::array();
    for (std::size_t I = 0; I < Info.Images.size(); ++I) {
      const TImageEntry& E = Info.Images[I];
      TJson Image = {{"Offset", E.Offset}, {"Size", E.Size}, {"Ext", Text(E.Ext)}};
      Image["name"] = I < X.PictureNames.size() ? TJson(X.PictureNames[I]) : TJson(nullptr);
      // The size of the file it was converted or reduced from; null when stored as given.
      Image["original_size"] = I < X.OriginalSizes.size() && X.OriginalSizes[I] != 0 ? TJson(X.OriginalSizes[I]) : TJson(nullptr);
      // Without decoded pictures the keys "kind", "width", "height" and "error" are absent
      // altogether. A null "kind" therefore means that decoding was tried and failed.
      if (I < Info.Pictures.size()) {
        const auto& P = Info.Pictures[I];
        if (P.Kind.empty()) {
          Image["kind"] = nullptr;
          Image["error"] = P.Error;
        } else {
          Image["kind"] = P.Kind;
          Image["width"] = P.Width;
          Image["height"] = P.Height;
        }
      }
      Images.push_back(Image);
    }
    J["images"] = Images;
    J["texture"] = Range(Info.Texture);
    J["sound"] = Range(Info.Sound);
  }
  // Texts from a damaged package need not be UTF-8: such bytes are shown as U+FFFD.
  return J.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string SafeExtension(const std::string& Field) {
  // At least one character has to follow the dot, so an empty field or a lone "." becomes ".bin".
  if (Field.size() < 2 || Field[0] != '.') return ".bin";
  std::string Out = ".";
  for (std::size_t I = 1; I < Field.size(); ++I) {
    const auto C = static_cast<unsigned char>(Field[I]);
    // One unsuitable character rejects the whole field instead of being dropped: ".JPG" gives
    // ".jpg", but ".a/b" gives ".bin". Bytes from 0x80 up are refused explicitly because isalnum
    // may accept them in some locales.
    if (!std::isalnum(C) || C >= 0x80) return ".bin";
    Out += char(std::tolower(C));
  }
  return Out;
}

// The steps build on each other: replace bad characters, cut the extension off, trim the stem,
// guard reserved names, then add an extension again. "trip/Beach.webp" stored as ".jpg" comes out
// as "trip_Beach.jpg".
std::string ExtractedName(const std::string& Original, const std::string& ExtField) {
  const std::string Ext = SafeExtension(ExtField);
  // Only the name itself: no folder, nothing Windows or a shell would take otherwise.
  std::string Stem = Original;
  // Works byte by byte, which is sound for UTF-8: the replaced characters are all ASCII, and the
  // bytes of a longer sequence are 0x80 or above.
  for (char& C : Stem) {
    const auto U = static_cast<unsigned char>(C);
    if (U < 0x20 || U == 0x7F || std::string_view("<>:\"/\\|?*").find(C) != std::string_view::npos) C = '_';
  }
  // Its own extension: a dot and up to five letters or digits at the end.
  std::string OwnExt;
  const auto Dot = Stem.rfind('.');
  // The length counts the dot, so 2 to 6 means one to five characters after it. A dot in first
  // place does not start an extension: ".jpg" is trimmed to the stem "jpg" instead.
  if (Dot != std::string::npos && Dot > 0 && Stem.size() - Dot >= 2 && Stem.size() - Dot <= 6 &&
      std::all_of(Stem.begin() + std::ptrdiff_t(Dot) + 1, Stem.end(), [](char C) { return std::isalnum(static_cast<unsigned char>(C)); })) {
    OwnExt = Stem.substr(Dot);
    Stem.erase(Dot);
  }
  while (!Stem.empty() && (Stem.back() == '.' || Stem.back() == ' ')) Stem.pop_back();
  while (!Stem.empty() && (Stem.front() == '.' || Stem.front() == ' ' || Stem.front() == '-')) Stem.erase(0, 1);
  // A name such as "..." is trimmed to nothing; the empty result tells ExtractPackage to number
  // the picture instead.
  if (Stem.empty()) return std::string();
  // Windows reserves a device name whatever follows its first dot, so the part before that dot is
  // compared: "con.tar" yields "CON" and the stem becomes "_con.tar".
  std::string Upper = Stem.substr(0, Stem.find('.'));
  for (char& C : Upper) C = char(std::toupper(static_cast<unsigned char>(C)));
  for (const char* Reserved : {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
                               "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"})
    if (Upper == Reserved) Stem = "_" + Stem;
  // The original's extension stays as it was typed when it names the stored kind.
  std::string Lower = OwnExt;
  for (char& C : Lower) C = char(std::tolower(static_cast<unsigned char>(C)));
  // The two spellings of the JPEG extension count as the same kind, so "A.JPEG" stored as ".jpg"
  // keeps its name. Any other mismatch takes the stored kind's extension.
  const bool KeepOwn = Lower == Ext || (Lower == ".jpg" && Ext == ".jpeg") || (Lower == ".jpeg" && Ext == ".jpg");
  return Stem + (KeepOwn ? OwnExt : Ext);
}

std::vector<std::string> ExtractPackage(const std::string& FileName, const std::string& Dir) {
  const TPackageInfo Info = InspectPackage(FileName);
  if (!Info.Valid) throw Exception(FileName + " carries no screen saver package");
  // The first problem ends the run before the directory is created, so the copying below meets
  // only ranges that lie inside the package.
  if (!Info.Problems.empty()) throw Exception(Info.Problems.front());

  const fs::path Root = PathFromUtf8(Dir);
  std::error_code Error;
  fs::create_directories(Root, Error);
  // This test decides, not the error code above it, so a directory that already exists is
  // accepted.
  if (!fs::is_directory(Root)) throw Exception("cannot create the directory " + Dir);

  const TPackageReader Reader(FileName);
  std::vector<std::string> Written;
  const auto Write = [&](const std::string& Name, const TPieceRange& Range) {
    const std::string Path = (Root / Name).string();
    Reader.CopyPieceToFile(Range, Path);
    Written.push_back(Path);
  };
  // The stems of the two fixed names are taken from the start, so no picture can claim the file
  // that the texture or the sound is written to later.
  std::set<std::string> Used = {"texture", "sound"};
  for (std::size_t I = 0; I < Info.Images.size(); ++I) {
    const std::string Ext = FieldText(Info.Images[I].Ext);
    std::string Name;
    if (I < Info.Extension.PictureNames.size()) Name = ExtractedName(Info.Extension.PictureNames[I], Ext);
    // Reached when the package stores no name for this picture or nothing usable was left of it.
    // The number is the index in the table, padded to at least three digits: "picture-007.jpg".
    if (Name.empty()) {
      char Numbered[32];
      std::snprintf(Numbered, sizeof Numbered, "picture-%03zu", I);
      Name = Numbered + SafeExtension(Ext);
    }
    // Two pictures of one name (from two folders) get "name (2).jpg", compared without case as
    // Windows compares names.
    const auto Key = [](const std::string& N) {
      std::string K = N;
      for (char& C : K) C = char(std::tolower(static_cast<unsigned char>(C)));
      return K;
    };
    // Stem and suffix are split once, before the loop, so that a third picture of one name becomes
    // "name (3).jpg" and not "name (2) (3).jpg".
    const auto Dot = Name.rfind('.');
    const std::string Stem = Name.substr(0, Dot), Suffix = Dot == std::string::npos ? "" : Name.substr(Dot);
    // The second lookup compares the name without its extension, which is how "Sound.png" meets
    // the reserved "sound" and becomes "Sound (2).png".
    for (int N = 2; Used.count(Key(Name)) || Used.count(Key(Name.substr(0, Name.rfind('.')))); ++N)
      Name = Stem + " (" + std::to_string(N) + ")" + Suffix;
    Used.insert(Key(Name));
    Write(Name, PictureRange(Info.Images[I]));
  }
  // Both names skip the Used check because their stems were reserved above.
  if (Info.Texture) Write("texture" + SafeExtension(FieldText(Info.Header.TextureExt)), *Info.Texture);
  if (Info.Sound) Write("sound" + SafeExtension(FieldText(Info.Header.SoundExt)), *Info.Sound);
  return Written;
}
