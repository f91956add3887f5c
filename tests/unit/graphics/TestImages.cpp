#include "TestImages.h"

#include <cstdio>

#include <stb_image.h>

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
