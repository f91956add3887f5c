// The builder list's thumbnails beside the decode they stand on: photos of 12 MP made into
// thumbnails by the list's worker pool, against libjpeg-turbo's 1/8-scale decode of the same
// files on the same number of threads, each from its file. Arguments: the number of photos
// (default 48) and their width and height (default 4000 3000).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Thumbnails.h"
#include "Timed.h"
#include "graphics/JPEGImage.h"
#include "tests/support/SyntheticJpeg.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int Count = argc > 1 ? std::atoi(argv[1]) : 48;
  const int W = argc > 2 ? std::atoi(argv[2]) : 4000, H = argc > 3 ? std::atoi(argv[3]) : 3000;
  const fs::path Dir = fs::temp_directory_path() / ("bench-thumbnails-" + std::to_string(Count));
  fs::create_directories(Dir);
  std::vector<std::string> Files;
  const std::vector<std::uint8_t> Photo = PhotoJpeg(W, H);
  for (int I = 0; I < Count; ++I) {
    // Each its own file, so that the page cache holds each once as a folder of photos would.
    const fs::path P = Dir / ("photo" + std::to_string(I) + ".jpg");
    std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Photo.data()), std::streamsize(Photo.size()));
    Files.push_back(P.string());
  }
  const unsigned Threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);

  const auto DecodeAll = [&] {
    std::atomic<std::size_t> Next{0};
    std::vector<std::thread> Pool;
    for (unsigned T = 0; T < Threads; ++T)
      Pool.emplace_back([&] {
        for (std::size_t I; (I = Next++) < Files.size();) {
          std::ifstream In(Files[I], std::ios::binary);
          const std::vector<std::uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
          (void)DecodeJPEG(Bytes, 1);
        }
      });
    for (auto& T : Pool) T.join();
  };
  const auto ThumbnailAll = [&] {
    TThumbnailer Thumbnails(96, 72);
    for (const auto& F : Files) Thumbnails.Request(F);
    std::size_t Done = 0;
    while (Done < Files.size()) {
      Done += Thumbnails.TakeDone().size();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  DecodeAll();  // the files into the page cache
  std::vector<double> Decodes, Thumbs;
  for (int Run = 0; Run < 5; ++Run) {
    Decodes.push_back(Milliseconds(DecodeAll));
    Thumbs.push_back(Milliseconds(ThumbnailAll));
  }
  const double Decode = Median(Decodes), Thumb = Median(Thumbs);
  std::printf("thumbnails of %d photos of %dx%d on %u threads: %.0f ms; 1/8-scale decode of the same: %.0f ms; %.2f times\n",
              Count, W, H, Threads, Thumb, Decode, Thumb / Decode);
  fs::remove_all(Dir);
  return 0;
}
