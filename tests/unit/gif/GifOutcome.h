// Runs a decoder over an image section and records everything a caller can see: the pixel
// rows, the corrupted flag and the exception (class and message).
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlainLZW.h"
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

// Plain is the decoder as the format describes it (the oracle); Rows the product's decoder, each
// row it gives packed into the bitmap at its place (see Decode); Pixels the same decoder writing
// the whole image's 32-bit pixels (each its index and a tag) in the data's order; Indices the
// same writing the whole image's indices so.
enum class Decoder { Plain, Rows, Pixels, Indices };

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
  const std::size_t RowBytes = BitmapRowBytes(Info.PixelBits, Width);
  O.Rows.assign(RowBytes * std::size_t(std::max(Height, 0)), 0);
  try {
    if (Which == Decoder::Plain) {
      TGIFCursor Source(Section);
      plain::DecodeLZW(Source, Info, Interlaced, O.Corrupted, O.Rows.data(), PaletteBits, Tolerate);
    } else if (Which == Decoder::Indices) {
      const std::size_t Columns = std::size_t(std::max(Width, 1));
      std::vector<std::uint8_t> Indices(Columns * std::size_t(std::max(Height, 0)));
      TLZWDecoder D(Section, Info, Interlaced, PaletteBits, Tolerate, Window);
      D.DecodeInto(Indices.data());
      std::int32_t Y = 0;
      std::uint32_t Pass = 0;
      for (int R = 0; R < Height && Width > 0; ++R) {
        const std::uint8_t* Row = Indices.data() + std::size_t(R) * Columns;
        for (int X = 0; X < Width; ++X)
          if (Row[X] >> Info.PixelBits) throw std::runtime_error("an index past the pixel");
        PackRow(O.Rows.data() + std::size_t(Height - 1 - Y) * RowBytes, Row, Width, Info.PixelBits);
        Y = Interlaced ? NextInterlacedRow(Y, Height, Pass) : Y + 1;
      }
      O.Corrupted = D.Corrupted();
    } else if (Which == Decoder::Pixels) {
      // Each index's pixel carries a tag, so that a pixel the palette never gave shows.
      constexpr std::uint32_t Tag = 0xA5000000u;
      std::uint32_t Tagged[256];
      for (unsigned I = 0; I < 256; ++I) Tagged[I] = Tag | I;
      const std::size_t Columns = std::size_t(std::max(Width, 1));
      std::vector<std::uint32_t> Pixels(Columns * std::size_t(std::max(Height, 0)));
      TLZWPixelDecoder D(Section, Info, Interlaced, PaletteBits, Tolerate, Window, Tagged);
      D.DecodeInto(Pixels.data());
      std::vector<std::uint8_t> Row(Columns);
      std::int32_t Y = 0;
      std::uint32_t Pass = 0;
      for (int R = 0; R < Height && Width > 0; ++R) {
        for (std::size_t X = 0; X < Columns; ++X) {
          const std::uint32_t P = Pixels[std::size_t(R) * Columns + X];
          if ((P & 0xFFFFFF00u) != Tag) throw std::runtime_error("a pixel not of the palette");
          Row[X] = std::uint8_t(P);
        }
        PackRow(O.Rows.data() + std::size_t(Height - 1 - Y) * RowBytes, Row.data(), Width, Info.PixelBits);
        Y = Interlaced ? NextInterlacedRow(Y, Height, Pass) : Y + 1;
      }
      O.Corrupted = D.Corrupted();
    } else {
      // Every row once, each index within the bitmap's pixel.
      std::vector<bool> Seen(std::size_t(std::max(Height, 0)));
      TLZWDecoder D(Section, Info, Interlaced, PaletteBits, Tolerate, Window);
      D.Decode([&](std::int32_t Y, const std::uint8_t* Indices) {
        if (Y < 0 || Y >= Height || Seen[std::size_t(Y)]) throw std::runtime_error("a row twice");
        Seen[std::size_t(Y)] = true;
        for (int X = 0; X < Width; ++X)
          if (Indices[X] >> Info.PixelBits) throw std::runtime_error("an index past the pixel");
        PackRow(O.Rows.data() + std::size_t(Height - 1 - Y) * RowBytes, Indices, Width, Info.PixelBits);
      });
      if (Width > 0 && std::find(Seen.begin(), Seen.end(), false) != Seen.end())
        throw std::runtime_error("rows missing");
      O.Corrupted = D.Corrupted();
    }
  } catch (const std::exception& E) {
    // A failed decode's rows count for nothing.
    O.Error = Describe(E);
    O.Rows.clear();
  }
  return O;
}

// Rows in windows from the smallest (it moves at every chance and grows whenever it must) to a
// few thousand indices (what moves then is overwritten while the table still reads it, within
// one clear code's stretch or across it) and the one the product uses: each window must give the
// same outcome.
inline Outcome Decode(Decoder Which, const std::vector<std::uint8_t>& Section, int Width,
                      int Height, int PaletteBits, bool Interlaced, bool Tolerate) {
  const Outcome O = DecodeIn(Which, Section, Width, Height, PaletteBits, Interlaced, Tolerate, 1);
  if (Which != Decoder::Rows) return O;
  for (std::size_t Window : {std::size_t(61), std::size_t(700), std::size_t(2500), std::size_t(4096),
                             std::size_t(7000), RowsAsDecodedWindow}) {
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
