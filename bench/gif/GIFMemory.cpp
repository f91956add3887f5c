// The peak memory a big GIF costs on its way to a 1920x1080 view, the way the slideshow takes it
// now beside the way it took it before (loaded whole: frame 0 decoded to 32-bit pixels, an
// animation composed at the size of its logical screen), each case in a process of its own so
// that one's peak is not another's. Prints the peak over the process's start and the ratio. By its
// rows, an interlaced frame holds its indices (one byte a pixel) where one in order holds none.
#include <gif_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GifSamples.h"
#include "gif/GIFAnimator.h"
#include "gif/GIFImage.h"
#include "graphics/Compositor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

int WriteToVector(GifFileType* F, const GifByteType* Data, int Size) {
  auto* Out = static_cast<Bytes*>(F->UserData);
  Out->insert(Out->end(), Data, Data + Size);
  return Size;
}

// A 4000x3000 photo-like frame and, when Moving, three 1000x800 frames over it that move
// about (each disposal in turn), a tenth of a second each, looping.
Bytes MakeGif(bool Moving, bool Interlaced = false) {
  const gifbench::TSample S{gifbench::kPhoto, 4000, 3000, "Photo4000x3000"};
  Bytes Out;
  int Error = 0;
  GifFileType* F = EGifOpen(&Out, WriteToVector, &Error);
  EGifSetGifVersion(F, true);
  ColorMapObject* Map = GifMakeMapObject(256, nullptr);
  for (int I = 0; I < 256; ++I)
    gifbench::SampleColor(I, Map->Colors[I].Red, Map->Colors[I].Green, Map->Colors[I].Blue);
  EGifPutScreenDesc(F, S.Width, S.Height, 8, 0, Map);
  if (Moving) {
    const GifByteType Loop[] = {1, 0, 0};
    EGifPutExtensionLeader(F, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(F, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(F, 3, Loop);
    EGifPutExtensionTrailer(F);
  }
  std::vector<GifByteType> Row(std::size_t(S.Width));
  std::uint32_t Seed = 12345;
  const auto Control = [&](int Disposal) {
    GraphicsControlBlock G{};
    G.DisposalMode = Disposal;
    G.DelayTime = 10;
    G.TransparentColor = 7;
    GifByteType Ext[4];
    EGifGCBToExtension(&G, Ext);
    EGifPutExtension(F, GRAPHICS_EXT_FUNC_CODE, 4, Ext);
  };
  if (Moving) Control(DISPOSAL_UNSPECIFIED);
  EGifPutImageDesc(F, 0, 0, S.Width, S.Height, Interlaced, nullptr);
  // Row by row, without the picture in memory (which would lie in the heap for the cases after):
  // interlaced, each row from a seed of its own.
  const int First[] = {0, 4, 2, 1}, Step[] = {8, 8, 4, 2};
  for (int Pass = 0; Pass < (Interlaced ? 4 : 1); ++Pass)
    for (int Y = Interlaced ? First[Pass] : 0; Y < S.Height; Y += Interlaced ? Step[Pass] : 1) {
      if (Interlaced) Seed = 12345u + std::uint32_t(Y);
      gifbench::SampleRow(S, Y, Seed, Row.data());
      EGifPutLine(F, Row.data(), S.Width);
    }
  for (int K = 0; Moving && K < 3; ++K) {
    Control(K + 1);
    EGifPutImageDesc(F, 500 + 1000 * K, 400 + 700 * K, 1000, 800, false, nullptr);
    for (int Y = 0; Y < 800; ++Y) {
      gifbench::SampleRow(S, Y + 100 * K, Seed, Row.data());
      EGifPutLine(F, Row.data(), 1000);
    }
  }
  EGifCloseFile(F, &Error);
  GifFreeMapObject(Map);
  return Out;
}

long StatusKiB(const char* Field) {
  std::ifstream In("/proc/self/status");
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind(Field, 0) == 0) return std::stol(Line.substr(std::strlen(Field)));
  return -1;
}

// The peak resident memory Work adds, in MiB, run in a child process.
double PeakMiB(const std::function<void()>& Work) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return -1;
  const pid_t Child = fork();
  if (Child == 0) {
    const long Base = StatusKiB("VmRSS:");
    Work();
    const double MiB = double(StatusKiB("VmHWM:") - Base) / 1024;
    (void)!write(Pipe[1], &MiB, sizeof MiB);
    _exit(0);
  }
  double MiB = -1;
  (void)!read(Pipe[0], &MiB, sizeof MiB);
  waitpid(Child, nullptr, 0);
  close(Pipe[0]);
  close(Pipe[1]);
  return MiB;
}

