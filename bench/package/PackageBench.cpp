// Extracting one picture must cost the same whatever the size of the package around it: the
// same package at the end of a 1 GiB (sparse) program file and of a 1 MiB one, side by side.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "package/PackageReader.h"
#include "package/common.h"

namespace fs = std::filesystem;

namespace {

fs::path Scratch() {
  static const fs::path Dir = [] {
    fs::path D = fs::temp_directory_path() / ("bench-package-" + std::to_string(::getpid()));
    fs::create_directories(D);
    ::setenv("TMPDIR", D.c_str(), 1);
    return D;
  }();
  return Dir;
}

// CodeSize bytes of (sparse) program, then a 256 KiB picture, its table entry and the trailer.
std::string MakeProgramFile(const std::string& Name, std::int64_t CodeSize) {
  const std::string Path = (Scratch() / Name).string();
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::uint8_t> Tail(256 * 1024, 0x5A);
  TImageEntry E;
  E.Offset = std::int32_t(CodeSize);
  E.Size = std::int32_t(Tail.size());
  SetFieldText(E.Ext, ".jpg");
  std::uint8_t Raw[HeaderSize];
  EncodeImageEntry(E, std::span<std::uint8_t, ImageEntrySize>(Raw, ImageEntrySize));
  Tail.insert(Tail.end(), Raw, Raw + ImageEntrySize);
  TPackageHeader H;
  H.ImageCount = 1;
  H.Seconds = 5;
  H.TextureOffset = ImageEntrySize;
  H.DataOffset = ImageEntrySize + TrailerSize;
  EncodeHeader(H, Raw);
  Tail.insert(Tail.end(), Raw, Raw + HeaderSize);
  Tail.insert(Tail.end(), PackageMagic.begin(), PackageMagic.end());
  if (Fd < 0 || ::ftruncate(Fd, CodeSize) != 0 ||
      ::pwrite(Fd, Tail.data(), Tail.size(), CodeSize) != ssize_t(Tail.size()))
    std::abort();
  ::close(Fd);
  return Path;
}

// What the saver does for each picture change: open, trailer, table, one piece to its file.
void ExtractFirstPicture(benchmark::State& State, std::int64_t CodeSize) {
  const std::string File = MakeProgramFile("p" + std::to_string(CodeSize) + ".scr", CodeSize);
  for (auto _ : State) {
    const TPackageReader Reader(File);
    TPackageHeader H;
    if (!Reader.ReadTrailer(H)) State.SkipWithError("no package");
    const auto Table = Reader.ReadTable(H);
    const std::string Name = Reader.ExtractPiece(PictureRange(Table[0]), PictureStem, FieldText(Table[0].Ext));
    DeleteTempFile(Name);
  }
  fs::remove(File);
}

void BM_Extract_1MiB(benchmark::State& S) { ExtractFirstPicture(S, std::int64_t(1) << 20); }
void BM_Extract_1GiB(benchmark::State& S) { ExtractFirstPicture(S, std::int64_t(1) << 30); }
BENCHMARK(BM_Extract_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Extract_1GiB)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int Code = RunSideBySide(argc, argv, {{"BM_Extract_1GiB", "BM_Extract_1MiB"}});
  fs::remove_all(Scratch());
  return Code;
}
