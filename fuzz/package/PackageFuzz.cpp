// Any file given to the reader and to sspack info: the trailer, the table and every piece range
// are checked without overflow, and nothing reads outside the file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "PackageInfo.h"
#include "fuzz/common/Scratch.h"
#include "package/PackageReader.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::string File = (Scratch().Dir() / "package.scr").string();
  if (std::FILE* F = std::fopen(File.c_str(), "wb")) {
    std::fwrite(Data, 1, Size, F);
    std::fclose(F);
  }
  try {
    const TPackageInfo Info = InspectPackage(File);
    (void)InfoJson(Info);
    (void)InfoText(Info);
    if (Info.Valid && Info.Problems.empty()) {
      const TPackageReader Reader(File);
      for (const auto& Entry : Info.Images) (void)Reader.ReadPiece(PictureRange(Entry));
    }
  } catch (const Exception&) {
  }
  return 0;
}
