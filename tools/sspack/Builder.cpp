/*
 * Puts together one output file from a stub program, pictures and an optional texture and sound,
 * and holds the text parsers and caption matching that go with it. BuildScreenSaver drives the
 * rest: FieldBytes, InputSize, PieceExtension and CheckStub refuse bad input by throwing through
 * Fail, and StubCodeSize says how much of the stub to keep. The sizes found there are summed into
 * offsets for the table and the header before a byte is written. AppendFile then copies the pieces
 * in that same order, so the summing and the writing must be changed together.
 */
#include "Builder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Codepage.h"
#include "OutputFile.h"
#include "Paths.h"
#include "package/PackageReader.h"
#include "package/SystemFiles.h"
#include "package/common.h"
#include "rtl/SysUtils.h"
#include "rtl/Unicode.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MaxFileSize = 0x7FFFFFFF;  // positions are 32-bit signed
// Lower case with the dot, because PieceExtension compares them with what LowerExtension returns.
const std::vector<std::string> PictureExts = {".bmp", ".ico", ".wmf", ".emf", ".jpg", ".jpeg", ".gif",
                                              ".png"};
const std::vector<std::string> SoundExts = {".mid", ".mp3", ".wav"};

[[noreturn]] void Fail(const std::string& Message) { throw Exception(Message); }

// Max counts the converted bytes, not the UTF-8 ones: an e with an acute accent takes two bytes in
// UTF-8 but one here. The length is therefore checked after the conversion.
std::string FieldBytes(const std::string& Name, const std::string& Utf8, std::size_t Max) {
  const auto Bytes = Utf8ToCp1252(Utf8);
  if (!Bytes) Fail(Name + ": holds a character that Windows-1252 cannot store");
  if (Bytes->find('\0') != std::string::npos) Fail(Name + ": must not hold a NUL character");
  if (Bytes->size() > Max)
    Fail(Name + ": " + std::to_string(Bytes->size()) + " bytes in Windows-1252, at most " +
         std::to_string(Max) + " fit");
  return *Bytes;
}

// An empty file is refused because size 0 already has a meaning in the package: the header stores
// it for "no texture" and "no sound", and StubCodeSize passes over entries of that size.
std::int64_t InputSize(const std::string& What, const std::string& FileName) {
  std::error_code Error;
  const fs::path Path = PathFromUtf8(FileName);
  if (!fs::is_regular_file(Path, Error)) Fail(What + " " + FileName + ": no such file");
  const auto Size = fs::file_size(Path, Error);
  if (Error) Fail(What + " " + FileName + ": cannot read its size");
  if (Size == 0) Fail(What + " " + FileName + ": the file is empty");
  return std::int64_t(Size);
}

// The length limit includes the dot, so ".jpeg" just fits. A name without an extension passes that
// test and is refused by the list, with a message of its own.
std::string PieceExtension(const std::string& What, const std::string& FileName,
                           const std::vector<std::string>& Allowed, const std::string& Hint) {
  const std::string Ext = LowerExtension(FileName);
  if (Ext.size() > std::size_t(ExtSize))
    Fail(What + " " + FileName + ": the extension " + Ext + " is longer than 5 bytes");
  if (std::find(Allowed.begin(), Allowed.end(), Ext) == Allowed.end()) {
    std::string List;
    for (const auto& A : Allowed) List += (List.empty() ? "" : ", ") + A;
    Fail(What + " " + FileName + ": " + (Ext.empty() ? "no extension" : "extension " + Ext) +
         " is not one of " + List + Hint);
  }
  return Ext;
}

struct TInput {
  std::string FileName;
  // The number of bytes to copy, which for the stub can be less than the file holds.
  std::int64_t Size = 0;
  std::string Ext;
};

// Copies a file into Out in bounded chunks; the size must still be what was checked.
void AppendFile(TOutputFile& Out, const TInput& Input, std::int64_t From = 0) {
  std::ifstream In(PathFromUtf8(Input.FileName), std::ios::binary);
  if (!In) Fail("cannot open " + Input.FileName);
  In.seekg(From);
  std::vector<char> Chunk(1 << 16);
  std::int64_t Left = Input.Size;
  while (Left > 0) {
    // A piece of 100000 bytes goes out as 65536 and then 34464. Bytes behind Input.Size are not
    // copied, which is how a package at the end of the stub is left out.
    const auto N = std::streamsize(std::min<std::int64_t>(Left, std::int64_t(Chunk.size())));
    if (!In.read(Chunk.data(), N)) Fail("cannot read " + Input.FileName + " (did it change?)");
    Out.Write(Chunk.data(), std::size_t(N));
    Left -= N;
  }
}

