// The show in a frame of the builder window, as the screen saver shows it in its small preview:
// the saver's picture worker prepares each picture from the project's own files on its thread,
// one ahead, and the saver's picture control fades, moves and captions them over its background.
// Nothing is decoded or read on the window's thread. The sound stays silent.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ShowProject.h"
#include "platform/ExtCtrls.h"

struct TViewResult;

class TShowPreview {
 public:
  // The preview's controls fill Frame and follow its size.
  TShowPreview(TComponent* Owner, TWinControl* Frame);
  ~TShowPreview();
  TShowPreview(const TShowPreview&) = delete;
  TShowPreview& operator=(const TShowPreview&) = delete;

  // The show as Project sets it. A change of what the pictures show starts the show again at
  // once: from Selected when the selection changed, else from the picture shown. A change of the
  // background only repaints it.
  void Show(const TShowProject& Project, std::optional<std::size_t> Selected);

  TGradientBackground* Background = nullptr;
  TImage* Picture = nullptr;
  // The show's clock: the next picture each interval, polled soon while it is not ready yet.
  TTimer* Timer = nullptr;
  TTimer* AnimationTimer = nullptr;  // a moving GIF's next frame
  TTimer* TextureTimer = nullptr;    // looks for the texture while it decodes

  // Presents the picture prepared, if it is, and asks for the one after it.
  void Tick();
  // Waits until the picture the next tick presents is prepared (tests tick by hand).
  void AwaitNextPicture();
  // The picture shown, as its place in the project; -1 before the first.
  int ShownIndex() const { return FShownIndex; }
  // Each time a picture comes on screen (the bench's probe reads it).
  std::function<void(int Index)> OnPresented;

 private:
  class TPicturePane;
  struct TWork;  // the worker and what it was asked for
  void Restart(int From);
  void Ask(int Index, bool Cut);
  void Present(TViewResult& Result, bool Cut);
  void Resized();
  void ScheduleAnimation();
  void LoadTexture(const std::string& File);
  void TakeTexture();
  std::string CaptionFor(int Index) const;
  std::int64_t ElapsedMs() const;

  TShowProject FProject;  // as last shown
  bool FHaveProject = false;
  std::optional<std::size_t> FSelected;
  std::unique_ptr<TWork> F;
  int FNext = 0, FShownIndex = -1;
  bool FLate = false;
  // What the view showed last, so that a new size shows it scaled until the picture comes again.
  TBitmap FLastImage;
  std::chrono::steady_clock::time_point FAnimationStart = std::chrono::steady_clock::now();
};
