// The panel, the timer, and the two controls that show the slideshow: the background
// (gradient or tiled texture) and the picture view over it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/Blend.h"
#include "graphics/Compositor.h"
#include "graphics/CaptionImage.h"
#include "graphics/Graphics.h"
#include "graphics/Motion.h"
#include "platform/Controls.h"

enum TPanelBorder : std::uint8_t { pbNone, pbSingle };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner);
  TPanelBorder BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TPanelBorder Value) { FBorderStyle = Value; }

 protected:
  void CreateParams(TCreateParams& Params) override;

 private:
  TPanelBorder FBorderStyle = pbNone;
};

// Ticks every Interval milliseconds while enabled; Interval 0 never ticks.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::uint32_t Value);
  TNotifyEvent OnTimer;
  void Loaded() override;

 private:
  struct TWindow;
  void Update();
  bool FEnabled = true;
  std::uint32_t FInterval = 1000;
  std::unique_ptr<TWindow> FWindow;
};

// The window background: a vertical gradient from GradientColorStart at the top to
// GradientColorStop at the bottom, or, with ShowTexture, the texture tiled from the top-left.
class TGradientBackground : public TWinControl {
 public:
  explicit TGradientBackground(TComponent* AOwner);

  TColor GradientColorStart() const { return FBackground.GradientColorStart; }
  void SetGradientColorStart(TColor Value);
  TColor GradientColorStop() const { return FBackground.GradientColorStop; }
  void SetGradientColorStop(TColor Value);
  bool ShowTexture() const { return FBackground.ShowTexture; }
  void SetShowTexture(bool Value);
  // The texture picture, drawn once into the texture bitmap.
  void SetTexture(const TGraphic& Picture);

  const TBackground& Background() const { return FBackground; }
  // Changes with every change of what the background paints.
  std::uint64_t Version() const { return FVersion; }
  // The rectangles of the control that are backgrounds of their own (one per monitor): each
  // has its own gradient from top to bottom, its own texture from its top-left. Empty: the
  // whole control is one.
  void SetViewRects(const std::vector<TRect>& Rects);

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;

 private:
  void Changed();
  TBackground FBackground;
  std::vector<TRect> FViewRects;
  std::uint64_t FVersion = 0;
  TBitmap FFrame;
  std::uint64_t FFrameVersion = ~std::uint64_t(0);
};

// The picture view: its display bitmap centred, stretched, fitted or filling (SizeMode) over
// the background control beneath it. The frame is composed once per change of picture, size,
// stretch or background; painting only presents it. The control may hold several views, one
// per monitor, each with its own display bitmap and frame.
class TImage : public TWinControl {
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;

  // One view per rectangle of the control; empty: one view over the whole control. Views that
  // stay (by position in the list) keep their display bitmaps; new ones start empty.
  void SetViewRects(const std::vector<TRect>& Rects);
  int ViewCount() const { return int(FViews.size()); }
  TRect ViewRect(int Index) const;

  TSizeMode SizeMode() const { return FSizeMode; }
  void SetSizeMode(TSizeMode Value);
  bool Stretch() const { return FSizeMode == smStretch; }
  void SetStretch(bool Value) { SetSizeMode(Value ? smStretch : smCentre); }
  // Always centred: the only placement this program uses besides stretching.
  bool Center = true;
  // What shows where the display bitmap does not cover the view.
  TGradientBackground* Underneath = nullptr;

  // The display bitmap: each picture resizes it and is drawn over it at (0, 0); in every view,
  // or in the one given. From a view's second picture on, with a fade set, its new frame blends
  // in over the old one.
  void ShowPicture(const TGraphic& Picture);
  void ShowPicture(int Index, const TGraphic& Picture);
  // An animation started ahead, Prepared showing its first state, composes its frames into a
  // view's display bitmap until its next picture.
  void PresentAnimation(int Index, std::unique_ptr<TAnimation> Animation, TPreparedView Prepared,
                        std::int64_t StartMs = 0);
  // Brings every view's animation to ElapsedMs after it was shown, repainting when one changed.
  void Animate(std::int64_t ElapsedMs);
  // The soonest time, after it was shown, that a view's animation wants its next frame; -1
  // when nothing moves.
  std::int64_t NextFrameDueMs();
  // A picture prepared ahead: shown without decoding anything when the view is unchanged; in
  // the first view, or in the one given.
  void Present(TPreparedView Prepared);
  void Present(int Index, TPreparedView Prepared);
  TPictureView& View(int Index = 0);
  // What a view shows when no fade runs, composed if anything changed since the last time.
  const TBitmap& Frame(int Index = 0);

  // The cross-fade of later pictures in milliseconds; 0 cuts.
  int FadeMs() const { return FFadeMs; }
  void SetFadeMs(int Value) { FFadeMs = std::max(0, Value); }
  bool Fading() const;
  // How later pictures come in and move: each change's transition (for random chosen by the
  // picture's number), and with motion, pan and zoom over MotionSpanMs from each change.
  void SetShow(TTransition Transition, TSide Side, TMotion Motion, int MotionSpanMs,
               TCaptionPlace CaptionPlace = TCaptionPlace::BottomCentre);
  // The number (its place in the package) of the picture a view shows next: it chooses the
  // picture's way of moving and, for random, its transition; and its caption (empty: none),
  // drawn over it as it moves and coming in with it.
  void SetPictureNumber(int Index, int Number, std::string Caption = {});
  // What a view has on screen: the fade's frame of this moment while one runs, else Frame().
  const TBitmap& Shown(int Index = 0);
  // The fades' frame timer: shows the frame of the moment, and stops with the last fade.
  void FadeTick();
  // Ends every running fade on the new frame at once.
  void StopFade();
  // The clock of the fades in milliseconds: the system's unless set (tests set their own).
  static std::function<std::uint64_t()> FadeClock;

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void BoundsChanged() override;

 private:
  struct TViewPart;
  TViewPart& Part(int Index);
  // Around every change of a view's picture: the fade from what it showed starts, and its timer.
  void BeginChange(int Index);
  void EndChange(int Index);
  // Frame(Index) as pan and zoom shows it now, with its caption; Stamp changes whenever its
  // pixels do.
  const TBitmap& MovingFrame(int Index, std::uint64_t& Stamp);
  // The moment frames are made for: the frame timer's tick while it paints, else now.
  std::uint64_t FrameMoment() const;
  // The frame timer on or off, with the system's timers made fine enough for it while on.
  void RunFrameTimer(bool Run);
  bool FWholeControl = true;
  TSizeMode FSizeMode = smCentre;
  std::vector<std::unique_ptr<TViewPart>> FViews;
  int FFadeMs = 0;
  TTransition FTransition = TTransition::Fade;
  TSide FSide = TSide::Right;
  TMotion FMotion = TMotion::Off;
  TCaptionPlace FCaptionPlace = TCaptionPlace::BottomCentre;
  int FMotionSpanMs = 1;
  TTimer* FFadeTimer = nullptr;
  std::uint64_t FTickMs = 0;
  bool FInTick = false;
  bool FFineTimer = false;
};
