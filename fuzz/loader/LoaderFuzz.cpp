// The picture loader as the saver uses it: the package's extension field picks the decoder by
// the temporary file name's extension (any case, any junk), and whatever decodes is shown in
// the picture view at a real screen size, centred and stretched, and composed into a frame.
// The first byte picks the extension field, the rest is the picture.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/common/PictureInput.h"
#include "graphics/Compositor.h"
#include "graphics/Graphics.h"
#include "package/PackageReader.h"
#include "rtl/SysUtils.h"

namespace {

const char* const ExtFields[] = {".bmp", ".ico", ".wmf", ".emf", ".jpg", ".jpeg", ".gif", ".BMP", ".JpG",
                                 ".GIF", ".png", ".", "bmp", "", ".b.gif", "\\..\\x", ".gif ", ".jpe"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::optional<TPictureInput> Input = ReadPictureInput(Data, Size, ExtFields);
  if (!Input) return 0;
  const std::string& Ext = Input->Ext;
  try {
    // The saver's order: a name of the fixed stem first, then the decoder that name selects.
    if (!IsPlainExtension(Ext)) return 0;
    std::unique_ptr<TGraphic> G = TPicture::CreateGraphic(TPicture::ExtensionOf(PictureStem + Ext));
    G->LoadFromStream(Input->Picture);
    TPictureView View;
    View.SetViewSize(1024, 768);
    View.SetStretch((Data[0] & 0x80) != 0);
    View.ShowPicture(*G);
    View.ShowPicture(*G);  // over itself: the transparent pixels keep what was there
    TBackground Background;
    TBitmap Frame;
    ComposeFrame(Frame, Background, View);
  } catch (const Exception&) {
  }
  return 0;
}
