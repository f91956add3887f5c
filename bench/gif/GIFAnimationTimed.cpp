// A frame of an animation on a 1920x1080 view, composed the way the slideshow does now (the
// starting canvas let go while what a "previous" frame covers is held, made again from what
// the animation started over when it is next needed) beside keeping both, for the cases users
// meet: a full-screen background disposal every frame, full-screen "previous" frames after the
// first or before a new play, small frames moving; a 1920x1080 GIF and a 4000x3000 one centred
// and fitted; over pixels held, and over a big still GIF held as its bytes (which is what making
// the canvas again costs most over). Timed without the benchmark library, so that it also runs
// as the 32-bit Windows program under Wine; the two ways take turns, frame by frame.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../Timed.h"
#include "GifFixtures.h"
#include "gif/GIFAnimator.h"
#include "graphics/Compositor.h"

namespace {

using fixture::Bytes;
constexpr int ViewW = 1920, ViewH = 1080;

// Blocks of a colour each, some of them the transparent index 3.
Bytes Blocks(int W, int H, int Block, unsigned Seed) {
  const int BW = W / Block + 1;
  const Bytes Colours = fixture::Pattern(std::size_t(BW * (H / Block + 1)), 16, Seed);
  Bytes Out(std::size_t(W) * std::size_t(H));
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      Out[std::size_t(Y) * std::size_t(W) + std::size_t(X)] = Colours[std::size_t((Y / Block) * BW + X / Block)];
  return Out;
}

struct TFrame {
  int W, H, L, T;
  int Transparent, Disposal;
  unsigned Seed;
};

// Each distinct picture is LZW-encoded once.
Bytes MakeGif(int W, int H, const std::vector<TFrame>& Frames) {
  static std::map<std::string, Bytes> Sections;
  fixture::Gif File(W, H, 4);
  File.Loop(0);
  for (const TFrame& F : Frames) {
    File.Control(F.Transparent, 10, F.Disposal);
    const std::string Key = std::to_string(F.W) + "x" + std::to_string(F.H) + "/" + std::to_string(F.Seed);
    auto It = Sections.find(Key);
    if (It == Sections.end())
      It = Sections.emplace(Key, fixture::ImageSection(4, fixture::LzwEncode(Blocks(F.W, F.H, 16, F.Seed), 4))).first;
    File.Descriptor(F.L, F.T, F.W, F.H).Raw(It->second);
  }
  return File.Trailer().Take();
}

std::unique_ptr<TGIFAnimator> Load(const Bytes& File) {
  auto G = std::make_unique<TGIFImage>();
  G->LoadFromStream(File);
  return std::make_unique<TGIFAnimator>(std::move(G));
}

struct TCase {
  const char* Name;
  std::vector<TFrame> Frames;  // at 1920x1080; scaled to the bigger screen
};

std::vector<TCase> Cases(int W, int H) {
  const auto Full = [&](int Transparent, int Disposal, unsigned Seed) { return TFrame{W, H, 0, 0, Transparent, Disposal, Seed}; };
  std::vector<TFrame> Moving = {Full(-1, 1, 1)};
  const int FW = W / 10, FH = H / 7;
  for (int K = 0; K < 8; ++K)
    Moving.push_back(TFrame{FW, FH, (K * W) / 9, (K * H) / 9, 3, K % 2 ? 2 : 3, 10});
  return {
      {"background disposal every frame", {Full(3, 2, 2), Full(3, 2, 3), Full(3, 2, 4), Full(3, 2, 5)}},
      {"previous over the first, then background", {Full(-1, 1, 1), Full(3, 3, 2), Full(3, 2, 3), Full(3, 1, 4)}},
      {"previous before a new play", {Full(3, 1, 2), Full(3, 1, 3), Full(3, 3, 4)}},
      {"small frames moving", Moving},
  };
}

struct TWay {
  std::unique_ptr<TGIFAnimator> A;
  TBitmap Canvas;
  std::vector<double> Ms;
};

void Report(const std::string& Name, std::vector<double> Lean, std::vector<double> Keeping) {
  const double L = Median(Lean), K = Median(Keeping);
  std::printf("%-60s per frame %7.2f ms (max %7.2f) keeping both %7.2f ms (max %7.2f)  ratio %.3f\n",
              Name.c_str(), L, *std::max_element(Lean.begin(), Lean.end()), K,
              *std::max_element(Keeping.begin(), Keeping.end()), K > 0 ? L / K : 0);
}

}  // namespace

int main() {
  for (const auto& [W, H] : {std::pair{1920, 1080}, std::pair{4000, 3000}}) {
    // What the animation starts over: the picture before it, held as pixels or as its bytes.
    TBitmap Ramp(W, H);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) Ramp.Pixel(X, Y) = PixelRGB(std::uint8_t(X), std::uint8_t(Y), 90);
    const TDisplayBitmap::TPtr Pixels = TDisplayBitmap::OfPixels(std::move(Ramp));
    const Bytes Still = fixture::Gif(W, H, 4).Image(W, H, Blocks(W, H, 8, 77)).Trailer().Take();
    const TGIFPicture StillPicture = LoadGIFPicture(TPictureBytes(std::make_shared<const Bytes>(Still)));
    const TDisplayBitmap::TPtr AsBytes = TDisplayBitmap::Draw(nullptr, StillPicture.Still);
    const std::vector<TCase> All = Cases(W, H);
    for (TSizeMode Mode : W > ViewW ? std::vector{smCentre, smFit} : std::vector{smCentre}) {
      const TCanvasPlace Place = TPictureView::AnimationPlace(W, H, ViewW, ViewH, Mode);
      for (const auto& [UnderName, Under] : {std::pair{"pixels", Pixels}, std::pair{"a GIF's bytes", AsBytes}}) {
        const std::string Where = std::to_string(W) + "x" + std::to_string(H) + " " + SizeModeName(Mode) +
                                  " over " + UnderName;
        const auto Origin = TPictureView::AnimationOrigin(Under, W, H, Place);
        const TRect Window = Bounds(0, 0, Place.Window.Width(), Place.Window.Height());
        std::vector<double> Again;
        for (int R = 0; R < 5; ++R) Again.push_back(Milliseconds([&] { Origin->Region(Window); }));
        std::printf("%-60s the starting canvas made again: %7.2f ms\n", Where.c_str(), Median(Again));
        for (const TCase& C : All) {
          const Bytes File = MakeGif(W, H, C.Frames);
          TWay Lean{Load(File), Origin->Region(Window), {}}, Keeping{Load(File), Origin->Region(Window), {}};
          Lean.A->SetPlace(Place);
          Keeping.A->SetPlace(Place);
          Lean.A->Start(Lean.Canvas, Origin);
          Keeping.A->Start(Keeping.Canvas);
          // Three plays; the two ways by turns.
          const int Steps = 3 * int(C.Frames.size());
          for (int K = 1; K <= Steps; ++K)
            for (TWay* Way : {&Lean, &Keeping})
              Way->Ms.push_back(Milliseconds([&] { Way->A->AdvanceTo(Way->Canvas, 100 * K); }));
          if (Lean.A->Stopped() || Keeping.A->Stopped()) std::printf("stopped: %s\n", C.Name);
          Report("  " + std::string(C.Name), Lean.Ms, Keeping.Ms);
        }
      }
    }
  }
  return 0;
}
