#include "Builder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "Codepage.h"
#include "OrderedWork.h"
#include "OutputFile.h"
#include "Paths.h"
#include "PictureConvert.h"
#include "package/PackageReader.h"
#include "package/SystemFiles.h"
#include "package/common.h"
#include "rtl/Unicode.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MaxFileSize = 0x7FFFFFFF;  // positions are 32-bit signed
// Pictures read and checked ahead of the one being written: at most this many bytes, or one
// picture when it alone is larger.
constexpr std::uint64_t ReadAheadBytes = std::uint64_t(256) << 20;

[[noreturn]] void Fail(const std::string& Message) { throw EBuildFailed({Message}); }

std::string MiB(std::int64_t Bytes) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%.1f MiB", double(Bytes) / (1 << 20));
  return Buffer;
}

// A text of the package in both its forms: the header's Windows-1252 bytes ('?' for what the
// code page cannot store, cut to the field), and the record's UTF-8 where the header does not
// hold the text exactly (empty otherwise, so that such packages stay as they always were).
struct TPackageText {
  std::string HeaderBytes, RecordText;
};

TPackageText PackageText(const std::string& Name, const std::string& Utf8, std::size_t MaxChars,
                         std::size_t HeaderBytes, std::vector<TProjectProblem>& Problems) {
  if (!IsValidUtf8(Utf8)) {
    Problems.push_back({Name + ": is not valid UTF-8"});
    return {};
  }
  if (Utf8.find('\0') != std::string::npos) {
    Problems.push_back({Name + ": must not hold a NUL character"});
    return {};
  }
  const std::size_t Chars = Utf8Length(Utf8);
  if (Chars > MaxChars) {
    Problems.push_back({Name + ": " + std::to_string(Chars) + " characters, at most " + std::to_string(MaxChars) + " fit"});
    return {};
  }
  const auto Exact = Utf8ToCp1252(Utf8);
  if (Exact && Exact->size() <= HeaderBytes) return {*Exact, std::string()};
  return {Utf8ToCp1252Lossy(Utf8).substr(0, HeaderBytes), Utf8};
}

// What keeps a name from being read as an input file; its size otherwise.
std::optional<std::string> InputProblem(const std::string& FileName, std::int64_t& Size) {
  std::error_code Error;
  const fs::path Path = PathFromUtf8(FileName);
  const fs::file_status Status = fs::status(Path, Error);
  if (Status.type() == fs::file_type::not_found || Status.type() == fs::file_type::none)
    return std::string(fs::is_symlink(fs::symlink_status(Path, Error)) ? "a link to no file" : "no such file");
  if (Error) return "cannot look at it: " + Error.message();
  if (fs::is_directory(Status)) return std::string("is a directory");
  if (!fs::is_regular_file(Status)) return std::string("is not a regular file");
  const auto Bytes = fs::file_size(Path, Error);
  if (Error) return std::string("cannot read its size");
  if (Bytes == 0) return std::string("the file is empty");
  Size = Bytes > std::uintmax_t(MaxFileSize) ? MaxFileSize + 1 : std::int64_t(Bytes);
  return std::nullopt;
}

std::optional<std::string> ExtensionProblem(const std::string& FileName, const std::vector<std::string>& Allowed,
                                            const std::string& Hint) {
  const std::string Ext = LowerExtension(FileName);
  if (Ext.size() > std::size_t(ExtSize)) return "the extension " + Ext + " is longer than 5 bytes";
  if (std::find(Allowed.begin(), Allowed.end(), Ext) != Allowed.end()) return std::nullopt;
  std::string List;
  for (const auto& A : Allowed) List += (List.empty() ? "" : ", ") + A;
  return (Ext.empty() ? std::string("no extension") : "extension " + Ext) + " is not one of " + List + Hint;
}

