// The pictures the GIF benchmarks decode, as palette indices: 4000 x 3000 noise, photo-like and
// dithered, 500 x 500 flat and dithered web graphics. Each benchmark encodes them its own way.
#pragma once

#include <cstdint>
#include <vector>

namespace gifbench {

enum TKind { kNoise, kPhoto, kDithered, kFlat };

struct TSample {
  TKind Kind;
  int Width, Height;
  const char* Name;
};

constexpr TSample Samples[] = {
    {kNoise, 4000, 3000, "Noise4000x3000"},       {kPhoto, 4000, 3000, "Photo4000x3000"},
    {kDithered, 4000, 3000, "Dithered4000x3000"}, {kFlat, 500, 500, "Flat500x500"},
    {kDithered, 500, 500, "Dithered500x500"},
};

// Row Y of the sample's indices.
inline void SampleRow(const TSample& S, int Y, std::uint32_t& Seed, std::uint8_t* Row) {
  static const int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const int W = S.Width, H = S.Height;
  for (int X = 0; X < W; ++X) {
    Seed = Seed * 1664525u + 1013904223u;
    std::uint8_t& P = Row[X];
    const int DX = X - W / 2, DY = Y - H / 2;
    switch (S.Kind) {
      case kNoise:
        P = std::uint8_t(Seed >> 24);
        break;
      case kPhoto: {
        // Broad gradients and soft shapes with a little grain.
        const int Base = (X / 23 + Y / 17 + (DX * DX + DY * DY) / 40000) % 256;
        P = std::uint8_t((Seed >> 30) == 0 ? Base ^ 1 : Base);
        break;
      }
      case kDithered: {
        // A smooth picture reduced to a few levels per channel with an ordered dither, the
        // cross-hatch a palette quantiser leaves on gradients.
        const int Smooth = (X * 255 / W + Y * 127 / H + (DX * DX + DY * DY) * 64 / (W * W)) % 256;
        const int Level = (Smooth * 16 + Bayer[Y % 4][X % 4] * 16) / 256;
        P = std::uint8_t((Level * 37 + (X / 97) * 16) % 256);
        break;
      }
      case kFlat: {
        // A web graphic: flat boxes, stripes and a circle in a dozen colours.
        int C = 1;
        if (X > 40 && X < 460 && Y > 40 && Y < 140) C = 2 + (X / 60) % 3;
        if (Y > 180 && Y < 460 && X > 60 && X < 220) C = 6;
        if ((Y / 8) % 5 == 0 && X > 260) C = 7;
        if ((X - 360) * (X - 360) + (Y - 320) * (Y - 320) < 90 * 90) C = 8 + (Y > 320);
        if (Y > 470) C = 11;
        P = std::uint8_t(C);
        break;
      }
    }
  }
}

// The palette every sample uses.
inline void SampleColor(int I, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B) {
  R = std::uint8_t(I);
  G = std::uint8_t(255 - I);
  B = std::uint8_t(I * 7);
}

}  // namespace gifbench
