// sspack as users time it, side by side in one run:
// - building a screen saver of photos that need no conversion beside cat of the same bytes
//   into one file (the least a build can do: read every picture, write them once); both write
//   a file that does not exist yet. The build also checks every photo, which takes CPU time
//   that cat does not spend: it is printed with the cores and the load average, since on a
//   busy machine the check waits for cores the others hold;
// - sspack info of a package of about 1 GiB beside one of about 1 MiB (info reads what the
//   build kept of each picture's header, or else only the headers, so the two should take
//   about as long).
// SSPACK_BENCH_PHOTOS sets the number of photos (default 1000, 4 MP each, about 1 GB);
// SSPACK_BENCH_TOOLS, a list of sspack programs split by ':', times each of them in turn
// (default: the one built beside this program). The first of them builds the packages that
// info lists.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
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

// The CPU time, user and system, that the finished child processes took so far.
double ChildCpuSeconds() {
  rusage Usage{};
  ::getrusage(RUSAGE_CHILDREN, &Usage);
  const auto S = [](const timeval& T) { return double(T.tv_sec) + double(T.tv_usec) / 1e6; };
  return S(Usage.ru_utime) + S(Usage.ru_stime);
}

double LoadAverage() {
  double Load[1] = {0};
  return ::getloadavg(Load, 1) == 1 ? Load[0] : -1;
}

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
  std::vector<std::string> Tools;
  for (std::string List = std::getenv("SSPACK_BENCH_TOOLS") ? std::getenv("SSPACK_BENCH_TOOLS") : SSPACK;
       !List.empty();) {
    const std::size_t Colon = std::min(List.find(':'), List.size());
    if (Colon > 0) Tools.push_back(List.substr(0, Colon));
    List.erase(0, Colon + 1);
  }
  const fs::path Dir = fs::temp_directory_path() / ("bench-sspack-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  const std::string Tool = Tools.front(), Stub = (Dir / "stub.scr").string();
  std::ofstream(Stub, std::ios::binary) << GuiProgramStub(4096);

  MakePhotos(Dir / "photos", Count, 2448, 1632);  // 4 MP
  std::uintmax_t Bytes = 0;
  for (const auto& E : fs::directory_iterator(Dir / "photos")) Bytes += E.file_size();
  const std::string Photos = (Dir / "photos").string(), Out = (Dir / "photos.scr").string();
  // Both from the page cache: one read of everything first.
  Run("cat " + Photos + "/* > /dev/null");
  // Taken in turns, five times each: the medians. What the one before wrote is on the disk
  // before each starts.
  std::vector<double> Cats;
  std::vector<std::vector<double>> Builds(Tools.size()), BuildCpu(Tools.size());
  const double LoadBefore = LoadAverage();
  for (int I = 0; I < 5; ++I) {
    ::sync();
    Cats.push_back(Seconds("cat " + Photos + "/* > " + (Dir / "photos.cat").string()));
    fs::remove(Dir / "photos.cat");
    for (std::size_t T = 0; T < Tools.size(); ++T) {
      fs::remove(Out);
      ::sync();
      const double Cpu = ChildCpuSeconds();
      Builds[T].push_back(Seconds(Tools[T] + " build -q -o " + Out + " --stub " + Stub + " " + Photos));
      BuildCpu[T].push_back(ChildCpuSeconds() - Cpu);
    }
  }
  const double Cat = Median(Cats);
  std::printf("build of %d photos (%.0f MB) beside cat of the same bytes, %.2f s; %u cores, load average %.1f, "
              "then %.1f\n", Count, double(Bytes) / 1e6, Cat, std::thread::hardware_concurrency(), LoadBefore,
              LoadAverage());
  for (std::size_t T = 0; T < Tools.size(); ++T)
    std::printf("  %s: %.2f s (%.1f s of CPU); %.2f times cat\n", Tools[T].c_str(), Median(Builds[T]),
                Median(BuildCpu[T]), Median(Builds[T]) / Cat);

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
    Run(Tool + " build -q -o " + Large + " --stub " + Stub + " " + Photos);
  }
  Run("cat " + Large + " > /dev/null");
  std::vector<std::vector<double>> SmallMs(Tools.size()), LargeMs(Tools.size());
  for (int I = 0; I < 21; ++I)
    for (std::size_t T = 0; T < Tools.size(); ++T) {
      SmallMs[T].push_back(Milliseconds([&] { Run(Tools[T] + " info " + Small + " > /dev/null"); }));
      LargeMs[T].push_back(Milliseconds([&] { Run(Tools[T] + " info " + Large + " > /dev/null"); }));
    }
  std::printf("info of %.1f MiB beside %.1f MiB\n", double(fs::file_size(Large)) / (1 << 20),
              double(fs::file_size(Small)) / (1 << 20));
  for (std::size_t T = 0; T < Tools.size(); ++T)
    std::printf("  %s: %.2f ms beside %.2f ms; %.2f times\n", Tools[T].c_str(), Median(LargeMs[T]),
                Median(SmallMs[T]), Median(LargeMs[T]) / Median(SmallMs[T]));
  fs::remove_all(Dir);
  return 0;
}
