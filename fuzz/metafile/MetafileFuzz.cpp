// Any byte string: the metafile record walker either tells a size and a record count or fails
// with EInvalidGraphic, without reading outside the data; fitting that size to a screen never
// overflows; the look at the records that decides on one playback or two reads inside the data
// only. (Playback itself is GDI's, on Windows only.)
#include <cstdint>

#include "graphics/Metafile.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  (void)OnePlaybackTellsPainted({Data, Size}, Size % 2 == 0);
  try {
    const TMetafileInfo Info = InspectMetafile({Data, Size});
    if (Info.Width <= 0 || Info.Height <= 0 || Info.Records > MaxMetafileRecords) __builtin_trap();
    for (const auto& [W, H] : {std::pair{1024, 768}, std::pair{1, 1}, std::pair{0x7FFFFFFF, 1}}) {
      SetMetafileShownSize(W, H);
      int FitW = Info.Width, FitH = Info.Height;
      FitMetafileSize(FitW, FitH);
      if (FitW <= 0 || FitH <= 0 || FitW > Info.Width || FitH > Info.Height) __builtin_trap();
    }
    (void)PlayMetafile({Data, Size});
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
