/*
 * Turns queued picture paths into small bitmaps on a pool of worker threads. Request appends to a
 * queue that the workers drain, each making its thumbnail outside the lock, and the results gather
 * in the order they finish until TakeDone moves them out. One mutex guards the queue, the results,
 * the running count and the stop and told flags.
 */
#include "Thumbnails.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Builder.h"
#include "Paths.h"
#include "graphics/Exif.h"
#include "graphics/JPEGImage.h"
#include "graphics/Resample.h"

TThumbnailer::TThumbnailer(int Width, int Height, std::function<void()> Ready)
    : FWidth(Width), FHeight(Height), FReady(std::move(Ready)) {
  const unsigned Count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned I = 0; I < Count; ++I) FThreads.emplace_back([this] { Work(); });
}

TThumbnailer::~TThumbnailer() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FStop = true;
    // Requests not yet started are dropped; a worker busy with a picture finishes it before its
    // join returns.
    FQueue.clear();
  }
  FWake.notify_all();
  for (auto& T : FThreads) T.join();
}

void TThumbnailer::Request(const std::string& Path) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FQueue.push_back(Path);
  }
  FWake.notify_one();
}

std::vector<TThumbnailer::TResult> TThumbnailer::TakeDone(std::size_t Max) {
  std::lock_guard<std::mutex> Guard(FLock);
  std::vector<TResult> Out;
  if (FDone.size() <= Max) {
    Out = std::move(FDone);
    FDone.clear();
  } else {
    Out.assign(std::make_move_iterator(FDone.begin()), std::make_move_iterator(FDone.begin() + std::ptrdiff_t(Max)));
    FDone.erase(FDone.begin(), FDone.begin() + std::ptrdiff_t(Max));
  }
  // While a remainder is left the flag stays set and Ready is not called again, so a caller that
  // passes Max must come back until nothing is left.
  if (FDone.empty()) FTold = false;
  return Out;
}

bool TThumbnailer::Busy() {
  std::lock_guard<std::mutex> Guard(FLock);
  return !FQueue.empty() || FRunning > 0 || !FDone.empty();
}

void TThumbnailer::Work() {
  for (;;) {
    std::string Path;
    {
      std::unique_lock<std::mutex> Guard(FLock);
      FWake.wait(Guard, [this] { return FStop || !FQueue.empty(); });
      if (FStop) return;
      Path = std::move(FQueue.front());
      FQueue.pop_front();
      // Counted under the same lock as the removal, so Busy cannot miss a path between queue and
      // result.
      ++FRunning;
    }
    TResult Result = Make(Path);
    bool Tell = false;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      --FRunning;
      FDone.push_back(std::move(Result));
      Tell = FReady && !FTold;
      FTold = FTold || Tell;
    }
    // Called with the lock released, so that Ready may itself call TakeDone or Busy without a
    // deadlock.
    if (Tell) FReady();
  }
}

TThumbnailer::TResult TThumbnailer::Make(const std::string& Path) const {
  TResult Result;
  Result.Path = Path;
  try {
    TBitmap Small;
    const std::string Ext = LowerExtension(Path);
    if (Ext == ".jpg" || Ext == ".jpeg" || Ext == ".jpe" || Ext == ".jfif") {
      std::ifstream In(PathFromUtf8(Path), std::ios::binary);
      if (!In) throw Exception("cannot be read");
      const std::vector<std::uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      // Upright, as the screen saver shows it.
      Small = ApplyOrientation(DecodeJPEG(Bytes, 1), ExifOrientation(Bytes));
    } else {
      TPicture Picture;
      Picture.LoadFromFile(Path);
      if (!Picture.Graphic() || Picture.Width() <= 0 || Picture.Height() <= 0) throw Exception("is empty");
      const double Scale = std::min({1.0, double(FWidth) / Picture.Width(), double(FHeight) / Picture.Height()});
      const int W = std::max(1, int(Picture.Width() * Scale + 0.5)), H = std::max(1, int(Picture.Height() * Scale + 0.5));
      Small = TBitmap(W, H);
      TCanvas(Small).StretchDraw(Rect(0, 0, W, H), *Picture.Graphic());
    }
    // The 1.0 keeps small pictures from being enlarged. For 160x120, a 500x375 bitmap gets the
    // scale 0.32 and becomes 160x120; the height of a 500x1 one rounds to 0 and is raised to 1.
    const double Scale = std::min({1.0, double(FWidth) / Small.Width(), double(FHeight) / Small.Height()});
    const int W = std::max(1, int(Small.Width() * Scale + 0.5)), H = std::max(1, int(Small.Height() * Scale + 0.5));
    Result.Picture = (W == Small.Width() && H == Small.Height()) ? std::move(Small) : Resample(Small, W, H);
  } catch (const std::exception& E) {
    // The failure travels in the result, since an exception leaving a worker thread would end the
    // program.
    Result.Picture = TBitmap();
    Result.Error = E.what();
  }
  return Result;
}