// Whether two names reach one file: the same name, a link to it, a hard link.
bool SameFile(const std::string& A, const std::string& B) {
  // An error counts as "not the same": the output usually does not exist yet, and that must not
  // stop the build.
  std::error_code Error;
  return fs::equivalent(PathFromUtf8(A), PathFromUtf8(B), Error) && !Error;
}

// The stub must be what the package is appended to: a 32-bit (i386, PE32) Windows GUI program.
void CheckStub(const std::string& Stub) {
  std::ifstream In(PathFromUtf8(Stub), std::ios::binary);
  if (!In) Fail("stub " + Stub + ": cannot open it");
  std::vector<std::uint8_t> Head(4096);
  In.read(reinterpret_cast<char*>(Head.data()), std::streamsize(Head.size()));
  // A file shorter than the buffer makes the read fail but still delivers its bytes, so the real
  // count is taken from gcount. The headers must lie within these first 4096 bytes.
  Head.resize(std::size_t(In.gcount()));
  // U16 and U32 do not check their range; a caller must have compared the offset with Head.size()
  // first.
  auto U16 = [&](std::size_t At) { return unsigned(Head[At] | Head[At + 1] << 8); };
  auto U32 = [&](std::size_t At) { return std::uint32_t(U16(At)) | std::uint32_t(U16(At + 2)) << 16; };
  bool Ok = Head.size() >= 64 && Head[0] == 'M' && Head[1] == 'Z';
  // The 4 bytes at 0x3C end at 64, hence the minimum size above. Below, Pe is compared with the
  // size before it is subtracted, as the unsigned difference would otherwise wrap round to a huge
  // number. The last field read ends at Pe + 24 + 70.
  const std::size_t Pe = Ok ? U32(0x3C) : 0;
  // Signature, file header (20 bytes), optional header up to its subsystem field (70 bytes).
  Ok = Ok && Pe <= Head.size() && Head.size() - Pe >= 24 + 70 && U32(Pe) == 0x00004550u;
  Ok = Ok && U16(Pe + 4) == 0x014C                // IMAGE_FILE_MACHINE_I386
       && (U16(Pe + 22) & 0x2002) == 0x0002       // executable, not a DLL
       && U16(Pe + 20) >= 70 && U16(Pe + 24) == 0x010B  // PE32
       && U16(Pe + 24 + 68) == 2;                 // IMAGE_SUBSYSTEM_WINDOWS_GUI
  if (!Ok) Fail("stub " + Stub + ": not a 32-bit Windows GUI program");
}

}  // namespace

std::string LowerExtension(const std::string& FileName) {
  const std::string Name = Utf8FromPath(PathFromUtf8(FileName).filename());
  const auto Dot = Name.rfind('.');
  // Only the last path component is searched, so a dot in a folder's name does not count. A
  // leading dot begins a name, not an extension: ".png" gives an empty result, "a.b.PNG" gives
  // ".png".
  if (Dot == std::string::npos || Dot == 0) return std::string();
  std::string Ext = Name.substr(Dot);
  for (char& C : Ext) C = char(std::tolower(static_cast<unsigned char>(C)));
  return Ext;
}

