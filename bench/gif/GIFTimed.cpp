// The GIF load as the screen saver runs it (parse, LZW, the bitmap's 32-bit pixels) against the
// plain decoder the tests hold as the oracle (its BMP loaded by the bitmap class), on the pictures the
// giflib benchmark decodes, timed side by side without the benchmark library: it also runs as
// the 32-bit Windows program under Wine, the code users run. Rounds alternate the two ways; the
// medians are compared. Then frame 0 of the photo-like one by its rows, each way a view takes them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../Timed.h"
#include "GifFixtures.h"
#include "GifSamples.h"
#include "PlainWay.h"
#include "gif/GIFImage.h"

namespace {

constexpr int Rounds = 9;

fixture::Bytes MakeGif(const gifbench::TSample& S, bool Interlaced = false) {
  fixture::Gif File(S.Width, S.Height, 8);
  fixture::Bytes Indices(std::size_t(S.Width) * std::size_t(S.Height));
  std::uint32_t Seed = 12345;
  for (int Y = 0; Y < S.Height; ++Y)
    gifbench::SampleRow(S, Y, Seed, Indices.data() + std::size_t(Y) * std::size_t(S.Width));
  return File.Image(S.Width, S.Height, Indices, 0, Interlaced).Trailer().Take();
}

// Frame 0 by its rows, as a view takes a GIF larger than itself: as they are decoded (Window) or
// once the whole frame's indices are.
double RowsMs(const fixture::Bytes& File, std::size_t Window) {
  TGIFImage G;
  G.LoadGIFData(std::make_shared<const fixture::Bytes>(File), false);
  return Milliseconds([&] {
    volatile TPixel Sum = 0;
    G.Frames[0]->DecodeRows(false, [&](int, const TPixel* Row) { Sum = Sum + Row[0]; }, Window);
  });
}

double LoadMs(const fixture::Bytes& File, bool Plain) {
  return Milliseconds([&] {
    if (Plain) {
      gifbench::PlainLoad(std::make_shared<const fixture::Bytes>(File));
      return;
    }
    TGIFImage G;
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
    std::printf("%s: load %.2f ms, the plain decoder %.2f ms (medians of %d)\n", S.Name, F, P,
                Rounds);
    std::printf("ratio load / plain decoder %s = %.3f\n", S.Name, F / P);
  }
  // By its rows, interlaced (the frame's indices held either way) and not.
  for (const bool Interlaced : {false, true}) {
    const fixture::Bytes File = MakeGif(gifbench::Samples[1], Interlaced);
    std::vector<double> AsDecoded, Held;
    for (int R = 0; R < Rounds; ++R) {
      AsDecoded.push_back(RowsMs(File, RowsAsDecodedWindow));
      Held.push_back(RowsMs(File, 0));
    }
    const char* Name = Interlaced ? "interlaced Photo4000x3000" : "Photo4000x3000";
    std::printf("%s by its rows: as decoded %.2f ms, the frame's indices held %.2f ms (medians of %d)\n", Name,
                Median(AsDecoded), Median(Held), Rounds);
    std::printf("ratio rows as decoded / held %s = %.3f\n", Name, Median(AsDecoded) / Median(Held));
  }
  return 0;
}
