#include "PackageInfo.h"

#include "graphics/SizeMode.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Codepage.h"
#include "Paths.h"
#include "graphics/SizeMode.h"
#include "package/PackageReader.h"
#include "rtl/SysUtils.h"

namespace fs = std::filesystem;

namespace {

std::string RangeText(const TPieceRange& R) {
  return "offset " + std::to_string(R.Offset) + ", size " + std::to_string(R.Size);
}

std::string JsonString(const std::string& Utf8) {
  std::string Out = "\"";
  for (const char Ch : Utf8) {
    const auto C = static_cast<unsigned char>(Ch);
    switch (C) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\r': Out += "\\r"; break;
      case '\t': Out += "\\t"; break;
      default:
        if (C < 0x20) {
          char Buffer[8];
          std::snprintf(Buffer, sizeof Buffer, "\\u%04x", C);
          Out += Buffer;
        } else {
          Out += Ch;
        }
    }
  }
  return Out + "\"";
}

template <std::size_t N>
std::string Text(const char (&Field)[N]) {
  return Cp1252ToUtf8(FieldText(Field));
}

std::string Hex32(std::int32_t V) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "0x%08X", unsigned(std::uint32_t(V)));
  return Buffer;
}

std::string FadeText(std::int32_t Ms) {
  if (Ms == 0) return "none (pictures cut)";
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%d.%02d s", int(Ms / 1000), int(Ms % 1000 / 10));
  return Buffer;
}

std::string JsonRange(const std::optional<TPieceRange>& R) {
  if (!R) return "null";
  return "{\"offset\":" + std::to_string(R->Offset) + ",\"size\":" + std::to_string(R->Size) + "}";
}

std::string StubText(const std::optional<TStubVersion>& Stub) {
  if (!Stub) return "unknown (no version resource)";
  return Stub->Version + (Stub->ProductName.empty() ? "" : " (" + Stub->ProductName + ")");
}

std::string StubJson(const std::optional<TStubVersion>& Stub) {
  if (!Stub) return "null";
  return "{\"product\":" + JsonString(Stub->ProductName) + ",\"version\":" + JsonString(Stub->Version) + "}";
}

}  // namespace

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
  Info.Extension = Reader.ReadExtension(H).value_or(TPackageExtension{});

  const TPieceRange Table = TableRange(H, Size);
  if (H.ImageCount < 0) {
    Info.Problems.push_back("image table: the count " + std::to_string(H.ImageCount) + " is negative");
  } else if (!RangeInPackage(Table, Size)) {
    Info.Problems.push_back("image table (" + RangeText(Table) + ") reaches outside the package");
  } else {
    Info.Images = Reader.ReadTable(H);
  }
  for (std::size_t I = 0; I < Info.Images.size(); ++I) {
    const TPieceRange R = PictureRange(Info.Images[I]);
    if (!RangeInPackage(R, Size))
      Info.Problems.push_back("picture " + std::to_string(I) + " (" + RangeText(R) + ") reaches outside the package");
  }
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

std::string InfoText(const TPackageInfo& Info) {
  std::ostringstream S;
  const TPackageHeader& H = Info.Header;
  S << "file size:      " << Info.FileSize << "\n";
  S << "stub version:   " << StubText(Info.Stub) << "\n";
  S << "title:          " << Text(H.Title) << "\n";
  S << "description:    " << Text(H.Description) << "\n";
  S << "website:        " << Text(H.Website) << "\n";
  S << "seconds:        " << H.Seconds << "\n";
  S << "stretch:        " << int(H.Stretch) << " (size mode "
    << SizeModeName(SizeModeFromStored(H.Stretch)) << ")\n";
  S << "loop:           " << int(H.Loop) << "\n";
  S << "mute:           " << int(H.Mute) << "\n";
  S << "fade:           " << FadeText(Info.Extension.FadeMs) << "\n";
  S << "shuffle:        " << int(Info.Extension.Shuffle) << "\n";
  const TPackageExtension& X = Info.Extension;
  S << "motion:         " << NameOf(X.Motion) << "\n";
  S << "transition:     " << NameOf(X.Transition);
  if (X.Transition != TTransition::Fade && X.Transition != TTransition::Zoom) S << " from the " << NameOf(X.TransitionSide);
  S << "\n";
  S << "captions:       " << NameOf(X.Captions);
  if (X.Captions != TCaptionSource::None) S << ", " << NameOf(X.CaptionPlace);
  S << "\n";
  S << "color start:    " << Hex32(H.ColorStart) << "\n";
  S << "color stop:     " << Hex32(H.ColorStop) << "\n";
  S << "data offset:    " << H.DataOffset << " (image table at " << TableStart(H, Info.FileSize) << ")\n";
  S << "texture offset: " << H.TextureOffset << "\n";
  S << "images:         " << H.ImageCount << "\n";
  for (std::size_t I = 0; I < Info.Images.size(); ++I) {
    const TImageEntry& E = Info.Images[I];
    S << "  " << I << ": offset " << E.Offset << ", size " << E.Size << ", " << Text(E.Ext);
    if (I < Info.Pictures.size()) {
      const auto& P = Info.Pictures[I];
      if (P.Kind.empty())
        S << ", cannot be shown: " << P.Error;
      else
        S << ", " << P.Kind << " " << P.Width << "x" << P.Height;
    }
    if (I < X.CaptionTexts.size() && !X.CaptionTexts[I].empty()) S << ", caption \"" << X.CaptionTexts[I] << "\"";
    S << "\n";
  }
  if (Info.Texture)
    S << "texture:        " << RangeText(*Info.Texture) << ", " << Text(H.TextureExt) << "\n";
  else
    S << "texture:        none\n";
  if (Info.Sound)
    S << "sound:          " << RangeText(*Info.Sound) << ", " << Text(H.SoundExt) << "\n";
  else
    S << "sound:          none\n";
  if (Info.ExtensionRecord)
    S << "extension:      " << RangeText(*Info.ExtensionRecord) << "\n";
  else
    S << "extension:      none\n";
  return S.str();
}

