// Feeds every file of the given directories (or the files themselves) to the fuzz entry point
// once, so the seed corpus runs as an ordinary test where libFuzzer is not available.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

static void Replay(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size());
}

int main(int argc, char** argv) {
  int Count = 0;
  for (int I = 1; I < argc; ++I) {
    const std::filesystem::path Arg(argv[I]);
    if (std::filesystem::is_directory(Arg)) {
      for (const auto& Entry : std::filesystem::recursive_directory_iterator(Arg))
        if (Entry.is_regular_file()) Replay(Entry.path()), ++Count;
    } else {
      Replay(Arg), ++Count;
    }
  }
  std::printf("replayed %d inputs\n", Count);
  return 0;
}
