#include "graphics/Metafile.h"

TMetafileKind MetafileKindOf(std::span<const std::uint8_t> Data) {
  auto U32 = [&](std::size_t At) {
    return std::uint32_t(Data[At]) | std::uint32_t(Data[At + 1]) << 8 |
           std::uint32_t(Data[At + 2]) << 16 | std::uint32_t(Data[At + 3]) << 24;
  };
  if (Data.size() >= 22 && U32(0) == 0x9AC6CDD7u) return TMetafileKind::Placeable;
  // EMR_HEADER first, with the " EMF" signature at offset 40.
  if (Data.size() >= 88 && U32(0) == 1 && U32(40) == 0x464D4520u) return TMetafileKind::Enhanced;
  // A plain metafile header: type 1 (memory) or 2 (disk), header size 9 words.
  if (Data.size() >= 18 && (Data[0] == 1 || Data[0] == 2) && Data[1] == 0 && Data[2] == 9 &&
      Data[3] == 0)
    return TMetafileKind::Plain;
  return TMetafileKind::Unknown;
}
