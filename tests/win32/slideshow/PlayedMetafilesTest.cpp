// A metafile in the show is played by GDI once, however often it comes round and on however
// many monitors, and shows the same pixels each time.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/Metafile.h"
#include "slideshow/pictureworker.h"
#include "tests/support/SyntheticBmp.h"

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;

// 300 x 200: shapes over part of it, the rest left unpainted.
TBytes Shapes() {
  HDC Ref = GetDC(nullptr);
  const RECT Frame{0, 0, MulDiv(300, 2540, 96), MulDiv(200, 2540, 96)};
  HDC Dc = CreateEnhMetaFileA(Ref, nullptr, &Frame, nullptr);
  ReleaseDC(nullptr, Ref);
  HBRUSH Brush = CreateSolidBrush(RGB(200, 40, 10));
  SelectObject(Dc, Brush);
  Ellipse(Dc, 10, 10, 290, 190);
  SelectObject(Dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(Brush);
  Rectangle(Dc, 100, 50, 200, 150);
  HENHMETAFILE Emf = CloseEnhMetaFile(Dc);
  TBytes Data(GetEnhMetaFileBits(Emf, 0, nullptr));
  GetEnhMetaFileBits(Emf, UINT(Data.size()), Data.data());
  DeleteEnhMetaFile(Emf);
  return Data;
}

class PlayedMetafiles : public testing::Test {
 protected:
  void SetUp() override {
    RegisterGraphicFormats();
    Dir = fs::temp_directory_path() / ("played-metafiles-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(Dir);
    SetMetafileShownSize(160, 120);
  }
  void TearDown() override {
    SetMetafileShownSize(0, 0);
    fs::remove_all(Dir);
  }

  // Code bytes, the pieces, room for the trailer.
  std::string Package(const std::vector<std::pair<TBytes, const char*>>& Pieces) {
    const std::string Name = (Dir / "saver.scr").string();
    std::ofstream Out(Name, std::ios::binary);
    const TBytes Code(100, 0x90);
    Out.write(reinterpret_cast<const char*>(Code.data()), std::streamsize(Code.size()));
    std::int64_t At = std::int64_t(Code.size());
    for (const auto& [Bytes, Ext] : Pieces) {
      TImageEntry E;
      E.Offset = std::int32_t(At);
      E.Size = std::int32_t(Bytes.size());
      SetFieldText(E.Ext, Ext);
      Table.push_back(E);
      Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
      At += std::int64_t(Bytes.size());
    }
    const std::vector<char> Trailer(TrailerSize);
    Out.write(Trailer.data(), std::streamsize(Trailer.size()));
    return Name;
  }

  fs::path Dir;
  std::vector<TImageEntry> Table;
};

bool SamePixels(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X)
      if (A.Pixel(X, Y) != B.Pixel(X, Y)) return false;
  return true;
}

}  // namespace

TEST_F(PlayedMetafiles, AMetafileThatComesRoundAgainIsNotPlayedAgain) {
  const std::string File = Package({{Shapes(), ".emf"}, {SolidBmp(40, 30, 0x40, 0x40, 0x40), ".bmp"}});
  TPictureWorker Worker(File, Table);
  const std::uint64_t Before = MetafilePlaybacks();
  // Three rounds over two monitors of different sizes, each showing over nothing before it.
  TBitmap First[2];
  int Index = 0;
  for (int Showing = 0; Showing < 6; ++Showing) {
    Worker.Request(TViewRequest{Index, 160, 120, smFit, nullptr, true});
    Worker.Request(TViewRequest{Index, 80, 60, smCentre, nullptr, false});
    TViewResult Views[2] = {Worker.Wait(), Worker.Wait()};
    for (int View = 0; View < 2; ++View) {
      ASSERT_TRUE(Views[View].Shown);
      ASSERT_EQ(Views[View].Index, Index);
      if (Index != 0) continue;
      const TBitmap& Image = Views[View].Prepared.View.Image;
      if (Showing == 0) {
        First[View] = Image;
        // Fitted to the shown size: the whole of it in the first view, whose corners the
        // metafile leaves unpainted (fitted, the background shows there).
        EXPECT_EQ(Views[View].Prepared.Display->Width(), 160);
        if (View == 0) {
          EXPECT_TRUE(Views[View].Prepared.View.OverBackground);
          EXPECT_EQ(Image.Pixel(0, 0), kUnpainted);
          EXPECT_EQ(Image.Pixel(20, 53), PixelRGB(200, 40, 10));
        }
      } else {
        EXPECT_TRUE(SamePixels(Image, First[View])) << "showing " << Showing << ", view " << View;
      }
    }
    Index = Views[0].Next;
  }
  EXPECT_EQ(MetafilePlaybacks() - Before, 1u);
}