// Reads a whole input of the size it was found to have: the bytes that are checked and written.
// A file that changed its size since is refused rather than written in part.
std::vector<std::uint8_t> ReadInput(const std::string& FileName, std::int64_t Size) {
  std::ifstream In(PathFromUtf8(FileName), std::ios::binary);
  if (!In) throw Exception("cannot open it");
  std::vector<std::uint8_t> Bytes(std::size_t(Size) + 1);
  In.read(reinterpret_cast<char*>(Bytes.data()), std::streamsize(Bytes.size()));
  const auto Got = std::int64_t(In.gcount());
  if (In.bad()) throw Exception("cannot read it");
  if (Got != Size)
    throw Exception("it changed while it was read (" + std::to_string(Size) + " bytes, then " +
                    (Got > Size ? "more" : std::to_string(Got)) + ")");
  Bytes.resize(std::size_t(Size));
  return Bytes;
}

// Copies a file into Out in bounded chunks; the size must still be what was checked.
void AppendFile(TOutputFile& Out, const std::string& What, const std::string& FileName, std::int64_t Size) {
  std::ifstream In(PathFromUtf8(FileName), std::ios::binary);
  if (!In) Fail(What + " " + QuotedName(FileName) + ": cannot open it");
  std::vector<char> Chunk(1 << 16);
  std::int64_t Left = Size;
  while (Left > 0) {
    const auto N = std::streamsize(std::min<std::int64_t>(Left, std::int64_t(Chunk.size())));
    if (!In.read(Chunk.data(), N)) Fail(What + " " + QuotedName(FileName) + ": cannot read it (did it change?)");
    Out.Write(Chunk.data(), std::size_t(N));
    Left -= N;
  }
}

// Whether two names reach one file: the same name, a link to it, a hard link.
bool SameFile(const std::string& A, const std::string& B) {
  std::error_code Error;
  return fs::equivalent(PathFromUtf8(A), PathFromUtf8(B), Error) && !Error;
}

// The stub must be what the package is appended to: a 32-bit (i386, PE32) Windows GUI program.
std::optional<std::string> StubProblem(const std::string& Stub) {
  std::ifstream In(PathFromUtf8(Stub), std::ios::binary);
  if (!In) return std::string("cannot open it");
  std::vector<std::uint8_t> Head(4096);
  In.read(reinterpret_cast<char*>(Head.data()), std::streamsize(Head.size()));
  Head.resize(std::size_t(In.gcount()));
  auto U16 = [&](std::size_t At) { return unsigned(Head[At] | Head[At + 1] << 8); };
  auto U32 = [&](std::size_t At) { return std::uint32_t(U16(At)) | std::uint32_t(U16(At + 2)) << 16; };
  bool Ok = Head.size() >= 64 && Head[0] == 'M' && Head[1] == 'Z';
  const std::size_t Pe = Ok ? U32(0x3C) : 0;
  // Signature, file header (20 bytes), optional header up to its subsystem field (70 bytes).
  Ok = Ok && Pe <= Head.size() && Head.size() - Pe >= 24 + 70 && U32(Pe) == 0x00004550u;
  Ok = Ok && U16(Pe + 4) == 0x014C                // IMAGE_FILE_MACHINE_I386
       && (U16(Pe + 22) & 0x2002) == 0x0002       // executable, not a DLL
       && U16(Pe + 20) >= 70 && U16(Pe + 24) == 0x010B  // PE32
       && U16(Pe + 24 + 68) == 2;                 // IMAGE_SUBSYSTEM_WINDOWS_GUI
  if (!Ok) return std::string("not a 32-bit Windows GUI program");
  return std::nullopt;
}

std::optional<std::string> OutputProblem(const std::string& Output) {
  if (Output.empty()) return std::string("no output file given");
  const fs::path Path = PathFromUtf8(Output);
  std::error_code Error;
  if (fs::is_directory(Path, Error) || !Path.has_filename())
    return "output " + QuotedName(Output) + ": is a folder; name the screen saver to write, such as " +
           QuotedName(Utf8FromPath(Path / "show.scr"));
  const fs::path Parent = Path.parent_path();
  if (!Parent.empty() && !fs::is_directory(Parent, Error))
    return "output " + QuotedName(Output) + ": the folder " + QuotedName(Utf8FromPath(Parent)) +
           (fs::exists(Parent, Error) ? " is not a folder" : " does not exist");
  return std::nullopt;
}

// A picture as the build takes it: its name, extension, size, and once read and checked its bytes.
struct TInput {
  std::string FileName;
  std::string Ext;
  std::int64_t Size = 0;
  std::string Problem;  // set: it is left out (with --keep-going) or fails the build
};

