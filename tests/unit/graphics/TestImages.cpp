#include "TestImages.h"

#include <cstdio>

#include <stb_image.h>
#include <stb_image_write.h>

std::optional<TBitmap> ReadReferenceImage(const std::string& FileName) {
  int W = 0, H = 0, N = 0;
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
  auto Append = [](void* Context, void* Data, int Size) {
    auto* Out = static_cast<std::vector<std::uint8_t>*>(Context);
    Out->insert(Out->end(), static_cast<const std::uint8_t*>(Data), static_cast<const std::uint8_t*>(Data) + Size);
  };
  stbi_write_png_to_func(Append, &Bytes, Image.Width(), Image.Height(), 4, Rgba.data(), Image.Width() * 4);
  return Bytes;
}

std::string FirstDifference(const TBitmap& A, const TBitmap& B, bool CompareAlpha) {
  char Text[160];
  if (A.Width() != B.Width() || A.Height() != B.Height()) {
    std::snprintf(Text, sizeof Text, "size %dx%d vs %dx%d", A.Width(), A.Height(), B.Width(),
                  B.Height());
    return Text;
  }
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
