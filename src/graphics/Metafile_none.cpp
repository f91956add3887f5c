/*
 * Refuses playback on builds without GDI, yet still reports invalid data as invalid first.
 */
#include "graphics/Metafile.h"
#include "rtl/SysUtils.h"

bool CanPlayMetafiles() { return false; }

std::uint64_t MetafilePlaybacks() { return 0; }

TBitmap PlayMetafile(std::span<const std::uint8_t> Data) {
  (void)InspectMetafile(Data);
  throw EInvalidGraphic("Metafiles can only be shown by the Windows build");
}
