// The load the product's decoder is measured against: the parse, then the plain decoder the tests
// hold as the oracle writing the frame's BMP, and the bitmap class loading that BMP.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "PlainLZW.h"
#include "gif/GIFImage.h"

namespace gifbench {

inline TBitmap PlainLoad(std::shared_ptr<const std::vector<std::uint8_t>> File) {
  TGIFImage G;
  G.LoadGIFData(std::move(File), false);
  const TGIFFrame& F = *G.Frames.at(0);
  const TGIFItem& Item = *F.Item;
  const TBitmapInfo Info{Item.ImageWidth, Item.ImageHeight, BitmapPixelBits(Item.BitsPerPixel)};
  const std::size_t PixelBytes = BitmapRowBytes(Info.PixelBits, Info.Width) * std::size_t(Info.Height);
  const std::uint32_t ColorTableBytes = 4u << Info.PixelBits;
  std::vector<std::uint8_t> Stream(54 + ColorTableBytes + PixelBytes, 0);
  WriteBitmapHeaders(Stream.data(), Info, ColorTableBytes, std::uint32_t(PixelBytes));
  const auto Quads = PaletteToQuads(Item.FramePalette);
  std::memcpy(Stream.data() + 54, Quads.data(), ColorTableBytes);
  TGIFCursor Source(*Item.ImageData);
  bool Corrupted = false;
  plain::DecodeLZW(Source, Info, F.Interlaced, Corrupted, Stream.data() + 54 + ColorTableBytes,
                   Item.BitsPerPixel, true);
  TBitmap B;
  B.LoadFromStream(Stream);
  return B;
}

}  // namespace gifbench
