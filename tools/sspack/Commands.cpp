// sspack decode and render, and the picture check of sspack build: the tool's parts that decode
// pictures, with the same decoders and compositor as the screen saver.
#include "Commands.h"

#include "Args.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <exception>
#include <iostream>
#include <optional>

#include "ImageWriter.h"
#include "PackageInfo.h"
#include "Paths.h"
#include "graphics/Blend.h"
#include "graphics/CaptionImage.h"
#include "graphics/Compositor.h"
#include "graphics/Exif.h"
#include "graphics/Graphics.h"
#include "graphics/Exif.h"
#include "graphics/JPEGImage.h"
#include "graphics/PNGImage.h"
#include "graphics/Metafile.h"
#include "graphics/MonitorLayout.h"
#include "graphics/Motion.h"
#include "graphics/Transitions.h"
#include "package/SystemFiles.h"
#include "package/PackageReader.h"
#include "rtl/SysUtils.h"
#ifdef SSPACK_HAVE_GIF
#include "gif/GIFAnimator.h"
#include "gif/GIFImage.h"
#endif

namespace {

const char* const DecodeUsage =
    "usage: sspack decode PICTURE -o OUT.png|OUT.pam\n"
    "\n"
    "Decodes one picture file as the screen saver's picture loader does, choosing the decoder\n"
    "by the file's extension, and writes it at its own size. Pixels the picture leaves\n"
    "unpainted (transparent pixels of icons, GIFs and metafiles) get alpha 0.\n";

const char* const RenderUsage =
    "usage: sspack render FILE --size WxH|--monitors WxH+X+Y,... [--index N] [--at-ms T]\n"
    "                     -o OUT.png|OUT.pam\n"
    "\n"
    "Writes what the full-screen saver of FILE shows on a WxH screen once pictures 0..N of its\n"
    "package have been shown (default N = 0): the background, the display bitmap and its\n"
    "placement, with the package's own settings. The notice label is left out.\n"
    "\n"
    "With --monitors, the whole virtual screen of those monitors (the one at +0+0 is the\n"
    "primary), each monitor laid out as the saver lays it out: its own background and picture,\n"
    "monitor k of the primary-first, left-to-right order k pictures further on. What lies on no\n"
    "monitor is black.\n"
    "\n"
    "With --at-ms, the moment T milliseconds after picture N replaced picture N-1: in the\n"
    "package's transition (the first picture does not come in by one), with its pan and zoom\n"
    "then and its caption (in the system's fonts), and an animated GIF as picture N as it is\n"
    "then (it holds its first frame while it fades in); one before it as it was when the next\n"
    "picture came.\n";

// Has to run before a decoder is looked up by extension. CheckPictureFile calls it once per
// picture, so registering must stay repeatable.
void RegisterFormats() {
  RegisterGraphicFormats();
#ifdef SSPACK_HAVE_GIF
  RegisterGIFImage();
#endif
}

// Splits "-o X", "-o=X", "--output X" and "--output=X" alike.
struct TArgs {
  std::vector<std::string> Positional;
  // Kept as text, where empty means not given; Render turns them into numbers. An option given
  // twice keeps its last value.
  std::string Output, Size, Index, AtMs, Monitors;
};

TArgs ParseArgs(const std::vector<std::string>& Args, bool AllowRenderOptions) {
  TArgs Out;
  TArgReader R(Args, AllowRenderOptions ? "render" : "decode");
  while (R.Next()) {
    const std::string& A = R.Name();
    if (A == "-o" || A == "--output")
      Out.Output = R.Value();
    else if (AllowRenderOptions && A == "--size")
      Out.Size = R.Value();
    else if (AllowRenderOptions && A == "--index")
      Out.Index = R.Value();
    else if (AllowRenderOptions && A == "--at-ms")
      Out.AtMs = R.Value();
    else if (AllowRenderOptions && A == "--monitors")
      Out.Monitors = R.Value();
    else if (R.IsOption())
      R.Unknown();
    else
      Out.Positional.push_back(A);
  }
  return Out;
}

// Called before anything is decoded, so a wrong output name fails at once.
TImageFormat OutputFormat(const std::string& Output) {
  if (Output.empty()) throw TCommandUsageError{"needs -o OUT.png or -o OUT.pam"};
  const auto Format = ImageFormatFor(Output);
  if (!Format) throw TCommandUsageError{"the output must end in .png or .pam: " + Output};
  return *Format;
}

// Nine digits fit an int, so neither the conversion nor the cast can overflow. For callers that
// pass 1 << 30 the digit limit is the tighter one, making 999999999 the largest value. Value is
// left alone on failure.
bool ParseNumber(const std::string& Text, long long Max, int& Value) {
  if (Text.empty() || Text.size() > 9 || Text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long long V = std::stoll(Text);
  if (V > Max) return false;
  Value = int(V);
  return true;
}

int Decode(const std::vector<std::string>& Args) {
  if (WantsHelp(Args)) {
    std::fputs(DecodeUsage, stdout);
    return 0;
  }
  const TArgs A = ParseArgs(Args, false);
  if (A.Positional.size() != 1) throw TCommandUsageError{"decode takes one picture"};
  const TImageFormat Format = OutputFormat(A.Output);
  RegisterFormats();
  // As the screen saver takes it: by its rows where its format gives them, never held twice.
  const std::string& File = A.Positional[0];
  const std::string Ext = TPicture::ExtensionOf(File);
  TPicture::CreateGraphic(Ext);  // an unknown extension is refused before the file is opened
  const TPictureSourcePtr Source = LoadPictureSource(TPictureBytes(File, 0, TReadFile(File).Size()), Ext);
  WriteImage(A.Output, Format, SourcePixels(*Source, kUnpainted));
  return 0;
}

// ExtField is the package's extension field text, dot included: the saver writes the piece to
// a file named stem + that text and lets the loader go by the name's extension.
std::unique_ptr<TGraphic> LoadPiece(const TPackageReader& Reader, const TPieceRange& Range,
                                    const std::string& ExtField, const std::string& What) {
  try {
    std::unique_ptr<TGraphic> G = TPicture::CreateGraphic(TPicture::ExtensionOf("SSIMG" + ExtField));
    G->CheckDataSize(Range.Size);
    G->LoadFromBytes(std::make_shared<const std::vector<std::uint8_t>>(Reader.ReadPiece(Range)));
    return G;
  } catch (const std::exception& E) {
    throw Exception(What + ": " + E.what());
  }
}

int Render(const std::vector<std::string>& Args) {
  if (WantsHelp(Args)) {
    std::fputs(RenderUsage, stdout);
    return 0;
  }
  const TArgs A = ParseArgs(Args, true);
  if (A.Positional.size() != 1) throw TCommandUsageError{"render takes one screen saver file"};
  const TImageFormat Format = OutputFormat(A.Output);
  int Index = 0;
  std::vector<TMonitor> Monitors;
  if (A.Size.empty() == A.Monitors.empty())
    throw TCommandUsageError{"render needs --size WIDTHxHEIGHT or --monitors WxH+X+Y,..."};
  if (!A.Size.empty()) {
    int W = 0, H = 0;
    const auto X = A.Size.find_first_of("xX");
    if (X == std::string::npos || !ParseNumber(A.Size.substr(0, X), 65535, W) ||
        !ParseNumber(A.Size.substr(X + 1), 65535, H) || W == 0 || H == 0)
      throw TCommandUsageError{"--size needs WIDTHxHEIGHT, such as 1920x1080"};
    Monitors.push_back({Bounds(0, 0, W, H), true, 96});
  } else {
    try {
      Monitors = ParseMonitors(A.Monitors);
    } catch (const Exception& E) {
      throw TCommandUsageError{std::string("--monitors: ") + E.what()};
    }
  }
  if (!A.Index.empty() && !ParseNumber(A.Index, 1 << 30, Index))
    throw TCommandUsageError{"--index needs a picture number from 0"};
  int AtMs = -1;
  if (!A.AtMs.empty() && !ParseNumber(A.AtMs, 1 << 30, AtMs))
    throw TCommandUsageError{"--at-ms needs a number of milliseconds from 0"};
  const TScreenLayout Layout = LayoutMonitors(Monitors);
  CheckPictureSize(Layout.VirtualScreen.Width(), Layout.VirtualScreen.Height());
  RegisterFormats();

  const TPackageReader Reader(A.Positional[0]);
  TPackageHeader Header;
  if (!Reader.ReadTrailer(Header))
    throw Exception(A.Positional[0] + " carries no screen saver package");
  const std::vector<TImageEntry> Table = Reader.ReadTable(Header);
  const int Count = int(Table.size());
  if (!Table.empty() && Index >= Count)
    throw Exception("index " + std::to_string(Index) + " is beyond the last picture (" +
                    std::to_string(Table.size() - 1) + ")");

  TBackground Background;
  Background.GradientColorStart = Header.ColorStart;
  Background.GradientColorStop = Header.ColorStop;
  // As the saver does: a texture that cannot be loaded leaves the gradient.
  if (Header.TextureSize != 0) {
    try {
      const auto Texture = LoadPiece(Reader, TextureRange(Header, Reader.FileSize()),
                                     FieldText(Header.TextureExt), "texture");
      Background.SetTexture(*Texture);
    } catch (const Exception& E) {
      std::cerr << "sspack: warning: " << E.what() << "; the gradient is shown instead\n";
    }
  }
  const TPackageExtension Show = Reader.ReadExtension(Header).value_or(TPackageExtension{});
  const int FadeMs = std::clamp(Show.FadeMs, 0, MaxFadeMs);
  // As the saver moves a picture: over its seconds and both its transitions, from its change.
  const std::int64_t IntervalMs = std::int64_t(std::clamp(Header.Seconds, 1, 2147483)) * 1000;
  const double MotionSpanMs = double(std::min<std::int64_t>(IntervalMs, 1 << 30) + FadeMs);
  // As the saver lays pictures that are not opaque: over the background when they move.
  const bool Moving = ShowMovesPictures(Show.Motion, Show.Transition, FadeMs);
  const auto Moved = [&](const TBitmap& Still, int Number, double ElapsedMs) {
    TBitmap Out;
    DrawMotionFrame(Still, MotionSourceRect(MotionPathFor(Show.Motion, std::uint32_t(Number)), Still.Width(),
                                            Still.Height(), ElapsedMs / MotionSpanMs),
                    Out);
    return Out;
  };
  // Each picture's caption as the saver draws it, in this system's fonts.
  const auto Captioned = [&](TBitmap& Frame, int Number) {
    if (Show.Captions == TCaptionSource::None) return;
    const std::size_t I = std::size_t(Number);
    std::optional<TExifDate> Date;
    if (Show.Captions == TCaptionSource::Date) {
      const TImageEntry& E = Table[I];
      Date = ExifDateTaken(Reader.ReadPiece(TPieceRange{E.Offset, std::min<std::int64_t>(E.Size, 70000)}));
    }
    const std::string Text = CaptionText(Show.Captions, I < Show.CaptionTexts.size() ? Show.CaptionTexts[I] : "",
                                         I < Show.PictureNames.size() ? Show.PictureNames[I] : "", Date, FormatDateTaken);
    OverlayCaption(Frame, DrawCaption(Text, Frame.Width(), Frame.Height(), Show.CaptionPlace));
  };
  // An animated GIF fades in on its first frame and moves once the fade is over.
  const bool Fading = Index > 0 && AtMs >= 0 && AtMs < FadeMs;
  const std::int64_t AnimationMs = Fading || AtMs < 0 ? 0 : AtMs;
  TBitmap Frame(Layout.VirtualScreen.Width(), Layout.VirtualScreen.Height(), kOpaque);
  for (std::size_t K = 0; K < Layout.Views.size(); ++K) {
    const TRect& Rect = Layout.Views[K].Rect;
    TPictureView View;
    View.SetViewSize(Rect.Width(), Rect.Height());
    View.SetSizeMode(SizeModeFromStored(Header.Stretch));
    TBitmap Before;  // the frame that the fade to picture Index starts from
    int BeforeNumber = 0, Number = 0;
    // Every view goes through the same sequence of changes as the saver's, from its own start.
    for (int I = 0; I <= Index && I < Count; ++I) {
      const int Shown = PictureForView(I, int(K), Count);
      if (I == Index) BeforeNumber = Number;
      Number = Shown;
      const TImageEntry& E = Table[std::size_t(Shown)];
      const std::string What = "picture " + std::to_string(Shown);
#ifdef SSPACK_HAVE_GIF
      // As the saver takes a GIF: parsed, then animated, or decoded only in the parts shown.
      bool IsGIF = false;
      try {
        IsGIF = dynamic_cast<TGIFImage*>(TPicture::CreateGraphic(TPicture::ExtensionOf("SSIMG" + FieldText(E.Ext))).get());
      } catch (const std::exception&) {
        // LoadPiece says what is wrong with the extension.
      }
      if (IsGIF) {
        if (I == Index && I > 0 && AtMs >= 0) ComposeFrame(Before, Background, View);
        try {
          TGIFPicture Gif = LoadGIFPicture(
              TPictureBytes(std::make_shared<const std::vector<std::uint8_t>>(Reader.ReadPiece(TPieceRange{E.Offset, E.Size}))));
          if (Gif.Animation) {
            View.ShowAnimation(std::move(Gif.Animation));
            View.Animate(I == Index ? AnimationMs : std::int64_t(std::max(Header.Seconds, 1)) * 1000);
          } else {
            View.Present(PrepareView(View.Display(), Gif.Still, View.ViewWidth(), View.ViewHeight(),
                                     View.SizeMode(), nullptr, nullptr, Moving));
          }
        } catch (const std::exception& Error) {
          throw Exception(What + ": " + Error.what());
        }
        continue;
      }
#endif
      // As the saver's picture worker takes it: decoded only in the parts shown.
      TPictureFile Picture;
      try {
        Picture = LoadPictureFile(
            TPictureBytes(std::make_shared<const std::vector<std::uint8_t>>(Reader.ReadPiece(TPieceRange{E.Offset, E.Size}))),
            TPicture::ExtensionOf("SSIMG" + FieldText(E.Ext)));
      } catch (const std::exception& Error) {
        throw Exception(What + ": " + Error.what());
      }
      if (I == Index && I > 0 && AtMs >= 0) ComposeFrame(Before, Background, View);
      View.Present(PrepareView(View.Display(), Picture, View.ViewWidth(), View.ViewHeight(), View.SizeMode(),
                               nullptr, nullptr, Moving));
    }
    TBitmap ViewFrame;
    ComposeFrame(ViewFrame, Background, View);
    if (Show.Motion != TMotion::Off) {
      // The picture before as it was at the change, this one as it is at the moment.
      if (!Before.Empty()) Before = Moved(Before, BeforeNumber, double(IntervalMs));
      ViewFrame = Moved(ViewFrame, Number, AtMs >= 0 ? double(AtMs) : 0.0);
    }
    if (!Before.Empty()) Captioned(Before, BeforeNumber);
    Captioned(ViewFrame, Number);
    if (!Before.Empty()) {
      TBitmap Between;
      TransitionFrame(TransitionForChange(Show.Transition, std::uint64_t(Number)), Show.TransitionSide, Before,
                      ViewFrame, AtMs, FadeMs, Between);
      ViewFrame = std::move(Between);
    }
    CopyPixels(Frame, ViewFrame, Rect.Left, Rect.Top);
  }
  WriteImage(A.Output, Format, Frame);
  return 0;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<TCommand>& ExtraCommands() {
  static const std::vector<TCommand> Commands = {
      {"decode", "decode one picture file as the screen saver does, to PNG or PAM", Decode},
      {"render", "write what a screen saver shows on a screen of a given size", Render},
  };
  return Commands;
}

namespace {

// A picture's bytes from its start, read as a walk over its header needs them: a few small reads
// into one buffer kept from picture to picture, never the whole picture.
class THeadReader {
 public:
  explicit THeadReader(const TReadFile& File) : FFile(File) {}
  void Start(const TImageEntry& Entry) {
    FOffset = Entry.Offset, FSize = Entry.Size;
    FAt = 0, FHave = 0;
  }
  std::int64_t Size() const { return FSize; }
  // Bytes [At, At + Count) of the picture; nullptr when the picture ends before.
  const std::uint8_t* Get(std::int64_t At, std::size_t Count) {
    if (At < 0 || At > FSize || std::int64_t(Count) > FSize - At) return nullptr;
    if (At >= FAt && At - FAt + std::int64_t(Count) <= std::int64_t(FHave)) return FBytes.data() + (At - FAt);
    // At least a chunk from At on, so that the walk's next segments are read with it.
    const std::size_t N = std::size_t(std::min<std::int64_t>(FSize - At, std::max<std::int64_t>(Count, Chunk)));
    if (FBytes.size() < N) FBytes.resize(N);
    FFile.ReadAt(FOffset + At, FBytes.data(), N);
    FAt = At, FHave = N;
    return FBytes.data();
  }

 private:
  // Most headers without Exif fit one chunk: the frame and the tables before the first scan.
  static constexpr std::int64_t Chunk = 1024;
  const TReadFile& FFile;
  std::int64_t FOffset = 0, FSize = 0, FAt = 0;
  std::size_t FHave = 0;
  std::vector<std::uint8_t> FBytes;
};

// How many of a TIFF block's first bytes its first IFD (all that the orientation is read from)
// lies within: its header, entry count and entries; SIZE_MAX when the Size bytes at hand do not
// reach its entry count, 0 when they are no TIFF header.
std::size_t FirstIfdEnd(const std::uint8_t* B, std::size_t Size) {
  if (Size < 8 || !((B[0] == 'I' && B[1] == 'I') || (B[0] == 'M' && B[1] == 'M'))) return 0;
  const bool Big = B[0] == 'M';
  const auto U16 = [&](std::size_t At) {
    return Big ? std::uint32_t(B[At] << 8 | B[At + 1]) : std::uint32_t(B[At] | B[At + 1] << 8);
  };
  const std::uint64_t Ifd = Big ? std::uint64_t(U16(4)) << 16 | U16(6) : std::uint64_t(U16(6)) << 16 | U16(4);
  if (Ifd + 2 > Size) return SIZE_MAX;
  return std::size_t(Ifd + 2 + 12 * std::uint64_t(U16(std::size_t(Ifd))));
}

// The same over bytes at hand: a picture being checked.
class TBytesHead {
 public:
  explicit TBytesHead(std::span<const std::uint8_t> Bytes) : FBytes(Bytes) {}
  std::int64_t Size() const { return std::int64_t(FBytes.size()); }
  const std::uint8_t* Get(std::int64_t At, std::size_t Count) const {
    if (At < 0 || At > Size() || std::int64_t(Count) > Size() - At) return nullptr;
    return FBytes.data() + At;
  }

 private:
  std::span<const std::uint8_t> FBytes;
};

// A JPEG's stored size and Exif orientation from the segments before its first scan, walked as
// the decoder and ExifOrientation walk them; false when the walk meets anything unexpected.
template <class THead>
bool JPEGHead(THead& R, int& Width, int& Height, int& Orientation) {
  const std::uint8_t* D = R.Get(0, 2);
  if (!D || D[0] != 0xFF || D[1] != 0xD8) return false;
  bool Frame = false, ExifSeen = false;
  Orientation = 1;
  for (std::int64_t P = 2;;) {
    D = R.Get(P, 4);
    if (!D || D[0] != 0xFF) return false;
    const std::uint8_t Marker = D[1];
    if (Marker == 0xFF) {  // fill byte
      ++P;
      continue;
    }
    if (Marker == 0xDA) return Frame;  // the first scan: every header segment is behind
    if (Marker == 0xD9 || (Marker >= 0xD0 && Marker <= 0xD8) || Marker == 0x01) return false;
    const std::int64_t Length = D[2] << 8 | D[3];
    if (Length < 2 || Length > R.Size() - P - 2) return false;
    const bool IsFrame = Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC;
    if (IsFrame && !Frame) {
      if (Length < 8 || !(D = R.Get(P + 4, 5))) return false;
      Height = D[1] << 8 | D[2];
      Width = D[3] << 8 | D[4];
      if (Width <= 0 || Height <= 0) return false;
      Frame = true;
    } else if (Marker == 0xE1 && !ExifSeen && Length - 2 >= 6 && (D = R.Get(P + 4, 6)) &&
               std::memcmp(D, "Exif\0\0", 6) == 0) {
      // Only the block's first IFD counts; the bytes behind it cannot change what it says.
      ExifSeen = true;
      const std::int64_t BlockAt = P + 10, BlockSize = Length - 8;
      std::size_t Want = std::size_t(std::min<std::int64_t>(BlockSize, 512));
      const std::uint8_t* Block = R.Get(BlockAt, Want);
      if (Block && FirstIfdEnd(Block, Want) > Want) Block = R.Get(BlockAt, Want = std::size_t(BlockSize));
      if (!Block) return false;
      Orientation = ExifBlockOrientation(std::span<const std::uint8_t>(Block, Want));
    }
    P += 2 + Length;
  }
}

// The kind info names a picture by, from its extension: "JPEG", "PNG", "GIF", ...
std::string KindOfExtension(const std::string& Ext) {
  std::string Kind;
  for (char C : Ext) Kind += char(C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C);
  return Kind == "JPG" ? "JPEG" : Kind;
}

// A PNG's or JPEG's kind and upright size from its header alone; false for other kinds and when
// the header does not tell (the whole picture then says what it is).
template <class THead>
bool DescribeFromHead(THead& R, const std::string& Ext, TPictureFacts& Facts) {
  std::string Lower = Ext;
  for (char& C : Lower) C = char(std::tolower(static_cast<unsigned char>(C)));
  try {
    if (Lower == "png") {
      const std::uint8_t* D = R.Get(0, std::size_t(std::min<std::int64_t>(R.Size(), 33)));
      if (!D) return false;
      const TPNGHeader H = ReadPNGHeader(TPictureBytes::Borrow({D, std::size_t(std::min<std::int64_t>(R.Size(), 33))}));
      CheckPictureSize(H.Width, H.Height);
      Facts = {std::uint16_t(H.Width), std::uint16_t(H.Height), 1};
      return true;
    }
    if (Lower != "jpg" && Lower != "jpeg") return false;
    int W = 0, H = 0, Orientation = 1;
    if (!JPEGHead(R, W, H, Orientation)) return false;
    // As the decoder would take it: within the size limit, turned by its Exif orientation.
    CheckPictureSize(W, H);
    if (SwapsAxes(Orientation)) std::swap(W, H);
    Facts = {std::uint16_t(W), std::uint16_t(H), std::uint8_t(Orientation)};
    return true;
  } catch (const std::exception&) {
    return false;  // the whole picture says what is wrong
  }
}

TPackageInfo::TPicture PictureOfFacts(const std::string& Ext, const TPictureFacts& Facts) {
  TPackageInfo::TPicture P;
  P.Kind = KindOfExtension(Ext);
  P.Width = Facts.Width, P.Height = Facts.Height;
  return P;
}

// Describes the pictures Which[First, Last) of Info from their pieces of FileName.
void DescribeRange(const std::string& FileName, TPackageInfo& Info, const std::vector<std::size_t>& Which,
                   std::size_t First, std::size_t Last) {
  const TReadFile File(FileName);
  THeadReader Head(File);
  std::optional<TPackageReader> Reader;  // for the pictures whose header does not tell
  for (std::size_t K = First; K < Last; ++K) {
    const std::size_t I = Which[K];
    const TImageEntry& E = Info.Images[I];
    TPackageInfo::TPicture& P = Info.Pictures[I];
    try {
      const std::string Ext = TPicture::ExtensionOf("SSIMG" + FieldText(E.Ext));
      Head.Start(E);
      TPictureFacts Facts;
      if (DescribeFromHead(Head, Ext, Facts)) {
        P = PictureOfFacts(Ext, Facts);
        continue;
      }
      std::unique_ptr<TGraphic> G = TPicture::CreateGraphic(Ext);
      G->CheckDataSize(E.Size);
      if (!Reader) Reader.emplace(FileName);
      G->LoadFromBytes(
          std::make_shared<const std::vector<std::uint8_t>>(Reader->ReadPiece(TPieceRange{E.Offset, E.Size})));
      P.Kind = KindOfExtension(Ext);
      P.Width = G->Width();
      P.Height = G->Height();
    } catch (const std::exception& Error) {
      P = {};
      P.Error = Error.what();
    }
  }
}

}  // namespace

void DescribePictures(const std::string& FileName, TPackageInfo& Info) {
  RegisterFormats();
  Info.Pictures.assign(Info.Images.size(), {});
  // What the build kept of each picture's header stands for reading it; a list that does not
  // match the table (another tool's package, or a damaged one) counts for none.
  const std::vector<TPictureFacts>& Kept = Info.Extension.PictureFacts;
  const bool UseKept = Kept.size() == Info.Images.size();
  std::vector<std::size_t> Which;
  for (std::size_t I = 0; I < Info.Images.size(); ++I) {
    if (UseKept && Kept[I].Known())
      Info.Pictures[I] = PictureOfFacts(TPicture::ExtensionOf("SSIMG" + FieldText(Info.Images[I].Ext)), Kept[I]);
    else
      Which.push_back(I);
  }
  if (!Which.empty()) DescribeRange(FileName, Info, Which, 0, Which.size());
}

std::optional<std::string> CheckPictureBytes(std::span<const std::uint8_t> Data, const std::string& DotExt,
                                             std::string& Warning, TPictureFacts& Facts) {
  const std::string Ext = DotExt.empty() ? std::string() : DotExt.substr(1);
  // Without the GIF reader linked in, this build of the tool has nothing to check GIFs with.
  if (!TPicture::IsRegistered(Ext)) {
    Warning = "not checked: this build of sspack has no decoder for ." + Ext;
    return std::nullopt;
  }
  try {
    std::unique_ptr<TGraphic> G = TPicture::CreateGraphic(Ext);
    if (dynamic_cast<TMetafile*>(G.get()) && !CanPlayMetafiles()) {
      (void)InspectMetafile(Data);
      Warning = "not checked: this build of sspack cannot play metafiles";
      return std::nullopt;
    }
    TPictureFacts Found;
    TBytesHead Head(Data);
    const bool FromHead = DescribeFromHead(Head, Ext, Found);
    if (dynamic_cast<TJPEGImage*>(G.get())) {
      // At an eighth of its size a JPEG still has every coded bit read: damage anywhere shows.
      (void)DecodeJPEG(Data, 1);
      if (FromHead) Facts = Found;
      return std::nullopt;
    }
    G->LoadFromStream(Data);
    // Drawing it makes the decoders that work lazily decode every pixel.
    RenderGraphic(*G, kUnpainted);
    if (FromHead) Facts = Found;
    else if (G->Width() > 0 && G->Height() > 0 && G->Width() <= 0xFFFF && G->Height() <= 0xFFFF)
      Facts = {std::uint16_t(G->Width()), std::uint16_t(G->Height()), 1};
    return std::nullopt;
  } catch (const std::exception& E) {
    return std::string(E.what());
  }
}

TPictureChecker PictureChecker() {
  // Once, before the checks run on several threads.
  RegisterFormats();
  return CheckPictureBytes;
}
