// sspack as users time it, side by side in one run:
// - building a screen saver of photos that need no conversion beside cat of the same bytes
//   into one file (the least a build can do: read every picture, write them once);
// - sspack info of a package of about 1 GiB beside one of about 1 MiB (info reads only the
//   headers of the pictures, so the two should take about as long).
// SSPACK_BENCH_PHOTOS sets the number of photos (default 1000, 4 MP each, about 2 GB).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Timed.h"
#include "tests/TestStub.h"
#include "tests/support/SyntheticJpeg.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& Path, const std::vector<std::uint8_t>& Bytes) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

void Run(const std::string& Command) {
  if (std::system(Command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", Command.c_str());
    std::exit(1);
  }
}

double Seconds(const std::string& Command) { return Milliseconds([&] { Run(Command); }) / 1000; }

// The photos of a folder, made from a few distinct ones copied round.
void MakePhotos(const fs::path& Dir, int Count, int W, int H) {
  fs::create_directories(Dir);
  std::vector<std::vector<std::uint8_t>> Distinct;
  for (int I = 0; I < 8; ++I) Distinct.push_back(PhotoJpeg(W + 16 * I, H));
  for (int I = 0; I < Count; ++I) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "IMG_%04d.jpg", I);
    Write(Dir / Name, Distinct[std::size_t(I) % Distinct.size()]);
  }
}

}  // namespace

int main() {
  const int Count = std::getenv("SSPACK_BENCH_PHOTOS") ? std::atoi(std::getenv("SSPACK_BENCH_PHOTOS")) : 1000;
  const fs::path Dir = fs::temp_directory_path() / ("bench-sspack-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  const std::string Tool = SSPACK, Stub = (Dir / "stub.scr").string();
  std::ofstream(Stub, std::ios::binary) << GuiProgramStub(4096);

  MakePhotos(Dir / "photos", Count, 2448, 1632);  // 4 MP
  std::uintmax_t Bytes = 0;
  for (const auto& E : fs::directory_iterator(Dir / "photos")) Bytes += E.file_size();
  const std::string Photos = (Dir / "photos").string(), Out = (Dir / "photos.scr").string();
  // Both from the page cache: one read of everything first.
  Run("cat " + Photos + "/* > /dev/null");
  // Taken in turns, five times each: the medians.
  std::vector<double> Cats, Builds;
  for (int I = 0; I < 5; ++I) {
    Cats.push_back(Seconds("cat " + Photos + "/* > " + (Dir / "photos.cat").string()));
    fs::remove(Dir / "photos.cat");
    Builds.push_back(Seconds(Tool + " build -q -o " + Out + " --stub " + Stub + " " + Photos));
  }
  const double Cat = Median(Cats), Build = Median(Builds);
  std::printf("build of %d photos (%.0f MB): %.2f s; cat of the same bytes: %.2f s; %.2f times\n", Count,
              double(Bytes) / 1e6, Build, Cat, Build / Cat);

  // info: about 1 GiB against about 1 MiB.
  const std::uintmax_t PhotoSize = Bytes / std::uintmax_t(std::max(Count, 1));
  MakePhotos(Dir / "small", std::max(1, int((std::uintmax_t(1) << 20) / PhotoSize)), 2448, 1632);
  const std::string Small = (Dir / "small.scr").string(), Large = (Dir / "large.scr").string();
  Run(Tool + " build -q -o " + Small + " --stub " + Stub + " " + (Dir / "small").string());
  const int LargeCount = int((std::uintmax_t(1) << 30) / PhotoSize);
  if (LargeCount <= Count) {
    std::string Names;
    for (int I = 0; I < LargeCount; ++I) {
      char Name[32];
      std::snprintf(Name, sizeof Name, "/IMG_%04d.jpg", I);
      Names += " " + Photos + Name;
    }
    Run(Tool + " build -q -o " + Large + " --stub " + Stub + Names);
  } else {
    fs::copy_file(Out, Large);
  }
  Run("cat " + Large + " > /dev/null");
  std::vector<double> SmallMs, LargeMs;
  for (int I = 0; I < 21; ++I) {
    SmallMs.push_back(Milliseconds([&] { Run(Tool + " info " + Small + " > /dev/null"); }));
    LargeMs.push_back(Milliseconds([&] { Run(Tool + " info " + Large + " > /dev/null"); }));
  }
  std::printf("info of %.1f MiB: %.2f ms; of %.1f MiB: %.2f ms; %.2f times\n",
              double(fs::file_size(Large)) / (1 << 20), Median(LargeMs), double(fs::file_size(Small)) / (1 << 20),
              Median(SmallMs), Median(LargeMs) / Median(SmallMs));
  fs::remove_all(Dir);
  return 0;
}
