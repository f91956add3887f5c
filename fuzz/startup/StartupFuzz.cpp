// The saver's start-up and rotation over any program file, in the program's own order: the
// trailer, the table, the texture (which may fail and leave the gradient), the sound (to a
// stand-in player), then ticks of the rotation, each extracting a picture to its temporary file,
// loading it by its extension and showing it; finally the close, which
// removes the sound file. Nothing may be left in the temporary directory, no tick may try more
// pictures than its budget, and no picture that failed is tried again. The screen and the
// pictures are held small, so that a run takes milliseconds and the fuzzer explores the package
// rather than filling pixels: a header that claims a big picture fails as one beyond the real
// limit does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "fuzz/common/Scratch.h"
#include "gif/GIFImage.h"
#include "graphics/Compositor.h"
#include "graphics/Graphics.h"
#include "graphics/Metafile.h"
#include "package/PackageReader.h"
#include "slideshow/rotation.h"
#include "slideshow/settings.h"
#include "slideshow/sound.h"

namespace {

class TStandInPlayer : public IMediaPlayer {
 public:
  void SetFileName(const std::string& FileName) override { FFileName = FileName; }
  const std::string& FileName() const override { return FFileName; }
  void Open() override {}
  void SetNotify(bool) override {}
  void Play() override {}
  void Close() override {}
  TMPNotifyValues NotifyValue() const override { return nvSuccessful; }
  void SetOnNotify(TNotifyEvent) override {}

 private:
  std::string FFileName;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::string Program = [] {
    RegisterGraphicFormats();
    RegisterGIFImage();
    SetMetafileShownSize(160, 120);
    SetMaxPicturePixels(std::int64_t(1) << 18);
    std::filesystem::create_directories(Scratch().Dir() / "tmp");
    ::setenv("TMPDIR", (Scratch().Dir() / "tmp").c_str(), 1);
    return (Scratch().Dir() / "saver.scr").string();
  }();
  if (std::FILE* F = std::fopen(Program.c_str(), "wb")) {
    std::fwrite(Data, 1, Size, F);
    std::fclose(F);
  }

  TStandInPlayer Player;
  TPackageHeader Header;
  try {
    const TPackageReader Reader(Program);
    if (!Reader.ReadTrailer(Header)) return 0;
    (void)PictureInterval(Header.Seconds);
    const std::vector<TImageEntry> Table = Reader.ReadTable(Header);

    TBackground Background;
    Background.GradientColorStart = Header.ColorStart;
    Background.GradientColorStop = Header.ColorStop;
    if (Header.TextureSize != 0) {
      try {
        // As the saver loads it: from the package, cut to the area it is tiled over.
        const TPieceRange Range = TextureRange(Header, Reader.FileSize());
        if (!IsPlainExtension(FieldText(Header.TextureExt)) || !RangeInPackage(Range, Reader.FileSize()))
          throw EReadError();
        const TPictureFile Texture = LoadPictureFile(TPictureBytes(Program, Range.Offset, Range.Size),
                                                     TPicture::ExtensionOf(FieldText(Header.TextureExt)));
        Background.SetTexture(TextureTile(Texture, 160, 120));
        Background.ShowTexture = true;
      } catch (const std::exception&) {
      }
    }
    StartSound(Header, Reader, Player);

    TPictureView View;
    View.SetViewSize(160, 120);
    View.SetStretch(Header.Stretch != 0);
    TPictureRotation Rotation(int(Table.size()));
    std::set<int> Failed;
    const TRotationBudget Budget;
    for (int Tick = 0; Tick < 4; ++Tick) {
      int Tries = 0;
      Rotation.Tick(
          [&](int Index) {
            if (++Tries > Budget.MaxTries || Failed.count(Index)) __builtin_trap();
            try {
              const TImageEntry& Entry = Table.at(std::size_t(Index));
              const TTempFile File(Reader.ExtractPiece(PictureRange(Entry), PictureStem, FieldText(Entry.Ext)));
              TPicture Loaded;
              Loaded.LoadFromFile(File.FileName());
              View.ShowPicture(*Loaded.Graphic());
            } catch (...) {
              Failed.insert(Index);
              throw;
            }
          },
          Budget);
    }
    TBitmap Frame;
    ComposeFrame(Frame, Background, View);
  } catch (const std::exception&) {
  }
  // The close: the player lets go of the sound file, which then goes.
  StopSound(Player);
  try {
    DeleteTempFile(SoundFileName(Header));
  } catch (const std::exception&) {
  }
  if (!std::filesystem::is_empty(Scratch().Dir() / "tmp")) __builtin_trap();
  return 0;
}