std::optional<TColor> ParseColor(const std::string& Text) {
  if (Text.size() == 7 && Text[0] == '#') {
    unsigned V = 0;
    // Checked digit by digit because stoul alone would accept a sign or leading blanks and stop
    // quietly at the first bad character. "#FF8000" becomes 0xFF8000 and splits into 0xFF, 0x80
    // and 0x00.
    for (std::size_t I = 1; I < 7; ++I) {
      if (!std::isxdigit(static_cast<unsigned char>(Text[I]))) return std::nullopt;
    }
    V = unsigned(std::stoul(Text.substr(1), nullptr, 16));
    return ColorFromRGB(std::uint8_t(V >> 16), std::uint8_t(V >> 8), std::uint8_t(V));
  }
  const bool Hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  const std::string Digits = Hex ? Text.substr(2) : Text;
  // With at most 8 hexadecimal or 10 decimal digits stoull cannot overflow, and the comparison
  // below settles the rest: 4294967295 is accepted, 4294967296 is not. A bare "0x" is not taken as
  // hexadecimal and fails on its "x".
  if (Digits.empty() || Digits.size() > (Hex ? 8u : 10u)) return std::nullopt;
  for (const char C : Digits)
    if (!(Hex ? std::isxdigit(static_cast<unsigned char>(C)) : std::isdigit(static_cast<unsigned char>(C))))
      return std::nullopt;
  const unsigned long long V = std::stoull(Digits, nullptr, Hex ? 16 : 10);
  if (V > 0xFFFFFFFFull) return std::nullopt;
  return TColor(std::uint32_t(V));
}

std::optional<std::int32_t> ParseFadeSeconds(const std::string& Text) {
  // Decimal digits only, so that no locale, exponent or rounding decides what was meant.
  const auto Dot = Text.find('.');
  const std::string Whole = Text.substr(0, Dot);
  const std::string Fraction = Dot == std::string::npos ? std::string() : Text.substr(Dot + 1);
  // One digit before the point and one to three behind it, if there is a point: "5." and ".5" are
  // both refused. The limit of three also keeps the padding length below from going negative.
  if (Whole.empty() || Whole.size() > 1 || (Dot != std::string::npos && Fraction.empty()) ||
      Fraction.size() > 3)
    return std::nullopt;
  for (const char C : Whole + Fraction)
    if (!std::isdigit(static_cast<unsigned char>(C))) return std::nullopt;
  // Padding on the right turns the fraction into milliseconds: "0.25" gives "250", and "2.5" gives
  // 2000 + 500. "0.3" gives 300, which is no multiple of the step and is refused.
  const std::string Milli = Fraction + std::string(3 - Fraction.size(), '0');
  const std::int32_t Ms = std::int32_t(Whole[0] - '0') * 1000 + std::stoi(Milli);
  if (Ms > MaxFadeMs || Ms % FadeStepMs != 0) return std::nullopt;
  return Ms;
}

std::int64_t StubCodeSize(const std::string& Stub) {
  const TPackageReader Reader(Stub);
  TPackageHeader Header;
  if (!Reader.ReadTrailer(Header)) return Reader.FileSize();
  // A stub that already carries a package: its code ends where the first piece begins.
  const std::int64_t Size = Reader.FileSize();
  // Begins at the trailer and only moves down, to the lowest start among the table, the pictures,
  // the extension record, the texture and the sound. No order of the pieces is assumed.
  std::int64_t Start = Size - TrailerSize;
  try {
    const auto Table = Reader.ReadTable(Header);
    Start = std::min(Start, TableStart(Header, Size));
    for (const auto& Entry : Table)
      if (Entry.Size > 0) Start = std::min<std::int64_t>(Start, Entry.Offset);
    if (const auto Record = Reader.FindExtension(Header)) Start = std::min(Start, Record->Offset);
    for (const TPieceRange& Range : {TextureRange(Header, Size), SoundRange(Header, Size)})
      if (Range.Size > 0) {
        // A range outside the file would give a false start, so it joins the read errors caught
        // below instead of cutting the stub at a wrong place.
        if (!RangeInPackage(Range, Size)) throw EReadError();
        Start = std::min(Start, Range.Offset);
      }
  } catch (const EReadError&) {
    Fail("stub " + Stub + ": it carries a damaged package, so where its program ends is unknown");
  }
  return Start;
}

std::vector<std::string> CaptionTexts(const std::vector<std::string>& Pictures,
                                      const std::vector<std::pair<std::string, std::string>>& CaptionByName) {
  std::vector<std::string> Texts(Pictures.size());
  for (const auto& [Name, Text] : CaptionByName) {
    bool Found = false;
    // The search goes on after a match: pictures of the same name in different folders all get the
    // text. When a name is given twice, the later text wins.
    for (std::size_t I = 0; I < Pictures.size(); ++I)
      if (Utf8FromPath(PathFromUtf8(Pictures[I]).filename()) == Name) Texts[I] = Text, Found = true;
    if (!Found) Fail("caption: " + Name + " is the file name of none of the pictures");
    if (!IsValidUtf8(Text) || Text.find('\0') != std::string::npos || Utf8Length(Text) > MaxCaptionChars)
      Fail("caption of " + Name + ": not a text of at most " + std::to_string(MaxCaptionChars) + " characters");
  }
  // The result is either empty or as long as Pictures and in the same order; texts that are all
  // empty count as none.
  if (std::all_of(Texts.begin(), Texts.end(), [](const std::string& T) { return T.empty(); })) Texts.clear();
  return Texts;
}