constexpr int ViewW = 1920, ViewH = 1080;

// Before: the GIF loaded whole, frame 0 decoded at once, drawn over the display bitmap.
void StillBefore(const Bytes& File, TSizeMode Mode) {
  auto G = std::make_shared<TGIFImage>();
  G->LoadFromBytes(std::make_shared<const Bytes>(File));
  const TPreparedView V = PrepareView(nullptr, PictureFileOf(G), ViewW, ViewH, Mode);
  if (V.View.Image.Empty()) std::puts("nothing shown");
}

void StillNow(const Bytes& File, TSizeMode Mode) {
  TGIFPicture P = LoadGIFPicture(TPictureBytes(std::make_shared<const Bytes>(File)));
  const TPreparedView V = PrepareView(nullptr, P.Still, ViewW, ViewH, Mode);
  if (V.View.Image.Empty()) std::puts("nothing shown");
}

// One play of the animation in a view; Whole composes at the logical screen's size, as before.
void Moving(const Bytes& File, TSizeMode Mode, bool Whole) {
  std::unique_ptr<TGIFAnimator> A;
  if (Whole) {
    auto G = std::make_unique<TGIFImage>();
    G->LoadFromBytes(std::make_shared<const Bytes>(File));
    A = std::make_unique<TGIFAnimator>(std::move(G));
  } else {
    A = LoadGIFPicture(TPictureBytes(std::make_shared<const Bytes>(File))).Animation;
  }
  TPictureView View;
  View.SetViewSize(ViewW, ViewH);
  View.SetSizeMode(Mode);
  if (Whole) {
    auto Canvas = std::make_shared<TBitmap>(TPictureView::AnimationCanvas(nullptr, A->Width(), A->Height()));
    A->Start(*Canvas);
    View.PresentAnimation(std::move(A), TPreparedView{TDisplayBitmap::OfCanvas(Canvas), TViewImage()});
  } else {
    View.ShowAnimation(std::move(A));
  }
  for (int Ms = 0; Ms <= 400; Ms += 100) {
    View.Animate(Ms);
    if (View.ViewImage().Image.Empty()) std::puts("nothing shown");
  }
}

}  // namespace

int main() {
  RegisterGIFImage();
  const Bytes Still = MakeGif(false), Interlaced = MakeGif(false, true), Anim = MakeGif(true);
  std::printf("files: still %.1f MiB, animated %.1f MiB\n", Still.size() / 1048576.0, Anim.size() / 1048576.0);
  std::printf("peak memory over the start, 4000x3000 GIF to a %dx%d view (32-bit view: %.1f MiB)\n", ViewW,
              ViewH, ViewW * ViewH * 4.0 / (1 << 20));
  for (TSizeMode Mode : {smCentre, smFit}) {
    const char* Name = Mode == smCentre ? "centre" : "fit";
    const double B = PeakMiB([&] { StillBefore(Still, Mode); });
    const double N = PeakMiB([&] { StillNow(Still, Mode); });
    std::printf("still    %-6s loaded whole %6.1f MiB  by its rows %6.1f MiB  ratio %.2f\n", Name, B, N, N / B);
    const double IB = PeakMiB([&] { StillBefore(Interlaced, Mode); });
    const double IN = PeakMiB([&] { StillNow(Interlaced, Mode); });
    std::printf("interlaced %-4s loaded whole %6.1f MiB  by its rows %6.1f MiB  ratio %.2f\n", Name, IB, IN, IN / IB);
    const double AB = PeakMiB([&] { Moving(Anim, Mode, true); });
    const double AN = PeakMiB([&] { Moving(Anim, Mode, false); });
    std::printf("animated %-6s whole screen %6.1f MiB  at view size %6.1f MiB  ratio %.2f\n", Name, AB, AN, AN / AB);
  }
  return 0;
}