// A picture too large to hold in memory is copied once into a file of the build's own (in the
// temporary directory, under a name nobody can guess) and checked and written from there.
class TPrivateCopy {
 public:
  explicit TPrivateCopy(const std::string& Source, std::int64_t Size) {
    std::random_device Random;
    char Name[64];
    std::snprintf(Name, sizeof Name, "sspack-check-%08x%08x", unsigned(Random()), unsigned(Random()));
    FPath = fs::temp_directory_path() / Name;
    try {
      Copy(Source, Size);
    } catch (...) {
      std::error_code Ignored;
      fs::remove(FPath, Ignored);  // a copy that failed leaves nothing
      throw;
    }
  }
  ~TPrivateCopy() {
    std::error_code Ignored;
    fs::remove(FPath, Ignored);
  }
  TPrivateCopy(const TPrivateCopy&) = delete;
  TPrivateCopy& operator=(const TPrivateCopy&) = delete;
  std::string Name() const { return Utf8FromPath(FPath); }

 private:
  void Copy(const std::string& Source, std::int64_t Size) {
    std::ifstream In(PathFromUtf8(Source), std::ios::binary);
    if (!In) throw Exception("cannot open it");
    TWriteFile Out(Utf8FromPath(FPath));
    std::vector<char> Chunk(1 << 20);
    std::int64_t Got = 0;
    while (In.read(Chunk.data(), std::streamsize(Chunk.size())) || In.gcount() > 0) {
      Got += In.gcount();
      if (Got > Size) break;
      Out.Write(Chunk.data(), std::size_t(In.gcount()));
    }
    if (In.bad()) throw Exception("cannot read it");
    if (Got != Size)
      throw Exception("it changed while it was read (" + std::to_string(Size) + " bytes, then " +
                      (Got > Size ? "more" : std::to_string(Got)) + ")");
    Out.Close();
  }

  fs::path FPath;
};

// A picture's bytes as read and checked (in memory, or in a private copy), or why it cannot be
// used.
struct TChecked {
  std::vector<std::uint8_t> Bytes;
  std::shared_ptr<TPrivateCopy> Copy;
  std::int64_t Size = 0;
  std::int64_t OriginalSize = 0;  // of a converted or reduced picture: the file it was made from
  std::string Ext;
  std::string Problem, Warning;
  TPictureFacts Facts;
};

// Reads one picture and checks what was read. A picture of a kind the screen saver does not
// read, or a photo larger than the size to fit within, is converted here, between the read and
// the check, so that the check sees the bytes that are stored.
TChecked ReadAndCheck(const TInput& Input, const TBuildControl& Control, const TPrepareOptions* Prepare = nullptr) {
  const TPictureChecker& Check = Control.CheckPicture;
  TChecked Out;
  Out.Ext = Input.Ext;
  Out.Size = Input.Size;
  std::optional<TMappedFile> Mapped;
  std::span<const std::uint8_t> Bytes;
  try {
    std::optional<TPreparedPicture> Prepared;
    if (Prepare && (IsConvertedKind(Input.Ext) || Prepare->FitWidth > 0)) Prepared = PreparePicture(Input.FileName, *Prepare);
    if (Prepared) {
      Out.Bytes = std::move(Prepared->Bytes);
      Out.Ext = Prepared->Ext;
      Out.Size = std::int64_t(Out.Bytes.size());
      Out.OriginalSize = Prepared->OriginalSize;
      Bytes = Out.Bytes;
    } else if (Input.Size > Control.InMemoryBytes) {
      Out.Copy = std::make_shared<TPrivateCopy>(Input.FileName, Input.Size);
      Mapped.emplace(Out.Copy->Name());
      Bytes = std::span<const std::uint8_t>(Mapped->Data(), Mapped->Size());
    } else {
      Out.Bytes = ReadInput(Input.FileName, Input.Size);
      Bytes = Out.Bytes;
    }
  } catch (const std::bad_alloc&) {
    Out.Problem = "not enough memory to read it";
    return Out;
  } catch (const Exception& E) {
    Out.Problem = E.what();
    return Out;
  }
  if (Check) {
    if (auto Message = Check(Bytes, Out.Ext, Out.Warning, Out.Facts)) {
      Out.Problem = std::move(*Message);
      Out.Bytes.clear();
      Out.Copy.reset();
      Out.Facts = {};
    }
  }
  return Out;
}

