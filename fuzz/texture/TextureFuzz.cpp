// The texture as the start-up takes it: the package's texture extension selects the decoder, the
// picture becomes the background's texture (its transparent pixels white) and is tiled over a
// full screen. A texture that fails is no failure of the show: the gradient stays, which must
// then paint. The first byte picks the extension field, the rest is the texture.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/common/PictureInput.h"
#include "graphics/Compositor.h"
#include "graphics/Graphics.h"
#include "package/PackageReader.h"
#include "rtl/SysUtils.h"

namespace {

const char* const ExtFields[] = {".bmp", ".ico", ".wmf", ".emf", ".jpg", ".jpeg", ".gif", ".Bmp", ".xyz", "."};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::optional<TPictureInput> Input = ReadPictureInput(Data, Size, ExtFields);
  if (!Input) return 0;
  TBackground Background;
  Background.GradientColorStart = TColor(0x1FFFFFFF);  // clNone
  Background.GradientColorStop = TColor(0x8000000F);
  try {
    std::unique_ptr<TGraphic> G = TPicture::CreateGraphic(TPicture::ExtensionOf(TextureStem + Input->Ext));
    G->LoadFromStream(Input->Picture);
    Background.SetTexture(*G);
    Background.ShowTexture = true;
  } catch (const Exception&) {
  }
  TBitmap Frame(1024, 768);
  Background.Paint(Frame);
  return 0;
}
