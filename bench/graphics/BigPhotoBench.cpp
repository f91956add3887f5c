// Big photos, side by side with their baselines in one run:
// - a picture change, tick to presented frame, for 24 MP and 64 MP JPEGs against a 640x480 one,
//   centred, fitted and stretched on a 1920x1080 view (target: at most 1.1x);
// - a 6000x4000 JPEG made into a 1920x1080 fit view against libjpeg-turbo's fastest DCT-scaled
//   decode that covers the view, alone (target: at most 1.1x), also by turns in one loop (61 times each), the
//   ratio of minima and of medians printed, which load moves far less;
// - the same view beside the way it was made before (3/8 decode, area average; target: at most
//   1.2x);
// - a 6000x4000 zone plate to 1920x1080: the aliasing and pass band of the filter beside a
//   triangle's (aliasing at most 1x, pass band at least 1x) and the box that area averaging is;
// - composing a 3840x2160 stretched frame against a copy of it (target: at most 1.3x);
// - a picture change of 24 MP photos over two and three monitors against one: the work grows
//   with the distinct (picture, monitor size) pairs, not with the monitors, since monitors of
//   one size showing the same picture share a decode (beside the same three without sharing).
// The photos are made here, from synthetic pixels, with libjpeg.
#include <chrono>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "BenchFiles.h"
#include "GraphicsBaselines.h"
#include "SideBySide.h"
#include "graphics/Compositor.h"
#include "graphics/JPEGImage.h"
#include "graphics/Resample.h"
#include "package/PackageReader.h"
#include "slideshow/pictureworker.h"
#include "tests/support/SyntheticJpeg.h"

