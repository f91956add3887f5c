/*
 * Moves test pictures between TBitmap and image files, and compares them. Reading and plain PNG
 * writing go through the stb libraries, so decoders can be checked against a second
 * implementation. Interlaced PNGs are built by SyntheticInterlacedPng from a sampling function,
 * fed either with repeatable pseudo-random values or with an existing bitmap. The conversions here
 * turn on one layout: a TPixel has alpha in its top byte, then red, green and blue, while the
 * files use red, green, blue, alpha.
 */
#include "TestImages.h"

#include <cstdio>

#include <png.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include "tests/support/SyntheticPng.h"

std::optional<TBitmap> ReadReferenceImage(const std::string& FileName) {
  int W = 0, H = 0, N = 0;
  // The final 4 asks for four channels whatever the file holds, so grey or opaque pictures can be
  // read by the same loop.
  unsigned char* Data = stbi_load(FileName.c_str(), &W, &H, &N, 4);
  if (!Data) return std::nullopt;
  TBitmap Out(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const unsigned char* P = Data + (std::size_t(Y) * W + X) * 4;
      Out.Pixel(X, Y) = TPixel(P[3]) << 24 | TPixel(P[0]) << 16 | TPixel(P[1]) << 8 | P[2];
    }
  stbi_image_free(Data);
  return Out;
}

std::vector<std::uint8_t> PNGFileOf(const TBitmap& Image) {
  std::vector<std::uint8_t> Rgba;
  for (int Y = 0; Y < Image.Height(); ++Y)
    for (int X = 0; X < Image.Width(); ++X) {
      const TPixel P = Image.Pixel(X, Y);
      Rgba.insert(Rgba.end(), {std::uint8_t(P >> 16), std::uint8_t(P >> 8), std::uint8_t(P), std::uint8_t(P >> 24)});
    }
  std::vector<std::uint8_t> Bytes;
  // The writer takes a plain function pointer, so the lambda captures nothing and gets the vector
  // through Context. It appends, and so works for output in one piece or several.
  auto Append = [](void* Context, void* Data, int Size) {
    auto* Out = static_cast<std::vector<std::uint8_t>*>(Context);
    Out->insert(Out->end(), static_cast<const std::uint8_t*>(Data), static_cast<const std::uint8_t*>(Data) + Size);
  };
  stbi_write_png_to_func(Append, &Bytes, Image.Width(), Image.Height(), 4, Rgba.data(), Image.Width() * 4);
  return Bytes;
}

std::string FirstDifference(const TBitmap& A, const TBitmap& B, bool CompareAlpha) {
  char Text[160];
  // Sizes are compared first, because the loop below runs over A's size and reads B at the same
  // positions.
  if (A.Width() != B.Width() || A.Height() != B.Height()) {
    std::snprintf(Text, sizeof Text, "size %dx%d vs %dx%d", A.Width(), A.Height(), B.Width(),
                  B.Height());
    return Text;
  }
  // Without CompareAlpha the top byte is masked out of the comparison, though the message still
  // prints it.
  const TPixel Mask = CompareAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X)
      if ((A.Pixel(X, Y) & Mask) != (B.Pixel(X, Y) & Mask)) {
        std::snprintf(Text, sizeof Text, "pixel (%d,%d): %08X vs %08X", X, Y,
                      unsigned(A.Pixel(X, Y)), unsigned(B.Pixel(X, Y)));
        return Text;
      }
  return {};
}

namespace {

// Gives the same byte for the same arguments, so a failing picture can be made again from its
// seed. The arithmetic is unsigned and wraps by definition, also for negative coordinates.
std::uint8_t Hash(unsigned Seed, int X, int Y, int C) {
  std::uint32_t H = Seed * 0x9E3779B9u ^ std::uint32_t(X) * 0x85EBCA6Bu ^ std::uint32_t(Y) * 0xC2B2AE35u ^ std::uint32_t(C) * 0x27D4EB2Fu;
  H ^= H >> 15;
  H *= 0x2C1B3C6Du;
  H ^= H >> 12;
  return std::uint8_t(H);
}

}  // namespace

std::vector<std::uint8_t> InterlacedPNGFile(int W, int H, int ColorType, int Depth, bool TRNS, unsigned Seed,
                                            std::vector<std::size_t>* PassEnds) {
  const int Channels = ColorType == PNG_COLOR_TYPE_RGB ? 3
                       : ColorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  const unsigned Max = (1u << Depth) - 1;
  // Every third pixel is the first pixel's colour, so that a transparent colour shows.
  auto Sample = [&](int X, int Y, int C) {
    if ((X + Y) % 3 == 0) X = Y = 0;
    unsigned V = Hash(Seed, X, Y, C);
    // Samples of 16 bits take their low byte from the next seed, so the two halves differ.
    if (Depth == 16) V = V << 8 | Hash(Seed + 1, X, Y, C);
    return V & Max;
  };
  std::vector<std::uint8_t> Palette, Transparency;
  if (ColorType == PNG_COLOR_TYPE_PALETTE) {
    // The palette has an entry for each value a sample can take, 16 at depth 4. Row -1, and -2 for
    // alpha, keep these values apart from those of the pixels.
    for (int I = 0; I < 1 << Depth; ++I)
      for (int C = 0; C < 3; ++C) Palette.push_back(Hash(Seed, I, -1, C));
    if (TRNS)
      for (int I = 0; I < 1 << Depth; ++I) Transparency.push_back(I % 4 ? 0xFF : Hash(Seed, I, -2, 0));
  } else if (TRNS) {
    // The transparent colour is two bytes per channel, high byte first, also at small depths.
    // Using the first pixel's colour makes it match at least that pixel.
    for (int C = 0; C < Channels; ++C)
      Transparency.insert(Transparency.end(), {std::uint8_t(Sample(0, 0, C) >> 8), std::uint8_t(Sample(0, 0, C))});
  }
  return SyntheticInterlacedPng(W, H, ColorType, Depth, Sample, Palette, Transparency, false, PassEnds);
}

std::vector<std::uint8_t> InterlacedPNGFileOf(const TBitmap& Image, std::vector<std::size_t>* PassEnds) {
  auto Sample = [&](int X, int Y, int C) {
    const TPixel P = Image.Pixel(X, Y);
    // Channels 0, 1 and 2 shift by 16, 8 and 0 for red, green and blue; channel 3 is alpha in the
    // top byte.
    return unsigned(P >> (C == 3 ? 24 : 16 - 8 * C)) & 0xFF;
  };
  return SyntheticInterlacedPng(Image.Width(), Image.Height(), PNG_COLOR_TYPE_RGB_ALPHA, 8, Sample, {}, {}, false, PassEnds);
}