std::string InfoJson(const TPackageInfo& Info) {
  std::ostringstream S;
  const TPackageHeader& H = Info.Header;
  S << "{\"file_size\":" << Info.FileSize << ",\"valid\":" << (Info.Valid ? "true" : "false");
  S << ",\"stub\":" << StubJson(Info.Stub);
  if (!Info.Valid) {
    S << ",\"header\":null,\"extension\":null,\"images\":[],\"texture\":null,\"sound\":null}\n";
    return S.str();
  }
  S << ",\"size_mode\":\"" << SizeModeName(SizeModeFromStored(H.Stretch)) << "\"";
  S << ",\"header\":{"
    << "\"DataOffset\":" << H.DataOffset << ",\"ImageCount\":" << H.ImageCount
    << ",\"Seconds\":" << H.Seconds << ",\"TextureOffset\":" << H.TextureOffset
    << ",\"TextureSize\":" << H.TextureSize << ",\"SoundSize\":" << H.SoundSize
    << ",\"ColorStart\":" << std::uint32_t(H.ColorStart) << ",\"ColorStop\":" << std::uint32_t(H.ColorStop)
    << ",\"Stretch\":" << int(H.Stretch) << ",\"Loop\":" << int(H.Loop) << ",\"Mute\":" << int(H.Mute)
    << ",\"Title\":" << JsonString(Text(H.Title))
    << ",\"Description\":" << JsonString(Text(H.Description))
    << ",\"Website\":" << JsonString(Text(H.Website))
    << ",\"SoundExt\":" << JsonString(Text(H.SoundExt))
    << ",\"TextureExt\":" << JsonString(Text(H.TextureExt)) << "}";
  // The effective values, also without a record, so that a reader need not know the defaults.
  const TPackageExtension& X = Info.Extension;
  S << ",\"extension\":{\"FadeMs\":" << X.FadeMs << ",\"Shuffle\":" << int(X.Shuffle)
    << ",\"Motion\":\"" << NameOf(X.Motion) << "\",\"Transition\":\"" << NameOf(X.Transition)
    << "\",\"TransitionSide\":\"" << NameOf(X.TransitionSide) << "\",\"Captions\":\"" << NameOf(X.Captions)
    << "\",\"CaptionPlace\":\"" << NameOf(X.CaptionPlace) << "\",\"CaptionTexts\":[";
  for (std::size_t I = 0; I < X.CaptionTexts.size(); ++I) S << (I ? "," : "") << JsonString(X.CaptionTexts[I]);
  S << "],\"record\":" << JsonRange(Info.ExtensionRecord) << "}";
  S << ",\"images\":[";
  for (std::size_t I = 0; I < Info.Images.size(); ++I) {
    const TImageEntry& E = Info.Images[I];
    S << (I ? "," : "") << "{\"Offset\":" << E.Offset << ",\"Size\":" << E.Size
      << ",\"Ext\":" << JsonString(Text(E.Ext));
    if (I < Info.Pictures.size()) {
      const auto& P = Info.Pictures[I];
      if (P.Kind.empty())
        S << ",\"kind\":null,\"error\":" << JsonString(P.Error);
      else
        S << ",\"kind\":" << JsonString(P.Kind) << ",\"width\":" << P.Width
          << ",\"height\":" << P.Height;
    }
    S << "}";
  }
  S << "],\"texture\":" << JsonRange(Info.Texture) << ",\"sound\":" << JsonRange(Info.Sound) << "}\n";
  return S.str();
}

std::string SafeExtension(const std::string& Field) {
  if (Field.size() < 2 || Field[0] != '.') return ".bin";
  std::string Out = ".";
  for (std::size_t I = 1; I < Field.size(); ++I) {
    const auto C = static_cast<unsigned char>(Field[I]);
    if (!std::isalnum(C) || C >= 0x80) return ".bin";
    Out += char(std::tolower(C));
  }
  return Out;
}

std::vector<std::string> ExtractPackage(const std::string& FileName, const std::string& Dir) {
  const TPackageInfo Info = InspectPackage(FileName);
  if (!Info.Valid) throw Exception(FileName + " carries no screen saver package");
  if (!Info.Problems.empty()) throw Exception(Info.Problems.front());

  const fs::path Root = PathFromUtf8(Dir);
  std::error_code Error;
  fs::create_directories(Root, Error);
  if (!fs::is_directory(Root)) throw Exception("cannot create the directory " + Dir);

  const TPackageReader Reader(FileName);
  std::vector<std::string> Written;
  const auto Write = [&](const std::string& Name, const TPieceRange& Range) {
    const std::string Path = (Root / Name).string();
    Reader.CopyPieceToFile(Range, Path);
    Written.push_back(Path);
  };
  for (std::size_t I = 0; I < Info.Images.size(); ++I) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "picture-%03zu", I);
    Write(Name + SafeExtension(FieldText(Info.Images[I].Ext)), PictureRange(Info.Images[I]));
  }
  if (Info.Texture) Write("texture" + SafeExtension(FieldText(Info.Header.TextureExt)), *Info.Texture);
  if (Info.Sound) Write("sound" + SafeExtension(FieldText(Info.Header.SoundExt)), *Info.Sound);
  return Written;
}
