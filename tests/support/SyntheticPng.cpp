/*
 * Writes an interlaced PNG by hand: signature, header, optional palette and transparency, seven
 * Adam7 passes, end chunk. Each pass gathers its pixels through the callback, filters its rows and
 * compresses them. One zlib stream runs through all passes, so they must be deflated in order, and
 * the flush after each lets a reader decode that pass from the file so far.
 */
#include "tests/support/SyntheticPng.h"

#include <cstdlib>

#include <png.h>
#include <zlib.h>

namespace {

// The big-endian length counts Data alone, while the CRC covers the type and the data, hence From
// is taken after the length.
void PutChunk(std::vector<std::uint8_t>& Out, const char* Type, const std::vector<std::uint8_t>& Data) {
  for (int S = 24; S >= 0; S -= 8) Out.push_back(std::uint8_t(Data.size() >> S));
  const std::size_t From = Out.size();
  Out.insert(Out.end(), Type, Type + 4);
  Out.insert(Out.end(), Data.begin(), Data.end());
  const uLong Crc = crc32(0, Out.data() + From, uInt(Out.size() - From));
  for (int S = 24; S >= 0; S -= 8) Out.push_back(std::uint8_t(Crc >> S));
}

int ChannelsOf(int ColorType) {
  switch (ColorType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 1;
  }
}

// Ties go to A, then B. With A 10, B 20 and C 15, P is 15 and the distances are 5, 5 and 0, so C
// is chosen.
std::uint8_t PaethPredictor(int A, int B, int C) {
  const int P = A + B - C, PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  return std::uint8_t(PA <= PB && PA <= PC ? A : PB <= PC ? B : C);
}

}  // namespace

std::vector<std::uint8_t> SyntheticInterlacedPng(int W, int H, int ColorType, int Depth,
                                                 const std::function<unsigned(int X, int Y, int C)>& Sample,
                                                 const std::vector<std::uint8_t>& Palette,
                                                 const std::vector<std::uint8_t>& Transparency, bool Paeth,
                                                 std::vector<std::size_t>* PassEnds) {
  const int Channels = ChannelsOf(ColorType);
  // The filter looks back whole bytes, at least one: 3 for 8-bit RGB, 1 for 1-bit grey.
  const std::size_t Bpp = std::max<std::size_t>(1, std::size_t(Channels * Depth) / 8);
  std::vector<std::uint8_t> Out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> Header;
  for (const int V : {W, H})
    for (int S = 24; S >= 0; S -= 8) Header.push_back(std::uint8_t(unsigned(V) >> S));
  Header.insert(Header.end(), {std::uint8_t(Depth), std::uint8_t(ColorType), 0, 0, 1});
  PutChunk(Out, "IHDR", Header);
  if (!Palette.empty()) PutChunk(Out, "PLTE", Palette);
  if (!Transparency.empty()) PutChunk(Out, "tRNS", Transparency);
  if (PassEnds) PassEnds->push_back(Out.size());
  z_stream Z{};
  deflateInit(&Z, 6);
  std::vector<std::uint8_t> Chunk;
  auto Deflate = [&](std::vector<std::uint8_t>& In, int Flush) {
    Z.next_in = In.data();
    Z.avail_in = uInt(In.size());
    std::uint8_t Buffer[1 << 16];
    // A full buffer may mean more output is pending, so deflate runs again until it leaves room.
    do {
      Z.next_out = Buffer;
      Z.avail_out = sizeof Buffer;
      deflate(&Z, Flush);
      Chunk.insert(Chunk.end(), Buffer, Buffer + (sizeof Buffer - Z.avail_out));
    } while (Z.avail_out == 0);
  };
  for (int Pass = 0; Pass < 7; ++Pass) {
    const png_uint_32 Rows = PNG_PASS_ROWS(png_uint_32(H), Pass), Cols = PNG_PASS_COLS(png_uint_32(W), Pass);
    const std::size_t RowBytes = (std::size_t(Cols) * Channels * Depth + 7) / 8;
    // Above starts as zeros in every pass, since filtering never reaches into the pass before.
    std::vector<std::uint8_t> Raw, Row(RowBytes), Above(RowBytes, 0);
    for (png_uint_32 R = 0; R < Rows && Cols > 0; ++R) {
      const int Y = int(PNG_PASS_START_ROW(Pass) + (R << PNG_PASS_ROW_SHIFT(Pass)));
      std::fill(Row.begin(), Row.end(), 0);
      for (png_uint_32 I = 0; I < Cols; ++I)
        for (int C = 0; C < Channels; ++C) {
          const int X = int(PNG_PASS_START_COL(Pass) + (I << PNG_PASS_COL_SHIFT(Pass)));
          const unsigned V = Sample(X, Y, C);
          const std::size_t Bit = (std::size_t(I) * Channels + std::size_t(C)) * Depth;
          if (Depth == 16) {
            Row[Bit / 8] = std::uint8_t(V >> 8);
            Row[Bit / 8 + 1] = std::uint8_t(V);
          } else {
            // Samples fill a byte from its high bits: at depth 2, the second pixel has Bit 2 and
            // shifts by 4. The OR relies on Row being zeroed first.
            Row[Bit / 8] |= std::uint8_t(V << (8 - Depth - Bit % 8));
          }
        }
      Raw.push_back(Paeth ? 4 : 0);
      // Prediction uses the unfiltered bytes, and the difference wraps modulo 256.
      for (std::size_t B = 0; B < RowBytes; ++B)
        Raw.push_back(Paeth ? std::uint8_t(Row[B] - PaethPredictor(B >= Bpp ? Row[B - Bpp] : 0, Above[B],
                                                                   B >= Bpp ? Above[B - Bpp] : 0))
                            : Row[B]);
      Above = Row;
    }
    Deflate(Raw, Pass == 6 ? Z_FINISH : Z_SYNC_FLUSH);
    // The last pass writes its chunk even without rows, as when H is 1, because it carries the end
    // of the zlib stream.
    if (Pass == 6 || !Raw.empty()) {
      PutChunk(Out, "IDAT", Chunk);
      Chunk.clear();
    }
    if (PassEnds) PassEnds->push_back(Out.size());
  }
  deflateEnd(&Z);
  PutChunk(Out, "IEND", {});
  return Out;
}