// The name the package keeps for a picture: the one the project gives, else its file's name (not
// its folders), as valid UTF-8 that fits the record.
std::string StoredName(const TProjectPicture& Picture) {
  std::string Name = Picture.Name.empty() ? Utf8FromPath(PathFromUtf8(Picture.Path).filename()) : Picture.Name;
  if (!IsValidUtf8(Name)) Name = Utf16ToUtf8(Utf8ToUtf16(Name));
  Name.erase(std::remove(Name.begin(), Name.end(), '\0'), Name.end());
  while (Name.size() > 0xFFFF || (!Name.empty() && !IsValidUtf8(Name))) Name.pop_back();
  return Name.empty() ? std::string("picture") : Name;
}

void CheckCancel(const TBuildControl& Control) {
  if (Control.Cancel && Control.Cancel->load()) throw EBuildCancelled();
}

}  // namespace

const std::vector<std::string>& ShownExtensions() {
  static const std::vector<std::string> Exts = {".bmp", ".ico", ".wmf", ".emf", ".jpg", ".jpeg", ".gif", ".png"};
  return Exts;
}

const std::vector<std::string>& PictureExtensions() {
  static const std::vector<std::string> Exts = [] {
    std::vector<std::string> All = ShownExtensions();
    for (const char* Ext : {".webp", ".tif", ".tiff", ".heic", ".heif"}) All.push_back(Ext);
    return All;
  }();
  return Exts;
}

void SetCaptionByName(TShowProject& Project, const std::string& Name, const std::string& Text) {
  bool Found = false;
  for (TProjectPicture& Picture : Project.Pictures)
    if (Utf8FromPath(PathFromUtf8(Picture.Path).filename()) == Name) Picture.Caption = Text, Found = true;
  if (!Found) throw Exception("caption: " + QuotedName(Name) + " is the file name of none of the pictures");
}

const std::vector<std::string>& SoundExtensions() {
  static const std::vector<std::string> Exts = {".mid", ".mp3", ".wav"};
  return Exts;
}

std::string LowerExtension(const std::string& FileName) {
  const std::string Name = Utf8FromPath(PathFromUtf8(FileName).filename());
  const auto Dot = Name.rfind('.');
  if (Dot == std::string::npos || Dot == 0) return std::string();
  std::string Ext = Name.substr(Dot);
  for (char& C : Ext) C = char(std::tolower(static_cast<unsigned char>(C)));
  return Ext;
}

std::optional<TColor> ParseColor(const std::string& Text) {
  if (Text.size() == 7 && Text[0] == '#') {
    unsigned V = 0;
    for (std::size_t I = 1; I < 7; ++I) {
      if (!std::isxdigit(static_cast<unsigned char>(Text[I]))) return std::nullopt;
    }
    V = unsigned(std::stoul(Text.substr(1), nullptr, 16));
    return ColorFromRGB(std::uint8_t(V >> 16), std::uint8_t(V >> 8), std::uint8_t(V));
  }
  const bool Hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  const std::string Digits = Hex ? Text.substr(2) : Text;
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
  if (Whole.empty() || Whole.size() > 1 || (Dot != std::string::npos && Fraction.empty()) ||
      Fraction.size() > 3)
    return std::nullopt;
  for (const char C : Whole + Fraction)
    if (!std::isdigit(static_cast<unsigned char>(C))) return std::nullopt;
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
  std::int64_t Start = Size - TrailerSize;
  try {
    const auto Table = Reader.ReadTable(Header);
    Start = std::min(Start, TableStart(Header, Size));
    for (const auto& Entry : Table)
      if (Entry.Size > 0) Start = std::min<std::int64_t>(Start, Entry.Offset);
    if (const auto Record = Reader.FindExtension(Header)) Start = std::min(Start, Record->Offset);
    for (const TPieceRange& Range : {TextureRange(Header, Size), SoundRange(Header, Size)})
      if (Range.Size > 0) {
        if (!RangeInPackage(Range, Size)) throw EReadError();
        Start = std::min(Start, Range.Offset);
      }
  } catch (const EReadError&) {
    Fail("stub " + QuotedName(Stub) + ": it carries a damaged package, so where its program ends is unknown");
  }
  return Start;
}

