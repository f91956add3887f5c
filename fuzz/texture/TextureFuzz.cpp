// The texture as the start-up takes it: the package's texture extension selects the decoder, the
// picture's part that tiles show becomes the background's texture (its transparent pixels
// white) and is tiled over a screen. A texture that fails is no failure of the show: the gradient stays, which must
// then paint. The first byte picks the extension field, the rest is the texture.
#include <algorithm>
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
  // A small screen and small pictures: every input is drawn twice, and the checks hold at any
  // size, so the fuzzer's time goes into more inputs rather than more pixels.
  static const bool Limited = [] {
    SetMetafileShownSize(160, 120);
    SetMaxPicturePixels(std::int64_t(1) << 18);
    return true;
  }();
  (void)Limited;
  TBackground Background;
  Background.GradientColorStart = TColor(0x1FFFFFFF);  // clNone
  Background.GradientColorStop = TColor(0x8000000F);
  // The tile the saver keeps of it (its top-left, as far as the largest monitor shows it) is
  // the same as that part of the whole picture drawn over white, whenever the whole draws.
  constexpr int AreaW = 96, AreaH = 64;
  std::optional<TBitmap> Whole;
  try {
    std::unique_ptr<TGraphic> G = TPicture::CreateGraphic(TPicture::ExtensionOf(TextureStem + Input->Ext));
    G->LoadFromStream(Input->Picture);
    Whole = RenderGraphic(*G, PixelRGB(255, 255, 255));
  } catch (const Exception&) {
  }
  try {
    const TPictureFile Texture =
        LoadPictureFile(TPictureBytes::Borrow(Input->Picture), TPicture::ExtensionOf(TextureStem + Input->Ext));
    Background.SetTexture(TextureTile(Texture, AreaW, AreaH));
    Background.ShowTexture = true;
  } catch (const Exception&) {
    if (Whole && !Whole->Empty()) __builtin_trap();
  }
  if (Whole && !Whole->Empty()) {
    const TBitmap& Tile = Background.Texture;
    if (Tile.Width() != std::min(Whole->Width(), AreaW) || Tile.Height() != std::min(Whole->Height(), AreaH))
      __builtin_trap();
    for (int Y = 0; Y < Tile.Height(); ++Y)
      for (int X = 0; X < Tile.Width(); ++X)
        if (Tile.Pixel(X, Y) != Whole->Pixel(X, Y)) __builtin_trap();
  }
  TBitmap Frame(320, 240);
  Background.Paint(Frame);
  return 0;
}
