// What the slideshow pays per picture change and for its start-up to the first picture, in a
// 1 GiB program file beside a 1 MiB one, side by side. The steps are the window's own: open the
// program file, read what is needed (trailer, table, one piece), write the piece to its
// temporary file, decode it, draw it into the display bitmap, compose one frame, delete the file.
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "SideBySide.h"
#include "gif/GIFImage.h"
#include "graphics/Compositor.h"
#include "graphics/Graphics.h"
#include "package/PackageReader.h"
#include "package/common.h"
#include "tests/support/SyntheticBmp.h"

namespace fs = std::filesystem;

namespace {

// A 640 x 480 24-bit BMP.
std::vector<std::uint8_t> Picture() {
  return Bmp24(640, 480, [](int X, int Y, std::uint8_t* Bgr) {
    for (int K = 0; K < 3; ++K) Bgr[K] = std::uint8_t((X * 3 + K + Y) * 7);
  });
}

std::string MakeSaver(std::int64_t CodeSize) {
  return WriteProgramFile("saver" + std::to_string(CodeSize) + ".scr", CodeSize, {Picture(), Picture()}, ".bmp");
}

struct TShow {
  TBackground Background;
  TPictureView View;
  TBitmap Frame;
  std::vector<TImageEntry> Table;
};

void ShowPicture(const std::string& File, TShow& Show, int Index) {
  const TPackageReader Reader(File);
  const TImageEntry& E = Show.Table.at(std::size_t(Index));
  const std::string Name = Reader.ExtractPiece(PictureRange(E), PictureStem, FieldText(E.Ext));
  TPicture Loaded;
  Loaded.LoadFromFile(Name);
  Show.View.ShowPicture(*Loaded.Graphic());
  ComposeFrame(Show.Frame, Show.Background, Show.View);
  DeleteTempFile(Name);
}

void StartUp(const std::string& File, TShow& Show) {
  const TPackageReader Reader(File);
  TPackageHeader H;
  if (!Reader.ReadTrailer(H)) std::abort();
  Show.Background.GradientColorStart = H.ColorStart;
  Show.Background.GradientColorStop = H.ColorStop;
  Show.View.SetViewSize(1920, 1080);
  Show.Table = Reader.ReadTable(H);
  ShowPicture(File, Show, 0);
}

void PictureChange(benchmark::State& State, std::int64_t CodeSize) {
  const std::string File = MakeSaver(CodeSize);
  TShow Show;
  StartUp(File, Show);
  int Index = 0;
  for (auto _ : State) {
    Index = (Index + 1) % 2;
    ShowPicture(File, Show, Index);
  }
  fs::remove(File);
}

void StartUpToFirstPicture(benchmark::State& State, std::int64_t CodeSize) {
  const std::string File = MakeSaver(CodeSize);
  for (auto _ : State) {
    TShow Show;
    StartUp(File, Show);
    benchmark::DoNotOptimize(Show.Frame.ScanLine(0));
  }
  fs::remove(File);
}

constexpr std::int64_t MiB = std::int64_t(1) << 20, GiB = std::int64_t(1) << 30;
void BM_PictureChange_1MiB(benchmark::State& S) { PictureChange(S, MiB); }
void BM_PictureChange_1GiB(benchmark::State& S) { PictureChange(S, GiB); }
void BM_StartUp_1MiB(benchmark::State& S) { StartUpToFirstPicture(S, MiB); }
void BM_StartUp_1GiB(benchmark::State& S) { StartUpToFirstPicture(S, GiB); }
BENCHMARK(BM_PictureChange_1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureChange_1GiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp_1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp_1GiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterGraphicFormats();
  RegisterGIFImage();
  const int Code = RunSideBySide(argc, argv, {{"BM_PictureChange_1GiB", "BM_PictureChange_1MiB"},
                                              {"BM_StartUp_1GiB", "BM_StartUp_1MiB"}});
  fs::remove_all(BenchScratch());
  return Code;
}
