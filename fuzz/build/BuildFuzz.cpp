// sspack build's checks over any options and input files: the texts, the seconds, the colours,
// the pictures (checked by their decoders), the texture, the sound, the stub, and an output that
// may name one of the inputs. Either the build fails with a message and every file is as it
// was, or it writes a screen saver whose package reads back whole; either way nothing but the
// output is left. Input: NUL-separated fields: option bits, title, description, website,
// seconds, start colour, stop colour, the stub, then files (first byte: the extension).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Builder.h"
#include "Commands.h"
#include "PackageInfo.h"
#include "fuzz/common/Scratch.h"
#include "rtl/SysUtils.h"

namespace fs = std::filesystem;

namespace {

const char* const Exts[] = {".bmp", ".gif", ".jpg", ".ico", ".wmf", ".emf", ".wav", ".mid", ".mp3", ".png", ""};

std::string Slurp(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<std::string> Fields(1);
  for (std::size_t I = 0; I < Size; ++I) {
    if (Data[I] == 0 && Fields.size() < 24) Fields.emplace_back();
    else Fields.back() += char(Data[I]);
  }
  Fields.resize(std::max<std::size_t>(Fields.size(), 8));
  const fs::path Dir = Scratch().Dir() / "build";
  fs::remove_all(Dir);
  fs::create_directories(Dir);

  const unsigned Bits = Fields[0].empty() ? 0 : std::uint8_t(Fields[0][0]);
  TShowProject O;
  O.Title = Fields[1];
  O.Description = Fields[2];
  O.Website = Fields[3];
  try {
    if (!Fields[4].empty()) O.Seconds = std::stoi(Fields[4]);
  } catch (const std::exception&) {
    O.Seconds = 0;
  }
  if (const auto C = ParseColor(Fields[5])) O.ColorStart = *C;
  if (const auto C = ParseColor(Fields[6])) O.ColorStop = *C;
  O.Stretch = Bits & 1;
  O.Mute = Bits & 2;
  std::map<fs::path, std::string> Inputs;
  auto Put = [&](const std::string& Name, const std::string& Content) {
    std::ofstream(Dir / Name, std::ios::binary) << Content;
    Inputs[Dir / Name] = Content;
    return (Dir / Name).string();
  };
  O.Stub = Put("stub.scr", Fields[7]);
  for (std::size_t I = 8; I < Fields.size(); ++I) {
    const std::string& F = Fields[I];
    const std::string Ext = F.empty() ? "" : Exts[std::uint8_t(F[0]) % (sizeof Exts / sizeof *Exts)];
    const std::string Name = Put("in" + std::to_string(I) + Ext, F.empty() ? F : F.substr(1));
    if (I == 8 && (Bits & 4)) O.Texture = Name;
    else if (I == 9 && (Bits & 8)) O.Sound = Name;
    else O.Pictures.push_back(Name);
  }
  // The output: a fresh name, or one of the inputs, or the stub.
  O.Output = (Bits & 0x30) == 0x10 && !O.Pictures.empty() ? O.Pictures[0].Path
             : (Bits & 0x30) == 0x20                     ? O.Stub
                                                         : (Dir / "out.scr").string();
  const bool Fresh = O.Output == (Dir / "out.scr").string();
  TBuildControl Control;
  Control.CheckPicture = PictureChecker();
  Control.Threads = 1;

  bool Built = false;
  try {
    BuildScreenSaver(O, Control);
    Built = true;
  } catch (const Exception&) {
  }
  if (Built && !Fresh) __builtin_trap();  // an input was written over
  for (const auto& [Path, Content] : Inputs)
    if (Slurp(Path) != Content) __builtin_trap();
  for (const auto& E : fs::directory_iterator(Dir))
    if (!Inputs.count(E.path()) && !(Built && E.path() == O.Output)) __builtin_trap();
  if (Built) {
    const TPackageInfo Info = InspectPackage(O.Output);
    if (!Info.Valid || !Info.Problems.empty() || Info.Images.size() != O.Pictures.size()) __builtin_trap();
  }
  return 0;
}