namespace {

// The checks of ValidateProject, with what they found out of the inputs kept for the build.
struct TValidated {
  std::vector<TProjectProblem> Problems;
  std::vector<TInput> Pictures;
  std::optional<TInput> Texture, Sound;
  TPackageText Title, Description, Website;
  std::int64_t CodeSize = 0;
  bool SizeOverLimit = false;
};

TValidated Validate(const TShowProject& P) {
  TValidated V;
  auto& Problems = V.Problems;
  const auto BadOutput = OutputProblem(P.Output);
  if (BadOutput) Problems.push_back({*BadOutput});
  if (P.Pictures.empty()) Problems.push_back({"at least one picture is needed"});
  if (P.Seconds < 1 || P.Seconds > 60)
    Problems.push_back({"seconds: " + std::to_string(P.Seconds) + " is not within 1..60"});
  V.Title = PackageText("title", P.Title, MaxTitleChars, MaxTitle, Problems);
  V.Description = PackageText("description", P.Description, MaxDescriptionChars, MaxDescription, Problems);
  V.Website = PackageText("website", P.Website, MaxWebsiteChars, MaxWebsite, Problems);
  if (P.FitWidth < 0 || P.FitHeight < 0 || (P.FitWidth == 0) != (P.FitHeight == 0))
    Problems.push_back({"fit-within: " + std::to_string(P.FitWidth) + "x" + std::to_string(P.FitHeight) +
                        " is not a size to fit within"});
  for (const TProjectPicture& Picture : P.Pictures)
    if (!IsValidUtf8(Picture.Caption) || Picture.Caption.find('\0') != std::string::npos ||
        Utf8Length(Picture.Caption) > MaxCaptionChars)
      Problems.push_back({"caption of " + QuotedName(Utf8FromPath(PathFromUtf8(Picture.Path).filename())) +
                          ": not a text of at most " +
                          std::to_string(MaxCaptionChars) + " characters"});
  if (P.Quality < 1 || P.Quality > 100)
    Problems.push_back({"quality: " + std::to_string(P.Quality) + " is not within 1..100"});
  if (P.FadeMs < 0 || P.FadeMs > MaxFadeMs || P.FadeMs % FadeStepMs != 0)
    Problems.push_back({"fade: " + std::to_string(P.FadeMs) + " ms is not within 0..5 s in steps of 0.25 s"});
  // The title often comes from the output's name: an output that is a folder says it first.
  if (P.Title.empty() && !BadOutput)
    Problems.push_back({"title: must not be empty (it names the user's settings)"});

  // The output is written over only when everything is in place, so it must not be what is read.
  const std::string Out = QuotedName(P.Output);
  if (!P.Output.empty()) {
    if (SameFile(P.Output, P.Stub)) Problems.push_back({"output " + Out + ": it is the stub; write the screen saver elsewhere"});
    for (std::size_t I = 0; I < P.Pictures.size(); ++I)
      if (SameFile(P.Output, P.Pictures[I].Path))
        Problems.push_back({"output " + Out + ": it is the picture " + QuotedName(P.Pictures[I].Path)});
    if (!P.Texture.empty() && SameFile(P.Output, P.Texture)) Problems.push_back({"output " + Out + ": it is the texture"});
    if (!P.Sound.empty() && SameFile(P.Output, P.Sound)) Problems.push_back({"output " + Out + ": it is the sound"});
  }

  std::int64_t PictureBytes = 0;
  const TInput* Largest = nullptr;
  for (std::size_t I = 0; I < P.Pictures.size(); ++I) {
    TInput In{P.Pictures[I].Path, LowerExtension(P.Pictures[I].Path), 0, ""};
    if (auto Problem = InputProblem(In.FileName, In.Size)) In.Problem = *Problem;
    else if (auto Problem = ExtensionProblem(In.FileName, PictureExtensions(), "")) In.Problem = *Problem;
    else if (In.Size > MaxFileSize) In.Problem = "a screen saver must stay below 2 GiB, and this picture alone is larger";
    if (!In.Problem.empty()) Problems.push_back({"picture " + QuotedName(In.FileName) + ": " + In.Problem, int(I)});
    V.Pictures.push_back(std::move(In));
  }
  // Pictures that will be converted or reduced are not counted: what they become is known only
  // once they are made, and the written size is checked again then.
  const auto Prepared = [&](const TInput& In) { return P.FitWidth > 0 || IsConvertedKind(In.Ext); };
  for (const TInput& In : V.Pictures)
    if (In.Problem.empty() && !Prepared(In)) {
      PictureBytes += In.Size;
      if (!Largest || In.Size > Largest->Size) Largest = &In;
    }
  const auto Piece = [&](const std::string& What, const std::string& FileName, const std::vector<std::string>& Allowed,
                         const std::string& Hint) -> std::optional<TInput> {
    if (FileName.empty()) return std::nullopt;
    TInput In{FileName, LowerExtension(FileName), 0, ""};
    auto Problem = InputProblem(FileName, In.Size);
    if (!Problem) Problem = ExtensionProblem(FileName, Allowed, Hint);
    if (!Problem && In.Size > MaxFileSize) Problem = "a screen saver must stay below 2 GiB, and this file alone is larger";
    if (Problem) Problems.push_back({What + " " + QuotedName(FileName) + ": " + *Problem});
    return In;
  };
  V.Texture = Piece("texture", P.Texture, ShownExtensions(), "");
  V.Sound = Piece("sound", P.Sound, SoundExtensions(), " (the screen saver would not play it)");

  std::int64_t Size = 0;
  if (auto Problem = InputProblem(P.Stub, Size)) Problems.push_back({"stub " + QuotedName(P.Stub) + ": " + *Problem});
  else if (auto Problem = StubProblem(P.Stub)) Problems.push_back({"stub " + QuotedName(P.Stub) + ": " + *Problem});
  else {
    try {
      V.CodeSize = StubCodeSize(P.Stub);
    } catch (const EBuildFailed& E) {
      Problems.push_back({E.what()});
    } catch (const Exception& E) {
      Problems.push_back({"stub " + QuotedName(P.Stub) + ": " + E.what()});
    }
  }

  // From the file sizes alone, before anything is read.
  std::int64_t Total = V.CodeSize + PictureBytes + ExtensionSize +
                       std::int64_t(P.Pictures.size()) * (ImageEntrySize + PictureFactsSize) + TrailerSize +
                       2 * ExtensionItemHeaderSize;
  for (const TProjectPicture& Picture : P.Pictures) Total += 2 + std::int64_t(StoredName(Picture).size());
  if (V.Texture) Total += V.Texture->Size;
  if (V.Sound) Total += V.Sound->Size;
  if (Total > MaxFileSize) {
    V.SizeOverLimit = true;
    std::string Message = "the screen saver would be " + MiB(Total) + "; it must stay below 2 GiB (the pictures: " +
                          MiB(PictureBytes);
    std::size_t Count = 0;
    for (const TInput& In : V.Pictures) Count += In.Problem.empty();
    if (Count) Message += ", " + MiB(PictureBytes / std::int64_t(Count)) + " a picture on average";
    if (Largest) Message += ", the largest " + QuotedName(Largest->FileName) + " of " + MiB(Largest->Size);
    Problems.push_back({Message + ")"});
  }
  return V;
}

}  // namespace

