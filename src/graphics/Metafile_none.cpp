#include "graphics/Metafile.h"
#include "rtl/SysUtils.h"

bool CanPlayMetafiles() { return false; }

TBitmap PlayMetafile(std::span<const std::uint8_t> Data) {
  if (MetafileKindOf(Data) == TMetafileKind::Unknown) throw EInvalidGraphic("Metafile is not valid");
  throw EInvalidGraphic("Metafiles can only be shown by the Windows build");
}
