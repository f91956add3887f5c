// Decoding frame 0 of GIFs written by giflib (4000 x 3000 noise, photo-like and dithered; 500 x
// 500 flat and dithered web graphics): our whole load (parse, LZW, the bitmap's 32-bit pixels)
// against giflib's DGifSlurp plus mapping its raster through the palette to 32-bit pixels, on
// the same files. The plain rows show the plain decoder the tests hold as the oracle, writing a
// BMP that the bitmap class loads. Targets: at most 0.4 of giflib on the large files, 0.25 on
// the small ones. Beside them, frame 0 by its rows each way a view takes them, for the photo-like
// picture interlaced too.
#include <gif_lib.h>
#ifdef __linux__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "GifSamples.h"
#include "PlainWay.h"
#include "SideBySide.h"
#include "gif/GIFImage.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

int WriteToVector(GifFileType* F, const GifByteType* Data, int Size) {
  auto* Out = static_cast<Bytes*>(F->UserData);
  Out->insert(Out->end(), Data, Data + Size);
  return Size;
}

struct TReadState {
  const Bytes* In;
  std::size_t Pos;
};

int ReadFromVector(GifFileType* F, GifByteType* Data, int Size) {
  auto* S = static_cast<TReadState*>(F->UserData);
  const std::size_t N = std::min<std::size_t>(std::size_t(Size), S->In->size() - S->Pos);
  std::memcpy(Data, S->In->data() + S->Pos, N);
  S->Pos += N;
  return int(N);
}

using gifbench::Samples;
using gifbench::TSample;

// An 8-bit GIF written by giflib's encoder, its rows in the four passes when Interlaced.
Bytes MakeGif(const TSample& S, bool Interlaced = false) {
  const int W = S.Width, H = S.Height;
  std::vector<GifByteType> Rows(std::size_t(W) * std::size_t(H));
  Bytes Out;
  int Error = 0;
  GifFileType* F = EGifOpen(&Out, WriteToVector, &Error);
  ColorMapObject* Map = GifMakeMapObject(256, nullptr);
  for (int I = 0; I < 256; ++I)
    gifbench::SampleColor(I, Map->Colors[I].Red, Map->Colors[I].Green, Map->Colors[I].Blue);
  EGifPutScreenDesc(F, W, H, 8, 0, Map);
  EGifPutImageDesc(F, 0, 0, W, H, Interlaced, nullptr);
  std::uint32_t Seed = 12345;
  for (int Y = 0; Y < H; ++Y) gifbench::SampleRow(S, Y, Seed, Rows.data() + std::size_t(Y) * W);
  const int First[] = {0, 4, 2, 1}, Step[] = {8, 8, 4, 2};
  for (int Pass = 0; Pass < (Interlaced ? 4 : 1); ++Pass)
    for (int Y = Interlaced ? First[Pass] : 0; Y < H; Y += Interlaced ? Step[Pass] : 1)
      EGifPutLine(F, Rows.data() + std::size_t(Y) * W, W);
  EGifCloseFile(F, &Error);
  GifFreeMapObject(Map);
  return Out;
}

// Shared as the picture loader hands its freshly read file to the image.
const std::shared_ptr<const Bytes>& SharedFile(int Sample) {
  static const std::vector<std::shared_ptr<const Bytes>> Files = [] {
    std::vector<std::shared_ptr<const Bytes>> V;
    for (const TSample& S : Samples) V.push_back(std::make_shared<const Bytes>(MakeGif(S)));
    return V;
  }();
  return Files[std::size_t(Sample)];
}

const Bytes& File(int Sample) { return *SharedFile(Sample); }

std::int64_t PixelsOf(int Sample) {
  return std::int64_t(Samples[Sample].Width) * Samples[Sample].Height;
}

void Giflib(benchmark::State& State, int Sample) {
  const Bytes& In = File(Sample);
  for (auto _ : State) {
    // A fresh bitmap per decode, made as our load makes one: uninitialised, the cheapest there
    // is.
    TBitmap Bitmap = TBitmap::ForOverwrite(Samples[Sample].Width, Samples[Sample].Height);
    TPixel* const Pixels = Bitmap.ScanLine(0);
    TReadState S{&In, 0};
    int Error = 0;
    GifFileType* F = DGifOpen(&S, ReadFromVector, &Error);
    if (!F || DGifSlurp(F) != GIF_OK) throw std::runtime_error("giflib failed");
    const SavedImage& I = F->SavedImages[0];
    const ColorMapObject* Map = I.ImageDesc.ColorMap ? I.ImageDesc.ColorMap : F->SColorMap;
    TPixel Lut[256];
    for (int C = 0; C < 256; ++C) {
      const GifColorType G = C < Map->ColorCount ? Map->Colors[C] : GifColorType{0, 0, 0};
      Lut[C] = PixelRGB(G.Red, G.Green, G.Blue);
    }
    const std::size_t N = std::size_t(I.ImageDesc.Width) * std::size_t(I.ImageDesc.Height);
    for (std::size_t K = 0; K < N; ++K) Pixels[K] = Lut[I.RasterBits[K]];
    benchmark::DoNotOptimize(Pixels);
    DGifCloseFile(F, &Error);
  }
  State.SetBytesProcessed(State.iterations() * PixelsOf(Sample));
}

