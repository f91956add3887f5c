// Each PNG file named on the command line taken to its rows at full size by our picture source
// (the way every PNG reaches the view, opacity check included), beside libspng decoding the same file alone into 8-bit RGBA
// and libpng's simplified reader doing the same. Timed without the benchmark library, so that
// it also runs as the 32-bit Windows program under Wine; rounds take the ways by turns and the
// medians and the fastest runs are compared (the fastest is what each costs when nothing else
// runs on the machine).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <png.h>
#include <spng.h>

#include "../Timed.h"
#include "graphics/PNGImage.h"
#include "graphics/PictureSource.h"

namespace {

constexpr int Rounds = 9;

// Every row of the picture as it reaches the view, copied out before the view's own work (a cut
// or a reduction, the same whatever decodes). Each way decodes into memory of its own each time,
// as a process that decodes the file once.
struct TRows : TRowSink {
  int Height = 0;
  std::vector<TPixel> Last;
  int Top() const noexcept override { return 0; }
  int Bottom() const noexcept override { return Height; }
  void Row(int, const TPixel* Pixels) noexcept override {
    std::memcpy(Last.data(), Pixels, sizeof(TPixel) * Last.size());
  }
};

std::uint32_t Ours(const std::vector<std::uint8_t>& File) {
  const TPictureSourcePtr Source = LoadPictureSource(TPictureBytes::Borrow(File), "png");
  TRows Rows;
  Rows.Height = Source->Height();
  Rows.Last.resize(std::size_t(Source->Width()));
  TRowRequest Request;
  Request.CheckOpaque = Source->Opacity() == TOpacity::Unknown;
  try {
    Source->Rows(Rows, Request);
  } catch (const ENotOpaque&) {
    Request.CheckOpaque = false;
    Source->Rows(Rows, Request);
  }
  return Rows.Last[0];
}

std::uint32_t Spng(const std::vector<std::uint8_t>& File) {
  spng_ctx* Ctx = spng_ctx_new(0);
  spng_set_png_buffer(Ctx, File.data(), File.size());
  std::size_t Size = 0;
  if (spng_decoded_image_size(Ctx, SPNG_FMT_RGBA8, &Size) != 0) {
    spng_ctx_free(Ctx);
    return 0;
  }
  const std::unique_ptr<std::uint8_t[]> Out(new std::uint8_t[Size]);
  const int Err = spng_decode_image(Ctx, Out.get(), Size, SPNG_FMT_RGBA8, 0);
  spng_ctx_free(Ctx);
  return Err == 0 ? Out[0] : 0;
}

// The Windows build's libpng reads rows only: there the simplified reader is left out.
std::uint32_t Libpng(const std::vector<std::uint8_t>& File) {
#ifdef PNG_SIMPLIFIED_READ_SUPPORTED
  png_image Image;
  std::memset(&Image, 0, sizeof Image);
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&Image, File.data(), File.size())) return 0;
  Image.format = PNG_FORMAT_BGRA;
  const std::unique_ptr<std::uint8_t[]> Out(new std::uint8_t[PNG_IMAGE_SIZE(Image)]);
  png_image_finish_read(&Image, nullptr, Out.get(), 0, nullptr);
  png_image_free(&Image);
  return Out[0];
#else
  (void)File;
  return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  RegisterPictureSource("png", PNGSource);
  // Run without files (as scripts/bench runs every timed program), it only says where they come
  // from; options for the benchmark library are passed over.
  int Files = 0;
  for (int I = 1; I < argc; ++I) {
    if (std::strncmp(argv[I], "--", 2) == 0) continue;
    ++Files;
    std::ifstream In(argv[I], std::ios::binary);
    const std::vector<std::uint8_t> File{std::istreambuf_iterator<char>(In), {}};
    const TPNGHeader Header = ReadPNGHeader(TPictureBytes::Borrow(File));

    std::vector<double> OursMs, SpngMs, LibpngMs;
    volatile std::uint32_t Sink = 0;
    for (int R = 0; R < Rounds; ++R) {
      OursMs.push_back(Milliseconds([&] { Sink = Sink + Ours(File); }));
      SpngMs.push_back(Milliseconds([&] { Sink = Sink + Spng(File); }));
      LibpngMs.push_back(Milliseconds([&] { Sink = Sink + Libpng(File); }));
    }
    const char* Name = argv[I];
    for (const char* C = argv[I]; *C; ++C)
      if (*C == '/' || *C == '\\') Name = C + 1;
    const auto Min = [](const std::vector<double>& V) { return *std::min_element(V.begin(), V.end()); };
    std::printf("%-18s %5dx%-5d%s%s: ours %6.1f ms, libspng %6.1f ms (medians of %d), ours / libspng = %.3f"
                " (minima %.3f)",
                Name, Header.Width, Header.Height, Header.Interlaced ? " interlaced" : "",
                Header.MayHaveAlpha ? " alpha" : "", Median(OursMs), Median(SpngMs), Rounds,
                Median(OursMs) / Median(SpngMs), Min(OursMs) / Min(SpngMs));
    if (Min(LibpngMs) > 0.5)
      std::printf("; libpng %6.1f ms, ours / libpng = %.3f (minima %.3f)", Median(LibpngMs),
                  Median(OursMs) / Median(LibpngMs), Min(OursMs) / Min(LibpngMs));
    std::printf("\n");
  }
  if (Files == 0) std::printf("bench_png_decode_timed: no PNG files named (bench/graphics/png-decode-wine.sh makes them)\n");
  return 0;
}
