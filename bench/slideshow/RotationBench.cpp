// A tick of the rotation over a package of 100000 pictures that all fail, with the steps the
// window takes per try (open the program file, extract the piece, try to decode it, remove it):
// the budgeted tick beside trying every picture until one shows, as the show once did. The first
// is what the start-up pays before the first window and what input waits for at each tick.
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "SideBySide.h"
#include "graphics/Graphics.h"
#include "package/PackageReader.h"
#include "package/common.h"
#include "slideshow/rotation.h"

namespace {

constexpr int Entries = 100000;

std::string MakeSaver() {
  static const std::string File =
      WriteProgramFile("failing.scr", 4096, std::vector<std::vector<std::uint8_t>>(Entries, {'X'}), ".bmp");
  return File;
}

void TryPicture(const std::string& File, const std::vector<TImageEntry>& Table, int Index) {
  const TPackageReader Reader(File);
  const TImageEntry& E = Table.at(std::size_t(Index));
  const TTempFile Piece(Reader.ExtractPiece(PictureRange(E), PictureStem, FieldText(E.Ext)));
  TPicture Loaded;
  Loaded.LoadFromFile(Piece.FileName());
}

std::vector<TImageEntry> ReadTable(const std::string& File) {
  const TPackageReader Reader(File);
  TPackageHeader H;
  if (!Reader.ReadTrailer(H)) std::abort();
  return Reader.ReadTable(H);
}

void BM_FirstTick_Budgeted(benchmark::State& State) {
  const std::string File = MakeSaver();
  const auto Table = ReadTable(File);
  for (auto _ : State) {
    TPictureRotation Rotation(Entries);
    benchmark::DoNotOptimize(Rotation.Tick([&](int I) { TryPicture(File, Table, I); }));
  }
}

void BM_FirstTick_EveryPicture(benchmark::State& State) {
  const std::string File = MakeSaver();
  const auto Table = ReadTable(File);
  for (auto _ : State) {
    for (int I = 0; I < Entries; ++I) {
      try {
        TryPicture(File, Table, I);
        break;
      } catch (const std::exception&) {
      }
    }
  }
}

BENCHMARK(BM_FirstTick_Budgeted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstTick_EveryPicture)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  RegisterGraphicFormats();
  const int Code = RunSideBySide(argc, argv, {{"BM_FirstTick_Budgeted", "BM_FirstTick_EveryPicture/iterations:1"}});
  std::filesystem::remove_all(BenchScratch());
  return Code;
}