namespace {

constexpr int ViewW = 1920, ViewH = 1080;

struct TSaver {
  std::string File;
  std::vector<TImageEntry> Table;
};

// A program file with the photo twice, so that every change is to another picture.
const TSaver& Saver(int W, int H) {
  static std::map<std::pair<int, int>, TSaver> Made;
  auto It = Made.find({W, H});
  if (It != Made.end()) return It->second;
  const auto Jpeg = PhotoJpeg(W, H);
  TSaver S;
  S.File = WriteProgramFile("saver" + std::to_string(W) + ".scr", 1 << 20, {Jpeg, Jpeg}, ".jpg");
  const TPackageReader Reader(S.File);
  TPackageHeader Header;
  Reader.ReadTrailer(Header);
  S.Table = Reader.ReadTable(Header);
  return Made[{W, H}] = S;
}

// The tick: the picture prepared ahead by the worker (not timed, as it runs while the picture
// before shows) is presented and the frame that goes on screen made.
void PictureChange(benchmark::State& State, int W, int H, TSizeMode Mode) {
  const TSaver& S = Saver(W, H);
  TPictureWorker Worker(S.File, S.Table);
  TPictureView View;
  View.SetViewSize(ViewW, ViewH);
  View.SetSizeMode(Mode);
  TBackground Background;
  TBitmap Frame;
  int Index = 0;
  for (auto _ : State) {
    State.PauseTiming();
    Worker.Request(TViewRequest{Index, ViewW, ViewH, Mode, View.Display()});
    TViewResult R = Worker.Wait();
    Index = R.Next;
    State.ResumeTiming();
    View.Present(std::move(R.Prepared));
    benchmark::DoNotOptimize(FrameToShow(Frame, Background, View).ScanLine(0));
  }
}
#define SS_CHANGE(Name, W, H, Mode)                                        \
  void Change_##Name(benchmark::State& S) { PictureChange(S, W, H, Mode); } \
  BENCHMARK(Change_##Name)->Unit(benchmark::kMillisecond)->Iterations(24);
SS_CHANGE(640x480_Centre, 640, 480, smCentre)
SS_CHANGE(24MP_Centre, 6000, 4000, smCentre)
SS_CHANGE(64MP_Centre, 9800, 6530, smCentre)
SS_CHANGE(640x480_Fit, 640, 480, smFit)
SS_CHANGE(24MP_Fit, 6000, 4000, smFit)
SS_CHANGE(64MP_Fit, 9800, 6530, smFit)
SS_CHANGE(640x480_Stretch, 640, 480, smStretch)
SS_CHANGE(24MP_Stretch, 6000, 4000, smStretch)
SS_CHANGE(64MP_Stretch, 9800, 6530, smStretch)

const std::vector<std::uint8_t>& Photo24() {
  static const auto Data = PhotoJpeg(6000, 4000);
  return Data;
}

// libjpeg-turbo alone at each scale that covers the view; the fastest is the baseline.
void BareScaledDecode(benchmark::State& State) {
  const auto& Data = Photo24();
  const int M = int(State.range(0));
  for (auto _ : State) BareJpegDecode(Data, JCS_EXT_BGRA, M, true);
}
BENCHMARK(BareScaledDecode)->ArgName("eighths")->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// The slideshow's path for a 1920x1080 fit view (1620x1080): decode and scale, nothing held.
void FitView(const std::vector<std::uint8_t>& Data) {
  const TRect P = PlacementRect(6000, 4000, ViewW, ViewH, smFit);
  TBitmap V = DecodeJPEGView(TPictureBytes::Borrow(Data), P.Width(), P.Height(), TRect{0, 0, P.Width(), P.Height()});
  benchmark::DoNotOptimize(V.ScanLine(0));
}
void ViewOf24MP(benchmark::State& State) {
  for (auto _ : State) FitView(Photo24());
}
BENCHMARK(ViewOf24MP)->Unit(benchmark::kMillisecond);

// The same view as it was made before: decoded at 3/8, then an area average.
void TodaysViewOf24MP(benchmark::State& State) {
  const auto& Data = Photo24();
  const TRect P = PlacementRect(6000, 4000, ViewW, ViewH, smFit);
  for (auto _ : State) {
    const TBitmap Reduced = DecodeJPEG(Data, 3);
    TBitmap V = Resample(Reduced, P.Width(), P.Height(), TRect{0, 0, P.Width(), P.Height()}, TResampleFilter::Box);
    benchmark::DoNotOptimize(V.ScanLine(0));
  }
}
BENCHMARK(TodaysViewOf24MP)->Unit(benchmark::kMillisecond);

// A zone plate: cos(k r^2) about the centre, its local frequency rising to the source's
// Nyquist limit at the corners.
const TBitmap& ZonePlate() {
  static const TBitmap Z = [] {
    const int W = 6000, H = 4000;
    TBitmap B = TBitmap::ForOverwrite(W, H);
    const double RMax = std::hypot(W / 2.0, H / 2.0), K = M_PI * 0.5 / RMax;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        const double DX = X + 0.5 - W / 2.0, DY = Y + 0.5 - H / 2.0;
        const auto V = std::uint8_t(std::lround(127.5 + 127.5 * std::cos(K * (DX * DX + DY * DY))));
        B.Pixel(X, Y) = PixelRGB(V, V, V);
      }
    return B;
  }();
  return Z;
}

// Aliasing: the RMS of what is left where the plate's frequency lies beyond the view's
// Nyquist limit on either axis (the ideal there is flat grey). Pass band: the RMS amplitude
// kept, against the plate's own, where the frequency is below half that limit on both axes.
void Measure(const TBitmap& Out, double& Aliasing, double& PassBand) {
  const int W = 6000, H = 4000;
  const double SX = double(W) / Out.Width(), SY = double(H) / Out.Height();
  const double RMax = std::hypot(W / 2.0, H / 2.0), K = M_PI * 0.5 / RMax;
  double A = 0, P = 0;
  long NA = 0, NP = 0;
  for (int Y = 0; Y < Out.Height(); ++Y)
    for (int X = 0; X < Out.Width(); ++X) {
      const double DX = (X + 0.5) * SX - W / 2.0, DY = (Y + 0.5) * SY - H / 2.0;
      // Local frequency in cycles per source pixel is k * d / pi; per view pixel, times the scale.
      const double FX = std::fabs(K * DX / M_PI) * SX, FY = std::fabs(K * DY / M_PI) * SY;
      const double V = double(Out.Pixel(X, Y) >> 8 & 0xFF) - 127.5;
      if (FX > 0.5 || FY > 0.5) {
        A += V * V;
        ++NA;
      } else if (FX < 0.25 && FY < 0.25) {
        P += V * V;
        ++NP;
      }
    }
  Aliasing = std::sqrt(A / double(std::max(1L, NA)));
  PassBand = std::sqrt(P / double(std::max(1L, NP))) / (127.5 / std::sqrt(2.0));
}

void ZonePlateFilter(benchmark::State& State) {
  const auto Filter = TResampleFilter(State.range(0));
  ZonePlate();
  TBitmap Out;
  for (auto _ : State) {
    Out = Resample(ZonePlate(), ViewW, ViewH, TRect{0, 0, ViewW, ViewH}, Filter);
    benchmark::DoNotOptimize(Out.ScanLine(0));
  }
  double Aliasing = 0, PassBand = 0;
  Measure(Out, Aliasing, PassBand);
  State.counters["aliasing_rms"] = Aliasing;
  State.counters["passband"] = PassBand;
  // Beside the triangle's, each as a ratio: aliasing at most 1, pass band at least 1.
  static const auto Triangle = [] {
    double A = 0, P = 0;
    Measure(Resample(ZonePlate(), ViewW, ViewH, TRect{0, 0, ViewW, ViewH}, TResampleFilter::Triangle), A, P);
    return std::pair{A, P};
  }();
  State.counters["aliasing_vs_triangle"] = Aliasing / Triangle.first;
  State.counters["passband_vs_triangle"] = PassBand / Triangle.second;
}
BENCHMARK(ZonePlateFilter)->ArgName("filter")->Arg(int(TResampleFilter::Box))
    ->Arg(int(TResampleFilter::Triangle))->Arg(int(TResampleFilter::WindowedSinc))->Unit(benchmark::kMillisecond);

BENCHMARK(FramePlainCopy)->Unit(benchmark::kMillisecond);

void ComposeStretchedFrame(benchmark::State& State) { ComposeGradientFrame(State, smStretch); }
BENCHMARK(ComposeStretchedFrame)->Unit(benchmark::kMillisecond);

// A change on several monitors, all of it timed: each distinct view prepared as the worker
// prepares it (one after another, as its one thread does), presented on its monitors and each
// monitor's frame composed.
void MonitorsChange(benchmark::State& State, std::vector<std::pair<int, int>> Monitors, int Pictures,
                    bool Share) {
  static std::map<int, TSaver> Made;
  if (!Made.count(Pictures)) {
    const auto Jpeg = PhotoJpeg(6000, 4000);
    TSaver S;
    S.File = WriteProgramFile("monitors" + std::to_string(Pictures) + ".scr", 1 << 20,
                              std::vector<std::vector<std::uint8_t>>(std::size_t(Pictures), Jpeg), ".jpg");
    const TPackageReader Reader(S.File);
    TPackageHeader Header;
    Reader.ReadTrailer(Header);
    S.Table = Reader.ReadTable(Header);
    Made[Pictures] = S;
  }
  const TSaver& S = Made[Pictures];
  std::vector<TPictureView> Views(Monitors.size());
  std::vector<TBitmap> Frames(Monitors.size());
  for (std::size_t K = 0; K < Monitors.size(); ++K) Views[K].SetViewSize(Monitors[K].first, Monitors[K].second);
  TBackground Background;
  TPictureRotation Rotation(Pictures);
  int First = 0;
  std::size_t Decodes = 0;  // per change
  for (auto _ : State) {
    std::vector<TViewRequest> Requests;
    for (std::size_t K = 0; K < Monitors.size(); ++K)
      Requests.push_back(TViewRequest{(First + int(K)) % Pictures, Monitors[K].first, Monitors[K].second,
                                      smStretch, Views[K].Display()});
    std::vector<int> Slots;
    if (Share) {
      Slots = ShareRequests(Requests);
    } else {
      for (std::size_t K = 0; K < Requests.size(); ++K) Slots.push_back(int(K));
    }
    Decodes = Requests.size();
    std::vector<TViewResult> Results;
    for (const TViewRequest& R : Requests) Results.push_back(PrepareNextView(S.File, S.Table, Rotation, R));
    for (std::size_t K = 0; K < Monitors.size(); ++K) {
      Views[K].Present(Results[std::size_t(Slots[K])].Prepared);
      benchmark::DoNotOptimize(FrameToShow(Frames[K], Background, Views[K]).ScanLine(0));
    }
    First = (First + 1) % Pictures;
  }
  State.counters["decodes"] = double(Decodes);
}
const std::pair<int, int> FullHD{1920, 1080}, Sxga{1280, 1024};
void Monitors1(benchmark::State& S) { MonitorsChange(S, {FullHD}, 2, true); }
void Monitors2_SameSize_OnePicture(benchmark::State& S) { MonitorsChange(S, {FullHD, FullHD}, 1, true); }
void Monitors2_TwoPictures(benchmark::State& S) { MonitorsChange(S, {FullHD, Sxga}, 2, true); }
void Monitors3_TwoPictures_Shared(benchmark::State& S) { MonitorsChange(S, {FullHD, Sxga, FullHD}, 2, true); }
void Monitors3_TwoPictures_Unshared(benchmark::State& S) { MonitorsChange(S, {FullHD, Sxga, FullHD}, 2, false); }
BENCHMARK(Monitors1)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Monitors2_SameSize_OnePicture)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Monitors2_TwoPictures)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Monitors3_TwoPictures_Shared)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Monitors3_TwoPictures_Unshared)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  RegisterGraphicFormats();
  // Made before any benchmark runs, so that the first to use it does not time its making.
  Photo24();
  const int Code = RunSideBySide(
      argc, argv,
      {{"Change_24MP_Centre/iterations:24", "Change_640x480_Centre/iterations:24"},
       {"Change_64MP_Centre/iterations:24", "Change_640x480_Centre/iterations:24"},
       {"Change_24MP_Fit/iterations:24", "Change_640x480_Fit/iterations:24"},
       {"Change_64MP_Fit/iterations:24", "Change_640x480_Fit/iterations:24"},
       {"Change_24MP_Stretch/iterations:24", "Change_640x480_Stretch/iterations:24"},
       {"Change_64MP_Stretch/iterations:24", "Change_640x480_Stretch/iterations:24"},
       {"ViewOf24MP", "TodaysViewOf24MP"},
       {"ViewOf24MP", "BareScaledDecode/eighths:4"},
       {"ViewOf24MP", "BareScaledDecode/eighths:3"},
       {"ZonePlateFilter/filter:2", "ZonePlateFilter/filter:0"},
       {"ZonePlateFilter/filter:2", "ZonePlateFilter/filter:1"},
       {"ComposeStretchedFrame", "FramePlainCopy"},
       {"Monitors2_SameSize_OnePicture", "Monitors1"},
       {"Monitors2_TwoPictures", "Monitors1"},
       {"Monitors3_TwoPictures_Shared", "Monitors1"},
       {"Monitors3_TwoPictures_Unshared", "Monitors1"},
       {"Monitors3_TwoPictures_Shared", "Monitors3_TwoPictures_Unshared"}});
  // The decode's own target once more, robust to the machine's load: the view and the bare
  // decode at libjpeg-turbo's fastest covering scale by turns (target: at most 1.1x).
  const int Fastest = JPEGScaleFor(6000, 4000, 1620, 1080);
  PrintInterleavedRatio("ViewOf24MP / BareScaledDecode(" + std::to_string(Fastest) + "/8)",
                        [] { FitView(Photo24()); }, [Fastest] { BareJpegDecode(Photo24(), JCS_EXT_BGRA, Fastest, true); }, 61);
  // The filter's own target the same way: the windowed-sinc resample of the zone plate against
  // the box, today's filter (target: at most 1.2x), and beside the triangle.
  auto PlateBy = [](TResampleFilter Filter) {
    return [Filter] {
      const TBitmap Out = Resample(ZonePlate(), ViewW, ViewH, TRect{0, 0, ViewW, ViewH}, Filter);
      benchmark::DoNotOptimize(Out.ScanLine(0));
    };
  };
  PrintInterleavedRatio("ZonePlate windowed sinc / box", PlateBy(TResampleFilter::WindowedSinc),
                        PlateBy(TResampleFilter::Box), 31);
  PrintInterleavedRatio("ZonePlate windowed sinc / triangle", PlateBy(TResampleFilter::WindowedSinc),
                        PlateBy(TResampleFilter::Triangle), 15);
  std::filesystem::remove_all(BenchScratch());
  return Code;
}
