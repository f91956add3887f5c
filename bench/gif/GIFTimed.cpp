// The GIF load as the screen saver runs it (parse, LZW, the bitmap's 32-bit pixels) against the
// way as written (the plain decoder, the BMP stream and the bitmap class), on the pictures the
// giflib benchmark decodes, timed side by side without the benchmark library: it also runs as
// the 32-bit Windows program under Wine, the code users run. Rounds alternate the two ways; the
// medians are compared.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../Timed.h"
#include "GifFixtures.h"
#include "GifSamples.h"
#include "gif/GIFImage.h"

namespace {

constexpr int Rounds = 9;

fixture::Bytes MakeGif(const gifbench::TSample& S) {
  fixture::Gif File(S.Width, S.Height, 8);
  fixture::Bytes Indices(std::size_t(S.Width) * std::size_t(S.Height));
  std::uint32_t Seed = 12345;
  for (int Y = 0; Y < S.Height; ++Y)
    gifbench::SampleRow(S, Y, Seed, Indices.data() + std::size_t(Y) * std::size_t(S.Width));
  return File.Image(S.Width, S.Height, Indices).Trailer().Take();
}

double LoadMs(const fixture::Bytes& File, bool Plain) {
  return Milliseconds([&] {
    TGIFImage G;
    if (Plain) G.OnProgress = [](TGIFProgressStage, int, const std::string&) {};
    G.LoadFromStream(File);
  });
}

}  // namespace

int main() {
  for (const gifbench::TSample& S : gifbench::Samples) {
    const fixture::Bytes File = MakeGif(S);
    std::vector<double> Fast, Plain;
    for (int R = 0; R < Rounds; ++R) {
      Fast.push_back(LoadMs(File, false));
      Plain.push_back(LoadMs(File, true));
    }
    const double F = Median(Fast), P = Median(Plain);
    std::printf("%s: load %.2f ms, the way as written %.2f ms (medians of %d)\n", S.Name, F, P,
                Rounds);
    std::printf("ratio load / way as written %s = %.3f\n", S.Name, F / P);
  }
  return 0;
}