// The whole load: parse, LZW and the 32-bit pixels, as the picture loader runs it; Plain the
// same file through the plain decoder, its BMP and the bitmap class.
void OurLoad(benchmark::State& State, int Sample, bool Plain) {
  const std::shared_ptr<const Bytes>& In = SharedFile(Sample);
  for (auto _ : State) {
    if (Plain) {
      const TBitmap B = gifbench::PlainLoad(In);
      benchmark::DoNotOptimize(B.ScanLine(0));
      continue;
    }
    TGIFImage G;
    G.LoadFromBytes(In);
    benchmark::DoNotOptimize(G.Frames[0]->CachedBitmap->ScanLine(0));
  }
  State.SetBytesProcessed(State.iterations() * PixelsOf(Sample));
}

// The photo-like sample, interlaced.
const std::shared_ptr<const Bytes>& InterlacedPhoto() {
  static const std::shared_ptr<const Bytes> File = std::make_shared<const Bytes>(MakeGif(Samples[1], true));
  return File;
}

// Frame 0 by its rows, as a GIF larger than the view goes to it: each row handed on as soon as
// it is decoded (AsDecoded, holding only what the decode still reads; interlaced, the frame's
// indices held either way) or once the whole frame's indices are decoded.
void OurRows(benchmark::State& State, int Sample, bool AsDecoded, bool Interlaced = false) {
  const std::shared_ptr<const Bytes>& In = Interlaced ? InterlacedPhoto() : SharedFile(Sample);
  for (auto _ : State) {
    TGIFImage G;
    G.LoadGIFData(In, false);
    TPixel Sum = 0;
    G.Frames[0]->DecodeRows(false, [&](int, const TPixel* Row) { Sum += Row[0]; },
                            AsDecoded ? RowsAsDecodedWindow : 0);
    benchmark::DoNotOptimize(Sum);
  }
  State.SetBytesProcessed(State.iterations() * PixelsOf(Sample));
}

#define SS_GIF_BENCH(Name, Sample)                                                         \
  void BM_Giflib_##Name(benchmark::State& S) { Giflib(S, Sample); }                       \
  void BM_GIFImage_##Name(benchmark::State& S) { OurLoad(S, Sample, false); }             \
  void BM_GIFImagePlain_##Name(benchmark::State& S) { OurLoad(S, Sample, true); }         \
  void BM_GIFRowsAsDecoded_##Name(benchmark::State& S) { OurRows(S, Sample, true); }      \
  void BM_GIFRowsHeld_##Name(benchmark::State& S) { OurRows(S, Sample, false); }          \
  BENCHMARK(BM_Giflib_##Name)->Unit(benchmark::kMillisecond);                            \
  BENCHMARK(BM_GIFImage_##Name)->Unit(benchmark::kMillisecond);                          \
  BENCHMARK(BM_GIFImagePlain_##Name)->Unit(benchmark::kMillisecond);                     \
  BENCHMARK(BM_GIFRowsAsDecoded_##Name)->Unit(benchmark::kMillisecond);                  \
  BENCHMARK(BM_GIFRowsHeld_##Name)->Unit(benchmark::kMillisecond);

SS_GIF_BENCH(Noise4000x3000, 0)
SS_GIF_BENCH(Photo4000x3000, 1)
SS_GIF_BENCH(Dithered4000x3000, 2)
SS_GIF_BENCH(Flat500x500, 3)
SS_GIF_BENCH(Dithered500x500, 4)

void BM_GIFRowsAsDecoded_InterlacedPhoto4000x3000(benchmark::State& S) { OurRows(S, 1, true, true); }
void BM_GIFRowsHeld_InterlacedPhoto4000x3000(benchmark::State& S) { OurRows(S, 1, false, true); }
BENCHMARK(BM_GIFRowsAsDecoded_InterlacedPhoto4000x3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFRowsHeld_InterlacedPhoto4000x3000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Many short runs, ours and giflib's interleaved in random order, unless told otherwise: the
  // ratios then hold on a machine others load too.
  std::vector<char*> Args(argv, argv + argc);
  const bool Told = std::any_of(Args.begin() + 1, Args.end(), [](const char* A) {
    return std::strncmp(A, "--benchmark_repetitions", 23) == 0;
  });
  static char Repetitions[] = "--benchmark_repetitions=15";
  static char Interleave[] = "--benchmark_enable_random_interleaving=true";
  static char MinTime[] = "--benchmark_min_time=0.1";
  static char WarmUp[] = "--benchmark_min_warmup_time=0.05";
  if (!Told) Args.insert(Args.begin() + 1, {Repetitions, Interleave, MinTime, WarmUp});
#ifdef __linux__
  // glibc moves its mmap threshold each time a big block is freed, so whether giflib's raster
  // and our copy of the compressed data came from the warm heap or from fresh pages the kernel
  // clears depended on which benchmark ran before: the noise ratio swung from 0.41 to 0.53
  // between runs. A fixed policy instead, that of a loader that has run a while: blocks below
  // 32 MiB come back from the heap, bigger ones (the large bitmaps, on both sides) are fresh.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  int Count = int(Args.size());
  Args.push_back(nullptr);
  std::vector<std::pair<std::string, std::string>> Pairs;
  for (const TSample& S : Samples) {
    const std::string Name = S.Name;
    Pairs.emplace_back(std::string("BM_GIFImage_") + Name, std::string("BM_Giflib_") + Name);
    Pairs.emplace_back(std::string("BM_GIFImagePlain_") + Name, std::string("BM_Giflib_") + Name);
    Pairs.emplace_back(std::string("BM_GIFRowsAsDecoded_") + Name, std::string("BM_GIFRowsHeld_") + Name);
  }
  Pairs.emplace_back("BM_GIFRowsAsDecoded_InterlacedPhoto4000x3000", "BM_GIFRowsHeld_InterlacedPhoto4000x3000");
  return RunSideBySide(Count, Args.data(), Pairs);
}
