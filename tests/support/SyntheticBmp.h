// 24-bit BMP files that tests and benchmarks make from pixels they compute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// A W x H 24-bit BMP (BI_RGB, rows bottom-up and padded to four bytes, as BMPs are stored);
// Pixel(X, Y, Bgr) writes the blue, green and red of the pixel X, Y from the top left.
inline std::vector<std::uint8_t> Bmp24(int W, int H,
                                       const std::function<void(int X, int Y, std::uint8_t* Bgr)>& Pixel) {
  const std::size_t Row = (std::size_t(W) * 3 + 3) & ~std::size_t(3), DataSize = Row * std::size_t(H);
  std::vector<std::uint8_t> F(54 + DataSize);
  auto Put32 = [&](std::size_t At, std::uint32_t V) {
    for (int I = 0; I < 4; ++I) F[At + I] = std::uint8_t(V >> (8 * I));
  };
  F[0] = 'B';
  F[1] = 'M';
  Put32(2, std::uint32_t(F.size()));
  Put32(10, 54);
  Put32(14, 40);
  Put32(18, std::uint32_t(W));
  Put32(22, std::uint32_t(H));
  F[26] = 1;
  F[28] = 24;
  Put32(34, std::uint32_t(DataSize));
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Pixel(X, Y, &F[54 + std::size_t(H - 1 - Y) * Row + std::size_t(X) * 3]);
  return F;
}

inline std::vector<std::uint8_t> SolidBmp(int W, int H, std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return Bmp24(W, H, [&](int, int, std::uint8_t* Bgr) {
    Bgr[0] = B;
    Bgr[1] = G;
    Bgr[2] = R;
  });
}
