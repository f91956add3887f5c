// Two speed targets, each measured side by side with its baseline in the same run:
// - decoding a 6000x4000 JPEG photo and stretching it to 1920x1080, against libjpeg's bare
//   full-size decode of the same file (target: at most 1.3x);
// - composing a 3840x2160 frame (gradient plus a centred picture), against a plain copy of a
//   frame of that size (target: at most 4x).
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "GraphicsBaselines.h"
#include "SideBySide.h"
#include "graphics/Compositor.h"
#include "graphics/JPEGImage.h"
#include "tests/support/SyntheticJpeg.h"

namespace {

const std::vector<std::uint8_t>& Photo() {
  static const auto Data = PhotoJpeg(6000, 4000);
  return Data;
}

// The baseline: libjpeg's own full-size decode to RGB rows, nothing more.
void JpegBareFullDecode(benchmark::State& State) {
  const auto& Data = Photo();
  for (auto _ : State) BareJpegDecode(Data, JCS_RGB);
}
BENCHMARK(JpegBareFullDecode)->Unit(benchmark::kMillisecond);

// The slideshow's path: load the picture, show it in a stretched 1920x1080 view, scale it.
void JpegDecodeAndStretch(benchmark::State& State) {
  const auto& Data = Photo();
  for (auto _ : State) {
    TJPEGImage Image;
    Image.LoadFromStream(Data);
    TPictureView View;
    View.SetViewSize(1920, 1080);
    View.SetStretch(true);
    View.ShowPicture(Image);
    benchmark::DoNotOptimize(View.ViewImage().Image.ScanLine(0));
  }
}
BENCHMARK(JpegDecodeAndStretch)->Unit(benchmark::kMillisecond);

// Where the time of the slideshow's path goes: decoding at eighths/8, then resampling.
void JpegBreakdown(benchmark::State& State) {
  const auto& Data = Photo();
  for (auto _ : State) {
    TBitmap R = DecodeJPEG(Data, int(State.range(0)));
    benchmark::DoNotOptimize(R.ScanLine(0));
    if (State.range(1)) {
      TBitmap S = Resample(R, 1920, 1080);
      benchmark::DoNotOptimize(S.ScanLine(0));
    }
  }
}
BENCHMARK(JpegBreakdown)
    ->ArgNames({"eighths", "resample"})
    ->Args({8, 0})
    ->Args({4, 0})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(FramePlainCopy)->Unit(benchmark::kMillisecond);

void ComposeGradientAndCentredPicture(benchmark::State& State) { ComposeGradientFrame(State, smCentre); }
BENCHMARK(ComposeGradientAndCentredPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunSideBySide(argc, argv, {{"JpegDecodeAndStretch", "JpegBareFullDecode"},
                                    {"ComposeGradientAndCentredPicture", "FramePlainCopy"}});
}
