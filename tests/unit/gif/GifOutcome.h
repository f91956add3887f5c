// Runs one decoder over an image section and records everything a caller can see: the pixel
// rows, the corrupted flag and the exception (class and message).
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/GIFDecoder.h"
#include "rtl/SysUtils.h"

namespace fixture {

struct Outcome {
  std::vector<std::uint8_t> Rows;  // the bitmap's pixel rows as the decoder left them
  bool Corrupted = false;
  std::string Error;  // "" or "Class: message"

  bool operator==(const Outcome&) const = default;
};

inline std::string Describe(const std::exception& E) {
  if (dynamic_cast<const EReadError*>(&E)) return std::string("EReadError: ") + E.what();
  if (dynamic_cast<const EInvalidGraphicOperation*>(&E))
    return std::string("EInvalidGraphicOperation: ") + E.what();
  if (dynamic_cast<const EOutOfMemory*>(&E)) return std::string("EOutOfMemory: ") + E.what();
  return std::string("other: ") + E.what();
}

// Fast decodes into a bitmap with room behind it (8-bit rows then decode in place), FastBuffered
// into one without; Pixels into 32-bit pixels (each its index and a tag), IndexRows into indices
// handed over a row at a time, IndexRowsAsDecoded the same as they are decoded (see Decode);
// both packed into rows here.
enum class Decoder { Plain, Fast, FastBuffered, Pixels, IndexRows, IndexRowsAsDecoded };

// Indices one per pixel, top row first, as the bitmap's packed bottom-up rows.
inline void PackIndices(const std::vector<std::uint32_t>& Pixels, int Width, int Height,
                        int PixelBits, std::uint8_t* Rows) {
  const std::size_t RowBytes = BitmapRowBytes(PixelBits, Width);
  for (int Y = 0; Y < Height; ++Y) {
    std::uint8_t* Row = Rows + std::size_t(Height - 1 - Y) * RowBytes;
    for (int X = 0; X < Width; ++X) {
      const unsigned V = Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)];
      if (PixelBits == 8) Row[X] = std::uint8_t(V);
      if (PixelBits == 4) Row[X / 2] |= std::uint8_t(X % 2 ? V : V << 4);
      if (PixelBits == 1) Row[X / 8] |= std::uint8_t(V << (7 - X % 8));
    }
  }
}

