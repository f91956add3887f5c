// sspack render over any program file at the screen sizes people have, from the preview's
// 152 x 112 to 3840 x 2160: either it fails with a message or it writes the frame.
// Input: a byte that picks the size and the index, then the program file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "Commands.h"
#include "fuzz/common/Scratch.h"
#include "rtl/SysUtils.h"

namespace {

const char* const Sizes[] = {"1024x768", "1920x1080", "3840x2160", "152x112", "1366x768", "800x600", "2560x1440", "640x480"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::string File = (Scratch().Dir() / "render.scr").string();
  static const std::string Frame = (Scratch().Dir() / "frame.pam").string();
  static const auto Render = [] {
    for (const auto& C : ExtraCommands())
      if (C.Name == "render") return C.Run;
    return std::function<int(const std::vector<std::string>&)>();
  }();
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
