// The texture as the start-up takes it: the package's texture extension selects the decoder, the
// picture becomes the background's texture (its transparent pixels white) and is tiled over a
// full screen. A texture that fails is no failure of the show: the gradient stays, which must
// then paint. The first byte picks the extension field, the rest is the texture.
#include <cstdint>
#include <string>

#include "gif/GIFImage.h"
#include "graphics/Compositor.h"
#include "graphics/Graphics.h"
#include "graphics/Metafile.h"
#include "package/PackageReader.h"
#include "rtl/SysUtils.h"

namespace {

const char* const ExtFields[] = {".bmp", ".ico", ".wmf", ".emf", ".jpg", ".jpeg", ".gif", ".Bmp", ".xyz", "."};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool Registered = [] {
    RegisterGraphicFormats();
    RegisterGIFImage();
    SetMetafileShownSize(1024, 768);
    return true;
  }();
  (void)Registered;
  if (Size < 1) return 0;
  const std::string Ext = ExtFields[Data[0] % (sizeof ExtFields / sizeof *ExtFields)];
  TBackground Background;
  Background.GradientColorStart = TColor(0x1FFFFFFF);  // clNone
  Background.GradientColorStop = TColor(0x8000000F);
  try {
    std::unique_ptr<TGraphic> G = TPicture::CreateGraphic(TPicture::ExtensionOf(TextureStem + Ext));
    G->LoadFromStream({Data + 1, Size - 1});
    Background.SetTexture(*G);
    Background.ShowTexture = true;
  } catch (const Exception&) {
  }
  TBitmap Frame(1024, 768);
  Background.Paint(Frame);
  return 0;
}
