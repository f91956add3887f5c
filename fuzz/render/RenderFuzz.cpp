// sspack render over any program file at the shapes of the screens people have (4:3, 16:9,
// 16:10, 5:4, the preview's), kept small so that a run takes milliseconds and the fuzzer
// explores the package rather than filling pixels; pictures are held to a small size too, so
// a header that claims a big one fails as one beyond the real limit does: either it fails with
// a message or it writes the frame.
// Input: a byte that picks the size and the index, then the program file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "Commands.h"
#include "fuzz/common/Scratch.h"
#include "graphics/Graphics.h"
#include "rtl/SysUtils.h"

namespace {

const char* const Sizes[] = {"128x96", "192x108", "384x216", "152x112", "137x77", "100x75", "160x100", "80x64"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::string File = (Scratch().Dir() / "render.scr").string();
  static const std::string Frame = (Scratch().Dir() / "frame.pam").string();
  static const auto Render = [] {
    for (const auto& C : ExtraCommands())
      if (C.Name == "render") return C.Run;
    return std::function<int(const std::vector<std::string>&)>();
  }();
  static const bool Limited = [] {
    SetMaxPicturePixels(std::int64_t(1) << 18);
    return true;
  }();
  (void)Limited;
  if (Size < 1) return 0;
  if (std::FILE* F = std::fopen(File.c_str(), "wb")) {
    std::fwrite(Data + 1, 1, Size - 1, F);
    std::fclose(F);
  }
  try {
    (void)Render({File, "--size", Sizes[Data[0] % 8], "--index", std::to_string(Data[0] >> 6), "-o", Frame});
  } catch (const Exception&) {
  } catch (const TCommandUsageError&) {
  }
  std::remove(Frame.c_str());
  return 0;
}
