// The screen saver program. For now it checks the package appended to its own file: the trailer,
// the image table and that every piece lies inside the package. Exit code 0: a valid package;
// 1: none, or a damaged one.
#include <windows.h>

#include "package/PackageReader.h"
#include "rtl/SysUtils.h"

namespace {

bool PackageIsValid() {
  const TPackageReader Reader(ProgramFileName());
  TPackageHeader Header;
  if (!Reader.ReadTrailer(Header)) return false;
  const std::int64_t Size = Reader.FileSize();
  for (const TImageEntry& Entry : Reader.ReadTable(Header))
    if (!RangeInPackage(PictureRange(Entry), Size)) return false;
  if (Header.TextureSize != 0 && !RangeInPackage(TextureRange(Header, Size), Size)) return false;
  if (Header.SoundSize != 0 && !RangeInPackage(SoundRange(Header, Size), Size)) return false;
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    return PackageIsValid() ? 0 : 1;
  } catch (const Exception&) {
    return 1;
  }
}
