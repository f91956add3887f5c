// What the slideshow pays per picture change and for its start-up to the first picture, in a
// 1 GiB program file beside a 1 MiB one, side by side. The steps are the window's own: open the
// program file, read what is needed (trailer, table, one piece), write the piece to its
// temporary file, decode it, draw it into the display bitmap, compose one frame, delete the file.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "gif/GIFImage.h"
#include "graphics/Compositor.h"
#include "graphics/Graphics.h"
#include "package/PackageReader.h"
#include "package/common.h"

namespace fs = std::filesystem;

namespace {

fs::path Scratch() {
  static const fs::path Dir = [] {
    fs::path D = fs::temp_directory_path() / ("bench-slideshow-" + std::to_string(::getpid()));
    fs::create_directories(D);
    ::setenv("TMPDIR", D.c_str(), 1);
    return D;
  }();
  return Dir;
}

// A 640 x 480 24-bit BMP.
std::vector<std::uint8_t> Picture() {
  const int W = 640, H = 480, Row = W * 3;
  std::vector<std::uint8_t> F(54 + std::size_t(Row) * H);
  auto Put32 = [&](std::size_t At, std::uint32_t V) {
    for (int I = 0; I < 4; ++I) F[At + I] = std::uint8_t(V >> (8 * I));
  };
  F[0] = 'B';
  F[1] = 'M';
  Put32(2, std::uint32_t(F.size()));
  Put32(10, 54);
  Put32(14, 40);
  Put32(18, W);
  Put32(22, H);
  F[26] = 1;
  F[28] = 24;
  for (std::size_t I = 54; I < F.size(); ++I) F[I] = std::uint8_t(I * 7);
  return F;
}

// CodeSize bytes of sparse program, then two pictures, the table and the trailer.
std::string MakeSaver(std::int64_t CodeSize) {
  const std::string Path = (Scratch() / ("saver" + std::to_string(CodeSize) + ".scr")).string();
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto Pic = Picture();
  std::vector<std::uint8_t> Tail;
  std::vector<TImageEntry> Table(2);
  for (int I = 0; I < 2; ++I) {
    Table[std::size_t(I)].Offset = std::int32_t(CodeSize + std::int64_t(Tail.size()));
    Table[std::size_t(I)].Size = std::int32_t(Pic.size());
    SetFieldText(Table[std::size_t(I)].Ext, ".bmp");
    Tail.insert(Tail.end(), Pic.begin(), Pic.end());
  }
  std::uint8_t Raw[HeaderSize];
  for (const auto& E : Table) {
    EncodeImageEntry(E, std::span<std::uint8_t, ImageEntrySize>(Raw, ImageEntrySize));
    Tail.insert(Tail.end(), Raw, Raw + ImageEntrySize);
  }
  TPackageHeader H;
  H.ImageCount = 2;
  H.Seconds = 5;
  H.TextureOffset = 2 * ImageEntrySize;
  H.ColorStart = 0x000000;
  H.ColorStop = 0x800000;
  SetFieldText(H.Title, "Bench");
  H.DataOffset = 2 * ImageEntrySize + TrailerSize;
  EncodeHeader(H, Raw);
  Tail.insert(Tail.end(), Raw, Raw + HeaderSize);
  Tail.insert(Tail.end(), PackageMagic.begin(), PackageMagic.end());
  if (Fd < 0 || ::ftruncate(Fd, CodeSize) != 0 ||
      ::pwrite(Fd, Tail.data(), Tail.size(), CodeSize) != ssize_t(Tail.size()))
    std::abort();
  ::close(Fd);
  return Path;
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
  fs::remove_all(Scratch());
  return Code;
}
