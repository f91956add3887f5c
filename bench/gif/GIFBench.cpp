// Decoding frame 0 of large 8-bit GIFs (4000 x 3000, noise and photo-like content): our whole
// load (parse, LZW, BMP building, the bitmap's 32-bit pixels) against giflib's DGifSlurp plus
// mapping its raster through the palette to 32-bit pixels, on the same files. The index-only
// rows show where our time goes, and the plain decoder what the fast one saves.
#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "SideBySide.h"
#include "gif/GIFImage.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int Width = 4000, Height = 3000;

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

// An 8-bit GIF written by giflib's encoder.
Bytes MakeGif(bool Noise) {
  std::vector<GifByteType> Row(Width);
  Bytes Out;
  int Error = 0;
  GifFileType* F = EGifOpen(&Out, WriteToVector, &Error);
  ColorMapObject* Map = GifMakeMapObject(256, nullptr);
  for (int I = 0; I < 256; ++I)
    Map->Colors[I] = {GifByteType(I), GifByteType(255 - I), GifByteType(I * 7)};
  EGifPutScreenDesc(F, Width, Height, 8, 0, Map);
  EGifPutImageDesc(F, 0, 0, Width, Height, false, nullptr);
  std::uint32_t Seed = 12345;
  for (int Y = 0; Y < Height; ++Y) {
    for (int X = 0; X < Width; ++X) {
      Seed = Seed * 1664525u + 1013904223u;
      if (Noise) {
        Row[std::size_t(X)] = GifByteType(Seed >> 24);
      } else {
        // Broad gradients and soft shapes with a little grain, as a dithered photograph has.
        const int Base =
            (X / 23 + Y / 17 + ((X - 2000) * (X - 2000) + (Y - 1500) * (Y - 1500)) / 40000) % 256;
        Row[std::size_t(X)] = GifByteType((Seed >> 30) == 0 ? Base ^ 1 : Base);
      }
    }
    EGifPutLine(F, Row.data(), Width);
  }
  EGifCloseFile(F, &Error);
  GifFreeMapObject(Map);
  return Out;
}

const Bytes& File(bool Noise) {
  static const Bytes NoiseFile = MakeGif(true), PhotoFile = MakeGif(false);
  return Noise ? NoiseFile : PhotoFile;
}

void Giflib(benchmark::State& State, bool Noise) {
  const Bytes& In = File(Noise);
  for (auto _ : State) {
    // A fresh bitmap per decode, as our load makes one: uninitialised, the cheapest there is.
    std::unique_ptr<TPixel[]> Pixels(new TPixel[std::size_t(Width) * Height]);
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
    benchmark::DoNotOptimize(Pixels.get());
    DGifCloseFile(F, &Error);
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * Width * Height);
}

void OurLoad(benchmark::State& State, bool Noise) {
  const Bytes& In = File(Noise);
  for (auto _ : State) {
    TGIFImage G;
    G.LoadFromStream(In);
    benchmark::DoNotOptimize(G.Frames[0]->CachedBitmap->ScanLine(0));
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * Width * Height);
}

void OurIndices(benchmark::State& State, bool Noise, bool Plain) {
  const Bytes& In = File(Noise);
  TGIFImage G;
  G.LoadGIFData(std::int32_t(In.size()), In, false);
  // A progress listener sends the frame through the decoder as written.
  if (Plain) G.OnProgress = [](TGIFProgressStage, int, const std::string&) {};
  Bytes Stream;
  for (auto _ : State) {
    G.Frames[0]->BuildBitmapStream(Stream);
    benchmark::DoNotOptimize(Stream.data());
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * Width * Height);
}

// The picture classes' part of our load: the BMP stream into 32-bit pixels.
void BitmapLoad(benchmark::State& State, bool Noise) {
  const Bytes& In = File(Noise);
  TGIFImage G;
  G.LoadGIFData(std::int32_t(In.size()), In, false);
  Bytes Stream;
  G.Frames[0]->BuildBitmapStream(Stream);
  for (auto _ : State) {
    TBitmap B;
    B.LoadFromStream(Stream);
    benchmark::DoNotOptimize(B.ScanLine(0));
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * Width * Height);
}

void BM_Giflib_Noise(benchmark::State& S) { Giflib(S, true); }
void BM_Giflib_Photo(benchmark::State& S) { Giflib(S, false); }
void BM_GIFImage_Noise(benchmark::State& S) { OurLoad(S, true); }
void BM_GIFImage_Photo(benchmark::State& S) { OurLoad(S, false); }
void BM_GIFIndices_Noise(benchmark::State& S) { OurIndices(S, true, false); }
void BM_GIFIndices_Photo(benchmark::State& S) { OurIndices(S, false, false); }
void BM_GIFIndicesPlain_Noise(benchmark::State& S) { OurIndices(S, true, true); }
void BM_GIFIndicesPlain_Photo(benchmark::State& S) { OurIndices(S, false, true); }
void BM_BitmapLoad_Noise(benchmark::State& S) { BitmapLoad(S, true); }
void BM_BitmapLoad_Photo(benchmark::State& S) { BitmapLoad(S, false); }

}  // namespace

BENCHMARK(BM_Giflib_Noise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFImage_Noise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFIndices_Noise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFIndicesPlain_Noise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapLoad_Noise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFImage_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFIndices_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFIndicesPlain_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapLoad_Photo)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return RunSideBySide(argc, argv,
                       {{"BM_GIFImage_Noise", "BM_Giflib_Noise"},
                        {"BM_GIFImage_Photo", "BM_Giflib_Photo"},
                        {"BM_GIFIndices_Noise", "BM_Giflib_Noise"},
                        {"BM_GIFIndices_Photo", "BM_Giflib_Photo"},
                        {"BM_GIFIndices_Noise", "BM_GIFIndicesPlain_Noise"},
                        {"BM_GIFIndices_Photo", "BM_GIFIndicesPlain_Photo"}});
}