std::vector<TProjectProblem> ValidateProject(const TShowProject& Project) { return Validate(Project).Problems; }

TBuildSummary BuildScreenSaver(const TShowProject& P, const TBuildControl& Control) {
  TValidated V = Validate(P);
  TBuildSummary Summary;
  // Problems of the whole build end it before any picture is read; those of single pictures
  // are gathered with what the check of the others finds.
  std::vector<std::string> Problems;
  bool General = false;
  for (const auto& Problem : V.Problems) {
    General = General || Problem.Picture < 0;
    if (Problem.Picture < 0 || !Control.KeepGoing) Problems.push_back(Problem.Message);
    else Summary.Warnings.push_back(Problem.Message + "; left out");
  }
  if (General) throw EBuildFailed(Problems);
  CheckCancel(Control);

  // The texture is checked like a picture and written from the bytes checked.
  TChecked Texture;
  if (V.Texture) {
    Texture = ReadAndCheck(*V.Texture, Control);
    if (!Texture.Problem.empty()) Problems.push_back("texture " + QuotedName(V.Texture->FileName) + ": " + Texture.Problem);
    if (!Texture.Warning.empty()) Summary.Warnings.push_back(QuotedName(V.Texture->FileName) + ": " + Texture.Warning);
  }

  // Write to a temporary file beside the output, then rename it into place; a build that fails
  // leaves nothing.
  std::optional<TOutputFile> Out;
  if (Problems.empty()) {
    try {
      Out.emplace(PathFromUtf8(P.Output));
    } catch (const Exception& E) {
      Fail(E.what());
    }
    AppendFile(*Out, "stub", P.Stub, V.CodeSize);
  }

  TBuildProgress Progress;
  Progress.Count = V.Pictures.size();
  for (const TInput& In : V.Pictures) Progress.TotalBytes += In.Problem.empty() ? In.Size : 0;
  std::vector<TImageEntry> Entries;
  std::vector<std::string> Names;  // the original file name of each entry
  std::vector<std::size_t> Kept;   // the project's picture of each entry
  std::vector<std::uint32_t> OriginalSizes;  // of each entry: what it was made from, or 0
  std::vector<TPictureFacts> Facts;          // of each entry, as the check found them
  std::int64_t At = V.CodeSize;
  const auto Cost = [&](std::size_t I) { return std::uint64_t(std::min(V.Pictures[I].Size, Control.InMemoryBytes)); };
  const TPrepareOptions Prepare{P.FitWidth, P.FitHeight, P.Quality};
  const auto Work = [&](std::size_t I) {
    if (Control.Cancel && Control.Cancel->load()) throw EBuildCancelled();
    if (!V.Pictures[I].Problem.empty()) return TChecked{};
    return ReadAndCheck(V.Pictures[I], Control, &Prepare);
  };
  const auto Consume = [&](std::size_t I, TChecked& C) {
    CheckCancel(Control);
    const TInput& In = V.Pictures[I];
    ++Progress.Done;
    if (!In.Problem.empty()) return;  // reported by the validation
    Progress.Bytes += In.Size;
    if (C.OriginalSize > 0) ++Summary.Converted, Summary.OriginalBytes += C.OriginalSize, Summary.StoredBytes += C.Size;
    if (!C.Warning.empty()) Summary.Warnings.push_back(QuotedName(In.FileName) + ": " + C.Warning);
    if (!C.Problem.empty()) {
      const std::string Message = "picture " + QuotedName(In.FileName) + ": " + C.Problem;
      if (Control.KeepGoing) Summary.Warnings.push_back(Message + "; left out");
      else Problems.push_back(Message), Out.reset();
    } else if (Out) {
      if (C.Copy) AppendFile(*Out, "picture", C.Copy->Name(), C.Size);
      else Out->Write(C.Bytes.data(), C.Bytes.size());
      TImageEntry Entry;
      Entry.Offset = std::int32_t(At);
      Entry.Size = std::int32_t(C.Size);
      SetFieldText(Entry.Ext, C.Ext);
      Entries.push_back(Entry);
      Names.push_back(StoredName(P.Pictures[I]));
      Kept.push_back(I);
      OriginalSizes.push_back(std::uint32_t(C.OriginalSize));
      Facts.push_back(C.Facts);
      At += C.Size;
    }
    if (Control.Progress) Control.Progress(Progress);
  };
  RunInOrder<TChecked>(V.Pictures.size(), Control.Threads ? Control.Threads : DefaultWorkThreads(),
                       2 * std::size_t(DefaultWorkThreads()) + 2, ReadAheadBytes, Cost, Work, Consume);
  if (!Problems.empty()) throw EBuildFailed(Problems);
  if (Entries.empty()) Fail("none of the pictures can be used; nothing was written");
  CheckCancel(Control);

  TPackageHeader Header;
  Header.ImageCount = std::int32_t(Entries.size());
  Header.Seconds = P.Seconds;
  Header.TextureOffset = std::int32_t(Entries.size()) * ImageEntrySize;
  Header.TextureSize = std::int32_t(Texture.Size);
  Header.SoundSize = V.Sound ? std::int32_t(V.Sound->Size) : 0;
  Header.ColorStart = P.ColorStart;
  Header.ColorStop = P.ColorStop;
  Header.Stretch = P.Stretch;
  Header.Loop = P.Loop;
  Header.Mute = P.Mute;
  SetFieldText(Header.Title, V.Title.HeaderBytes);
  SetFieldText(Header.Description, V.Description.HeaderBytes);
  SetFieldText(Header.Website, V.Website.HeaderBytes);
  if (V.Sound) SetFieldText(Header.SoundExt, V.Sound->Ext);
  if (V.Texture) SetFieldText(Header.TextureExt, V.Texture->Ext);

  std::vector<std::uint8_t> Table(Entries.size() * ImageEntrySize);
  for (std::size_t I = 0; I < Entries.size(); ++I)
    EncodeImageEntry(Entries[I], std::span<std::uint8_t, ImageEntrySize>(Table.data() + I * ImageEntrySize, ImageEntrySize));
  // Between the pictures and the table, where no offset of the trailer points: a reader that
  // knows nothing of it reads the package as if it were not there.
  TPackageExtension Extension;
  Extension.FadeMs = P.FadeMs;
  Extension.Shuffle = P.Shuffle;
  Extension.PictureNames = std::move(Names);
  Extension.OriginalSizes = std::move(OriginalSizes);  // written only when a picture was made anew
  Extension.PictureFacts = std::move(Facts);  // written when the check knew any, so that info reads no picture
  Extension.Title = V.Title.RecordText;
  Extension.Description = V.Description.RecordText;
  Extension.Website = V.Website.RecordText;
  Extension.Notice = P.Notice;
  Extension.Motion = P.Motion, Extension.Transition = P.Transition, Extension.TransitionSide = P.TransitionSide;
  Extension.CaptionPlace = P.CaptionPlace;
  for (std::size_t I : Kept) Extension.CaptionTexts.push_back(P.Pictures[I].Caption);
  const bool AnyCaption = std::any_of(Extension.CaptionTexts.begin(), Extension.CaptionTexts.end(),
                                      [](const std::string& T) { return !T.empty(); });
  if (!AnyCaption) Extension.CaptionTexts.clear();
  Extension.Captions = P.Captions.value_or(AnyCaption ? TCaptionSource::Text : TCaptionSource::None);
  const std::vector<std::uint8_t> ExtensionBytes = EncodeExtension(Extension);

  const std::int64_t TableAt = At + std::int64_t(ExtensionBytes.size());
  const std::int64_t Total = TableAt + std::int64_t(Table.size()) + Texture.Size +
                             Header.SoundSize + TrailerSize;
  if (Total > MaxFileSize) Fail("the screen saver would be " + MiB(Total) + "; it must stay below 2 GiB");
  Header.DataOffset = std::int32_t(Total - TableAt);
  std::array<std::uint8_t, TrailerSize> Trailer{};
  EncodeHeader(Header, std::span<std::uint8_t, HeaderSize>(Trailer.data(), HeaderSize));
  std::copy(PackageMagic.begin(), PackageMagic.end(), Trailer.begin() + HeaderSize);

  Out->Write(ExtensionBytes.data(), ExtensionBytes.size());
  Out->Write(Table.data(), Table.size());
  if (Texture.Copy) AppendFile(*Out, "texture", Texture.Copy->Name(), Texture.Size);
  else Out->Write(Texture.Bytes.data(), Texture.Bytes.size());
  if (V.Sound) AppendFile(*Out, "sound", V.Sound->FileName, V.Sound->Size);
  Out->Write(Trailer.data(), Trailer.size());
  if (Out->Size() != Total) Fail("the inputs changed while the screen saver was written");
  CheckCancel(Control);
  std::error_code Error;
  const fs::perms Permissions = fs::status(PathFromUtf8(P.Stub), Error).permissions();
  Out->Commit(Error ? fs::perms(0644) : Permissions);
  Summary.Pictures = Entries.size();
  Summary.Size = Total;
  return Summary;
}