inline Outcome DecodeIn(Decoder Which, const std::vector<std::uint8_t>& Section, int Width,
                        int Height, int PaletteBits, bool Interlaced, bool Tolerate, std::size_t Window) {
  Outcome O;
  TBitmapInfo Info;
  Info.Width = Width;
  Info.Height = Height;
  try {
    Info.PixelBits = BitmapPixelBits(PaletteBits);
  } catch (const std::exception& E) {
    O.Error = Describe(E);
    return O;
  }
  const std::size_t Size = BitmapRowBytes(Info.PixelBits, Width) * std::size_t(Height);
  const std::size_t Capacity = Which == Decoder::Fast ? Size + DecodeSlack : Size;
  O.Rows.assign(Capacity, 0);
  TGIFCursor Source(Section);
  try {
    // Each index's pixel carries a tag, so that a pixel the palette never gave shows.
    constexpr std::uint32_t Tag = 0xA5000000u;
    std::uint32_t Tagged[256];
    for (unsigned I = 0; I < 256; ++I) Tagged[I] = Tag | I;
    std::vector<std::uint32_t> Pixels(std::size_t(std::max(Width, 0)) *
                                      std::size_t(std::max(Height, 0)));
    if (Which == Decoder::Pixels) {
      if (DecodeLZWPixels(Source, Info, Interlaced, O.Corrupted, Tagged, Pixels.data(),
                          PaletteBits, Tolerate)) {
        for (std::uint32_t& P : Pixels) {
          if ((P & 0xFFFFFF00u) != Tag) throw std::runtime_error("a pixel not of the palette");
          P &= 0xFF;
        }
        PackIndices(Pixels, Width, Height, Info.PixelBits, O.Rows.data());
      } else
        DecodeLZW(Source, Info, Interlaced, nullptr, O.Corrupted, O.Rows.data(), PaletteBits,
                  Tolerate);
    } else if (Which == Decoder::IndexRows || Which == Decoder::IndexRowsAsDecoded) {
      std::int32_t Next = 0;
      const auto Row = [&](std::int32_t Y, const std::uint8_t* Indices) {
        if (Y != Next++) throw std::runtime_error("a row out of order");
        std::copy(Indices, Indices + Width, Pixels.begin() + std::ptrdiff_t(Y) * Width);
      };
      if (DecodeLZWIndexRows(Source, Info, Interlaced, O.Corrupted, PaletteBits, Tolerate, Row,
                             Which == Decoder::IndexRowsAsDecoded ? Window : 0)) {
        if (Next != Height) throw std::runtime_error("rows missing");
        PackIndices(Pixels, Width, Height, Info.PixelBits, O.Rows.data());
      } else
        DecodeLZW(Source, Info, Interlaced, nullptr, O.Corrupted, O.Rows.data(), PaletteBits,
                  Tolerate);
    } else if (Which == Decoder::Plain)
      DecodeLZW(Source, Info, Interlaced, nullptr, O.Corrupted, O.Rows.data(), PaletteBits,
                Tolerate);
    else if (!DecodeLZWFast(Source, Info, Interlaced, O.Corrupted, O.Rows.data(), PaletteBits,
                            Tolerate, Capacity))
      DecodeLZW(Source, Info, Interlaced, nullptr, O.Corrupted, O.Rows.data(), PaletteBits,
                Tolerate);
    O.Rows.resize(Size);
  } catch (const std::exception& E) {
    // A failed decode hands no rows to anyone.
    O.Error = Describe(E);
    O.Rows.clear();
  }
  return O;
}

// IndexRowsAsDecoded in windows from the smallest (it moves at every chance and grows whenever it
// must) to a few thousand indices (what moves then is overwritten while the table still reads
// it, within one clear code's stretch or across it): each window must give the same outcome.
inline Outcome Decode(Decoder Which, const std::vector<std::uint8_t>& Section, int Width,
                      int Height, int PaletteBits, bool Interlaced, bool Tolerate) {
  const Outcome O = DecodeIn(Which, Section, Width, Height, PaletteBits, Interlaced, Tolerate, 1);
  if (Which != Decoder::IndexRowsAsDecoded) return O;
  for (std::size_t Window : {61, 700, 2500, 4096, 7000}) {
    if (!(DecodeIn(Which, Section, Width, Height, PaletteBits, Interlaced, Tolerate, Window) == O)) {
      Outcome Other = O;
      Other.Error = "a window of " + std::to_string(Window) + " gives another outcome";
      return Other;
    }
  }
  return O;
}

// The indices of a decoded bitmap, top row first, one byte per pixel.
inline std::vector<std::uint8_t> Indices(const Outcome& O, int Width, int Height, int PixelBits) {
  std::vector<std::uint8_t> Out;
  const std::size_t RowBytes = BitmapRowBytes(PixelBits, Width);
  if (O.Rows.size() < RowBytes * std::size_t(Height)) return Out;
  for (int Y = 0; Y < Height; ++Y) {
    const std::uint8_t* Row = O.Rows.data() + std::size_t(Height - 1 - Y) * RowBytes;
    for (int X = 0; X < Width; ++X) {
      if (PixelBits == 8) Out.push_back(Row[X]);
      if (PixelBits == 4) Out.push_back(std::uint8_t(X % 2 ? Row[X / 2] & 15 : Row[X / 2] >> 4));
      if (PixelBits == 1) Out.push_back(std::uint8_t(Row[X / 8] >> (7 - X % 8) & 1));
    }
  }
  return Out;
}

}  // namespace fixture
