// Extracting one picture must cost the same whatever the size of the package around it: the
// same package at the end of a 1 GiB (sparse) program file and of a 1 MiB one, side by side.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "SideBySide.h"
#include "package/PackageReader.h"
#include "package/common.h"

namespace fs = std::filesystem;

namespace {

// What the saver does for each picture change: open, trailer, table, one piece to its file.
void ExtractFirstPicture(benchmark::State& State, std::int64_t CodeSize) {
  const std::string File = WriteProgramFile("p" + std::to_string(CodeSize) + ".scr", CodeSize,
                                           {std::vector<std::uint8_t>(256 * 1024, 0x5A)}, ".jpg");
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
  fs::remove_all(BenchScratch());
  return Code;
}