void BuildScreenSaver(const TBuildOptions& O, std::vector<std::string>& Warnings) {
  // Check everything first.
  if (O.Output.empty()) Fail("no output file given (-o)");
  if (O.Pictures.empty()) Fail("at least one picture is needed");
  if (O.Seconds < 1 || O.Seconds > 60) Fail("seconds: " + std::to_string(O.Seconds) + " is not within 1..60");
  const std::string Title = FieldBytes("title", O.Title, MaxTitle);
  const std::string Description = FieldBytes("description", O.Description, MaxDescription);
  const std::string Website = FieldBytes("website", O.Website, MaxWebsite);
  if (O.FadeMs < 0 || O.FadeMs > MaxFadeMs || O.FadeMs % FadeStepMs != 0)
    Fail("fade: " + std::to_string(O.FadeMs) + " ms is not within 0..5 s in steps of 0.25 s");
  if (Title.empty()) Fail("title: must not be empty (it names the user's settings)");
  // The output is written over only when everything is in place, so it must not be what is read.
  if (SameFile(O.Output, O.Stub)) Fail("output " + O.Output + ": it is the stub; write the screen saver elsewhere");
  for (const auto& Input : O.Pictures)
    if (SameFile(O.Output, Input)) Fail("output " + O.Output + ": it is the picture " + Input);
  if (!O.Texture.empty() && SameFile(O.Output, O.Texture)) Fail("output " + O.Output + ": it is the texture");
  if (!O.Sound.empty() && SameFile(O.Output, O.Sound)) Fail("output " + O.Output + ": it is the sound");

  std::vector<TInput> Pictures;
  for (const auto& P : O.Pictures)
    Pictures.push_back({P, InputSize("picture", P), PieceExtension("picture", P, PictureExts, "")});
  std::optional<TInput> Texture, Sound;
  if (!O.Texture.empty())
    Texture = TInput{O.Texture, InputSize("texture", O.Texture), PieceExtension("texture", O.Texture, PictureExts, "")};
  if (!O.Sound.empty())
    Sound = TInput{O.Sound, InputSize("sound", O.Sound),
                   PieceExtension("sound", O.Sound, SoundExts, " (the screen saver would not play it)")};
  if (O.CheckPicture) {
    // Holds pointers into Pictures and Texture, so neither may change while the list is in use.
    std::vector<const TInput*> ToCheck;
    for (const auto& P : Pictures) ToCheck.push_back(&P);
    if (Texture) ToCheck.push_back(&*Texture);
    for (const TInput* P : ToCheck) {
      std::string Warning;
      if (const auto Message = O.CheckPicture(P->FileName, Warning))
        Fail(std::string(Texture && P == &*Texture ? "texture " : "picture ") + P->FileName + ": " + *Message);
      if (!Warning.empty()) Warnings.push_back(P->FileName + ": " + Warning);
    }
  }

  CheckStub(O.Stub);
  const std::int64_t CodeSize = StubCodeSize(O.Stub);
  std::int64_t Total = CodeSize;
  for (const auto& P : Pictures) Total += P.Size;
  // Between the pictures and the table, where no offset of the trailer points: a reader that
  // knows nothing of it reads the package as if it were not there.
  TPackageExtension Extension;
  Extension.FadeMs = O.FadeMs;
  Extension.Shuffle = O.Shuffle;
  Extension.Motion = O.Motion, Extension.Transition = O.Transition, Extension.TransitionSide = O.TransitionSide;
  Extension.CaptionTexts = CaptionTexts(O.Pictures, O.CaptionByName);
  // An explicit choice wins, even when it leaves the given texts unused.
  Extension.Captions = O.Captions.value_or(O.CaptionByName.empty() ? TCaptionSource::None : TCaptionSource::Text);
  Extension.CaptionPlace = O.CaptionPlace;
  if (Extension.Captions == TCaptionSource::Name)
    for (const auto& P : O.Pictures) Extension.PictureNames.push_back(Utf8FromPath(PathFromUtf8(P).filename()));
  const std::vector<std::uint8_t> ExtensionBytes = EncodeExtension(Extension);
  Total += std::int64_t(ExtensionBytes.size());
  // Taken after the pictures and the extension record and before the table is added. With 1000
  // bytes of stub, pictures of 300 and 200 and a record of 40, the table begins at 1540.
  const std::int64_t TableAt = Total;
  Total += std::int64_t(Pictures.size()) * ImageEntrySize;
  if (Texture) Total += Texture->Size;
  if (Sound) Total += Sound->Size;
  Total += TrailerSize;
  // The sum is kept in 64 bits and tested here, before sizes and offsets are narrowed to 32 bits
  // below.
  if (Total > MaxFileSize)
    Fail("the screen saver would be " + std::to_string(Total) + " bytes; it must stay below 2 GiB");

  // The records.
  TPackageHeader Header;
  // Counted back from the end of the file to the table, while TextureOffset counts forward from
  // the table's start. The sound gets no offset here: it is written right behind the texture, or
  // behind the table when there is no texture.
  Header.DataOffset = std::int32_t(Total - TableAt);
  Header.ImageCount = std::int32_t(Pictures.size());
  Header.Seconds = O.Seconds;
  Header.TextureOffset = std::int32_t(Pictures.size()) * ImageEntrySize;
  Header.TextureSize = Texture ? std::int32_t(Texture->Size) : 0;
  Header.SoundSize = Sound ? std::int32_t(Sound->Size) : 0;
  Header.ColorStart = O.ColorStart;
  Header.ColorStop = O.ColorStop;
  Header.Stretch = O.Stretch;
  Header.Loop = O.Loop;
  Header.Mute = O.Mute;
  SetFieldText(Header.Title, Title);
  SetFieldText(Header.Description, Description);
  SetFieldText(Header.Website, Website);
  if (Sound) SetFieldText(Header.SoundExt, Sound->Ext);
  if (Texture) SetFieldText(Header.TextureExt, Texture->Ext);

  std::vector<std::uint8_t> Table(Pictures.size() * ImageEntrySize);
  // Runs through the pictures in the order they are written, beginning where the kept part of the
  // stub ends.
  std::int64_t At = CodeSize;
  for (std::size_t I = 0; I < Pictures.size(); ++I) {
    TImageEntry Entry;
    Entry.Offset = std::int32_t(At);
    Entry.Size = std::int32_t(Pictures[I].Size);
    SetFieldText(Entry.Ext, Pictures[I].Ext);
    EncodeImageEntry(Entry, std::span<std::uint8_t, ImageEntrySize>(Table.data() + I * ImageEntrySize, ImageEntrySize));
    At += Pictures[I].Size;
  }
  std::array<std::uint8_t, TrailerSize> Trailer{};
  EncodeHeader(Header, std::span<std::uint8_t, HeaderSize>(Trailer.data(), HeaderSize));
  std::copy(PackageMagic.begin(), PackageMagic.end(), Trailer.begin() + HeaderSize);

  // Write to a temporary file beside the output, then rename it into place.
  TOutputFile Out(PathFromUtf8(O.Output));
  AppendFile(Out, TInput{O.Stub, CodeSize, ""});
  for (const auto& P : Pictures) AppendFile(Out, P);
  Out.Write(ExtensionBytes.data(), ExtensionBytes.size());
  Out.Write(Table.data(), Table.size());
  if (Texture) AppendFile(Out, *Texture);
  if (Sound) AppendFile(Out, *Sound);
  Out.Write(Trailer.data(), Trailer.size());
  // The last check before Commit; a failure up to here leaves the output uncommitted.
  if (Out.Size() != Total) Fail("the inputs changed while the screen saver was written");
  std::error_code Error;
  // Takes over the stub's permissions, so that an executable stub gives an executable result.
  const fs::perms Permissions = fs::status(PathFromUtf8(O.Stub), Error).permissions();
  Out.Commit(Error ? fs::perms(0644) : Permissions);
}
