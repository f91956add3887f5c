// The picture one ahead: read from the package's pieces, passed over when it fails, the same
// view as the view makes itself, and a stop that does not wait for the decode.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../gif/GifFixtures.h"
#include "gif/GIFImage.h"
#include "graphics/Compositor.h"
#include "graphics/JPEGImage.h"
#include "graphics/PictureSource.h"
#include "slideshow/pictureworker.h"
#include "slideshow/textureload.h"
#include "tests/support/SyntheticBmp.h"

namespace {

namespace fs = std::filesystem;

class PictureWorker : public testing::Test {
 protected:
  void SetUp() override {
    RegisterGraphicFormats();
    Dir = fs::temp_directory_path() / ("pictureworker-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + std::to_string(std::rand()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // A program file: some code bytes, then the pieces (their places in Table) and room for a trailer.
  std::string Package(const std::vector<std::pair<std::vector<std::uint8_t>, const char*>>& Pieces) {
    const std::string Name = (Dir / "saver.scr").string();
    std::ofstream Out(Name, std::ios::binary);
    std::vector<std::uint8_t> Code(100, 0x90);
    Out.write(reinterpret_cast<const char*>(Code.data()), std::streamsize(Code.size()));
    std::int64_t At = std::int64_t(Code.size());
    Table.clear();
    for (const auto& [Bytes, Ext] : Pieces) {
      TImageEntry E;
      E.Offset = std::int32_t(At);
      E.Size = std::int32_t(Bytes.size());
      SetFieldText(E.Ext, Ext);
      Table.push_back(E);
      Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
      At += std::int64_t(Bytes.size());
    }
    // The table and the trailer are not read here; their room is.
    const std::vector<char> Trailer(TrailerSize);
    Out.write(Trailer.data(), std::streamsize(Trailer.size()));
    return Name;
  }

  fs::path Dir;
  std::vector<TImageEntry> Table;
};

TEST_F(PictureWorker, PassesOverFailuresAndShowsWhatTheViewWouldShow) {
  const std::string File = Package({{SolidBmp(40, 30, 0, 0, 255), ".bmp"},
                                    {{1, 2, 3}, ".bmp"},
                                    {SolidBmp(20, 10, 255, 0, 0), ".xyz"},
                                    {SolidBmp(8, 6, 0, 255, 0), ".BMP"}});
  TPictureWorker Worker(File, Table);
  TViewRequest Request;
  Request.ViewW = 30;
  Request.ViewH = 20;
  Worker.Request(Request);
  TViewResult R = Worker.Wait();
  ASSERT_TRUE(R.Shown);
  EXPECT_EQ(R.Index, 0);
  EXPECT_EQ(R.Next, 1);
  // Centred and cut off evenly: the view holds only what shows.
  EXPECT_EQ(R.Prepared.View.At, (TRect{0, 0, 30, 20}));
  EXPECT_EQ(R.Prepared.View.Image.Width(), 30);
  EXPECT_EQ(R.Prepared.View.Image.Pixel(0, 0), 0xFF0000FFu);

  Request.Index = R.Next;
  Request.Before = R.Prepared.Display;
  Request.Mode = smStretch;
  Worker.Request(Request);
  R = Worker.Wait();
  ASSERT_TRUE(R.Shown);
  EXPECT_EQ(R.Index, 3);  // the damaged one and the unknown kind passed over
  EXPECT_EQ(R.Next, 0);
  EXPECT_EQ(R.Prepared.View.Image.Width(), 30);
  EXPECT_EQ(R.Prepared.View.Image.Pixel(29, 19), 0xFF00FF00u);
}

TEST_F(PictureWorker, NothingThatLoadsLeavesTheDisplayAsItWas) {
  const std::string File = Package({{{1, 2, 3}, ".bmp"}, {{4}, ".jpg"}});
  TPictureWorker Worker(File, Table);
  // Both are tried once; later requests find nothing left to try.
  for (int Round = 0; Round < 2; ++Round) {
    Worker.Request(TViewRequest{1, 10, 10, smCentre, nullptr});
    const TViewResult R = Worker.Wait();
    EXPECT_FALSE(R.Shown);
    EXPECT_EQ(R.Prepared.Display, nullptr);
  }
}

TEST_F(PictureWorker, AGifThatMovesComesStartedOverTheDisplayBefore) {
  RegisterGIFImage();
  // A 4 x 2 screen; frame 0 covers its left half, frame 1 (100 ms later) its right half.
  fixture::Gif Anim(4, 2, 2);
  Anim.Image(2, 2, {1, 1, 1, 1}).Control(-1, 10).Image(2, 2, {2, 2, 2, 2}, 0, false, 2, 0);
  const fixture::Bytes Moving = Anim.Trailer().Take();
  const fixture::Bytes Still = fixture::Gif(3, 1, 2).Image(3, 1, {1, 2, 3}).Trailer().Take();
  const std::string File = Package({{SolidBmp(8, 8, 0, 0, 255), ".bmp"}, {Moving, ".gif"}, {Still, ".gif"}});
  TPictureWorker Worker(File, Table);
  Worker.Request(TViewRequest{0, 8, 8, smCentre, nullptr});
  const TViewResult Blue = Worker.Wait();
  Worker.Request(TViewRequest{1, 8, 8, smCentre, Blue.Prepared.Display});
  TViewResult R = Worker.Wait();
  ASSERT_TRUE(R.Shown);
  ASSERT_TRUE(R.Animation);
  EXPECT_EQ(R.Prepared.Display->Width(), 4);
  // The display bitmap is the canvas the animation started over: no copy of it.
  ASSERT_TRUE(TDisplayBitmap::CanvasOf(R.Prepared.Display));
  EXPECT_EQ(TDisplayBitmap::CanvasOf(R.Prepared.Display)->Width(), 4);
  const TBitmap Shown = R.Prepared.Display->Region(TRect{0, 0, 4, 2});
  const fixture::Bytes& P = Anim.GlobalPalette;
  EXPECT_EQ(Shown.Pixel(0, 0), PixelRGB(P[3], P[4], P[5]));
  EXPECT_EQ(Shown.Pixel(3, 1), 0xFF0000FFu);  // the picture before, where frame 0 leaves it
  EXPECT_EQ(R.Animation->NextDueMs(), 100);
  TBitmap Canvas = Shown;
  EXPECT_TRUE(R.Animation->AdvanceTo(Canvas, 100));
  EXPECT_EQ(Canvas.Pixel(3, 1), PixelRGB(P[6], P[7], P[8]));
  EXPECT_TRUE(R.MoreAnimations.empty());

  // Three views of one size show it: each gets an animation of its own over the same display
  // bitmap, every one in the state of the first, none decoded anew.
  std::vector<TViewRequest> Three(3, TViewRequest{1, 8, 8, smCentre, Blue.Prepared.Display});
  ShareRequests(Three);
  ASSERT_EQ(Three.size(), 1u);
  Worker.Request(Three[0]);
  TViewResult Shared = Worker.Wait();
  ASSERT_TRUE(Shared.Animation);
  ASSERT_EQ(Shared.MoreAnimations.size(), 2u);
  for (const auto& Other : Shared.MoreAnimations) {
    TBitmap OtherCanvas = Shown;
    EXPECT_EQ(Other->NextDueMs(), 100);
    EXPECT_TRUE(Other->AdvanceTo(OtherCanvas, 100));
    EXPECT_EQ(OtherCanvas.Pixel(3, 1), PixelRGB(P[6], P[7], P[8]));
    EXPECT_EQ(OtherCanvas.Pixel(0, 0), Canvas.Pixel(0, 0));
  }

  Worker.Request(TViewRequest{2, 8, 8, smCentre, R.Prepared.Display});
  R = Worker.Wait();
  ASSERT_TRUE(R.Shown);
  EXPECT_FALSE(R.Animation);
  EXPECT_EQ(R.Prepared.Display->Width(), 3);
}

// A picture whose rows never come unless the decode is stopped: the worker's stop must reach
// the decode that runs, or Stop would wait for it (the bound only turns a fault into a failure
// rather than a hang). Its rows, once they come, are white.
class TStallingSource : public TPictureSource {
 public:
  enum class TEnd { Running, Cancelled, GaveUp };
  static inline std::mutex Lock;
  static inline std::condition_variable Changed;
  static inline bool Started = false;
  static inline TEnd End = TEnd::Running;

  TStallingSource() : TPictureSource(64, 64) {}
  static TPictureSourcePtr Make(TPictureBytes) { return std::make_shared<TStallingSource>(); }
  TOpacity Opacity() const override { return TOpacity::Opaque; }
  TRowOrder Order() const override { return TRowOrder::TopDown; }
  unsigned Options() const override { return kRowsCancel; }
  bool DamageFailsLoad() const override { return false; }
  void Rows(TRowSink& Sink, const TRowRequest& Request) const override {
    std::unique_lock<std::mutex> Guard(Lock);
    Started = true;
    Changed.notify_all();
    const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(Request.Cancel && Request.Cancel->load()) && std::chrono::steady_clock::now() < GiveUp)
      Changed.wait_for(Guard, std::chrono::milliseconds(1));
    if (Request.Cancel && Request.Cancel->load()) {
      End = TEnd::Cancelled;
      throw EPictureCancelled();
    }
    End = TEnd::GaveUp;
    const std::vector<TPixel> White(64, PixelRGB(255, 255, 255));
    for (int Y = std::max(0, Sink.Top()); Y < std::min(64, Sink.Bottom()); ++Y) Sink.Row(Y, White.data());
  }
};

TEST_F(PictureWorker, StopsPromptlyDuringADecode) {
  TPicture::RegisterFileFormat("zzz", [] { return TPicture::CreateGraphic("bmp"); });
  RegisterPictureSource("zzz", &TStallingSource::Make);
  TStallingSource::Started = false;
  TStallingSource::End = TStallingSource::TEnd::Running;
  const std::string File = Package({{std::vector<std::uint8_t>(16, 0), ".zzz"}});
  TPictureWorker Worker(File, Table);
  Worker.Request(TViewRequest{0, 64, 64, smCentre, nullptr});
  {
    std::unique_lock<std::mutex> Guard(TStallingSource::Lock);
    TStallingSource::Changed.wait(Guard, [] { return TStallingSource::Started; });
  }
  Worker.Stop();
  EXPECT_EQ(TStallingSource::End, TStallingSource::TEnd::Cancelled);
  EXPECT_FALSE(Worker.Take());
}

}  // namespace

TEST(ShareRequests, MonitorsOfOneSizeShowingOnePictureOverOneBitmapShareADecode) {
  const TDisplayBitmap::TPtr A = TDisplayBitmap::Resized(nullptr, 2, 2), B = TDisplayBitmap::Resized(nullptr, 2, 2);
  struct TCase {
    const char* Name;
    std::vector<TViewRequest> Requests;
    std::vector<int> Slots;
    std::size_t Distinct;
  };
  const std::vector<TCase> Cases = {
      {"one", {{0, 1920, 1080, smCentre, A}}, {0}, 1},
      {"same size, same picture, same bitmap", {{0, 1920, 1080, smCentre, A}, {0, 1920, 1080, smCentre, A}}, {0, 0}, 1},
      {"other picture", {{0, 1920, 1080, smCentre, A}, {1, 1920, 1080, smCentre, A}}, {0, 1}, 2},
      {"other size", {{0, 1920, 1080, smCentre, A}, {0, 1280, 1024, smCentre, A}}, {0, 1}, 2},
      {"other placement", {{0, 1920, 1080, smCentre, A}, {0, 1920, 1080, smStretch, A}}, {0, 1}, 2},
      {"other bitmap beneath", {{0, 1920, 1080, smCentre, A}, {0, 1920, 1080, smCentre, B}}, {0, 1}, 2},
      {"three monitors, two pictures: the outer ones share",
       {{0, 1920, 1080, smCentre, A}, {1, 1920, 1080, smCentre, B}, {0, 1920, 1080, smCentre, A}}, {0, 1, 0}, 2},
  };
  for (TCase C : Cases) {
    const std::vector<int> Slots = ShareRequests(C.Requests);
    EXPECT_EQ(Slots, C.Slots) << C.Name;
    EXPECT_EQ(C.Requests.size(), C.Distinct) << C.Name;
    // Each request counts the views it serves.
    for (std::size_t R = 0; R < C.Requests.size(); ++R)
      EXPECT_EQ(C.Requests[R].Views, std::count(Slots.begin(), Slots.end(), int(R))) << C.Name;
  }
}

TEST_F(PictureWorker, TheTextureIsDecodedAsFarAsItsAreaOnAThreadOfItsOwn) {
  const std::vector<std::uint8_t> Bmp =
      Bmp24(40, 30, [](int X, int Y, std::uint8_t* Bgr) { Bgr[0] = std::uint8_t(X), Bgr[1] = std::uint8_t(Y), Bgr[2] = 7; });
  const std::string File = Package({{Bmp, ".bmp"}, {{'n', 'o', 't'}, ".bmp"}});
  const struct {
    const char* Name;
    int Piece, MaxW, MaxH;
    TTextureLoad::TState State;
    int W, H;
    bool Cut;
  } Cases[] = {
      {"cut to its area", 0, 16, 10, TTextureLoad::TState::Ready, 16, 10, true},
      {"smaller than its area", 0, 100, 30, TTextureLoad::TState::Ready, 40, 30, false},
      {"no picture", 1, 16, 10, TTextureLoad::TState::Failed, 0, 0, false},
  };
  for (const auto& C : Cases) {
    const TImageEntry& E = Table[std::size_t(C.Piece)];
    TTextureLoad Load(File, E.Offset, E.Size, "bmp", C.MaxW, C.MaxH);
    ASSERT_EQ(Load.Wait(std::chrono::seconds(20)), C.State) << C.Name;
    const TBitmap Tile = Load.TakeTile();
    EXPECT_EQ(Tile.Width(), C.W) << C.Name;
    EXPECT_EQ(Tile.Height(), C.H) << C.Name;
    EXPECT_EQ(Load.Cut(), C.Cut) << C.Name;
    if (C.State == TTextureLoad::TState::Ready) {
      EXPECT_EQ(Tile.Pixel(C.W - 1, C.H - 1) & 0xFFFFFF, TPixel(7 << 16 | (C.H - 1) << 8 | (C.W - 1))) << C.Name;
    }
  }
  // Let go while it decodes: nothing waits for it, and the thread ends on its own.
  { TTextureLoad Gone(File, Table[0].Offset, Table[0].Size, "bmp", 40, 30); }
}
