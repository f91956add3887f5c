// Controls: a rectangle with a parent, visibility, caption, colour and font (TControl), and the
// windowed control that owns a real window, created on first need, and its child controls
// (TWinControl). Positions are in the parent's client coordinates, in physical pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/SystemCalls.h"
#include "rtl/Colors.h"

// System colours by their system index.
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                 clWindow = clSystemColor | 5, clWindowText = clSystemColor | 8,
                 clBtnFace = clSystemColor | 15, clBtnText = clSystemColor | 18;
constexpr TColor clBlue = 0xFF0000;

struct TFontStyles {
  bool Bold = false, Italic = false, Underline = false;
  bool operator==(const TFontStyles&) const = default;
};

class TFont {
 public:
  std::string Name = "Tahoma";
  int Height = -11;  // pixels; negative: the character height without internal leading
  TFontStyles Style;
  TColor Color = clWindowText;
  bool operator==(const TFont&) const = default;
};

enum TAlign : std::uint8_t { alNone, alClient };

class TWinControl;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* Value);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  // Bounds given anew, as a layout gives them: fitting the captions starts from these, not from
  // what an earlier fit made of the last ones.
  void SetDesignBounds(int ALeft, int ATop, int AWidth, int AHeight);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);

  const std::string& Caption() const { return FCaption; }
  virtual void SetCaption(const std::string& Value);
  // The colour in force: the parent's while ParentColor is true.
  TColor Color() const;
  virtual void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  // The font in force: the parent's while ParentFont is true.
  const TFont& Font() const;
  void SetFont(const TFont& Value);
  bool ParentFont() const { return FParentFont; }

  // Brings the control in front of its siblings.
  void BringToFront();
  // Scales position, size and font by M / D.
  virtual void ChangeScale(int M, int D);

  // The size the control needs for its caption in its font, from the size it was given: a label
  // takes its caption's extent, a control that shows its caption beside a glyph or a button grows
  // to hold it. Most controls keep what they were given.
  virtual void FitToCaption(int& AWidth, int& AHeight) { (void)AWidth, (void)AHeight; }
  // Whether growing for the caption is bounded by the room the parent has (labels take their
  // caption's extent whatever the room).
  virtual bool GrowsWithinRoom() const { return true; }

  TNotifyEvent OnClick;

 protected:
  virtual void BoundsChanged() {}
  virtual void VisibleChanged() {}
  virtual void EnabledChanged() {}
  virtual void CaptionChanged() {}
  virtual void ColorChanged() {}
  virtual void FontChanged();
  virtual void Click();
  void SetBoundsQuietly(int ALeft, int ATop, int AWidth, int AHeight);
  void SetVisibleField(bool Value) { FVisible = Value; }
  // Asks the parent to fit its children to their captions again.
  void RequestCaptionFit();

 private:
  friend class TWinControl;
  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true, FEnabled = true, FParentFont = true, FParentColor = false;
  TAlign FAlign = alNone;
  // What fitting the captions added to the bounds the control was given: the shift to the right
  // that keeps it clear of a grown neighbour, and the growth of its own size.
  int FFitShift = 0, FFitGrowWidth = 0, FFitGrowHeight = 0;
  std::string FCaption;
  TColor FColor = clBtnFace;
  TFont FFont;
};

// What the Windows implementation builds a window from; portable so that the headers stay free
// of system types.
struct TCreateParams {
  std::string WindowClass;  // a class of ours, or a system class that is then subclassed
  bool SystemClass = false;
  std::uint32_t Style = 0, ExStyle = 0;
  TWindowHandle WndParent = 0;  // the owner of a top-level window
};

struct TWindowResources;

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // The control's window, created with its parents' on first need; a hidden control's only
  // once it is shown or asked for.
  TWindowHandle Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  void DestroyHandle();

  int ControlCount() const { return int(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(std::size_t(Index)); }

  virtual int ClientWidth();
  virtual int ClientHeight();
  // The width the children may take, from the left edge of the client area: its width, or more
  // where the contents scroll.
  virtual int RoomWidth() { return ClientWidth(); }

  // Scales this control's size and font and every child's position, size and font by M / D.
  void ScaleBy(int M, int D);
  virtual void ScaleSelf(int M, int D);
  void ChangeScale(int M, int D) override;

  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int Value) { FTabOrder = Value; }
  void SetFocus();
  bool Focused();
  // Tab stops in tab order, depth first; only visible and enabled ones.
  void CollectTabStops(std::vector<TWinControl*>& List);

  // The window's message dispatch; what it leaves goes to DefaultHandler.
  virtual void WndProc(TMessage& Message);
  void DefaultHandler(TMessage& Message);

  // A notification a child window sent to this control's parent (WM_COMMAND, WM_NOTIFY, ...).
  virtual void ReflectedMessage(TMessage& Message);
  // The brush (as an integer) for WM_CTLCOLOR*, having set up the device context Dc.
  virtual std::intptr_t ControlColor(std::uintptr_t Dc);

  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);
  void AlignControls();
  // Fits the children to their captions in their fonts, starting from the bounds they were
  // given: each takes the size it needs (growing only as far as this control has room), and the
  // controls to the right of one that grew move along, keeping their distance. With Deep, the
  // children's children too (a hidden child's once it is shown).
  void FitCaptions(bool Deep = false);
  // The pixels per inch the form that holds this control is laid out for.
  int LayoutDpi();
  // The object that owns a window made by this layer, or nullptr.
  static TWinControl* FromHandle(TWindowHandle Window);

 protected:
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  // Called once the window exists, before its children are made.
  virtual void WindowCreated() {}
  void RecreateFont();

  void BoundsChanged() override;
  void VisibleChanged() override;
  void EnabledChanged() override;
  void CaptionChanged() override;
  void ColorChanged() override;
  void FontChanged() override;

  TWindowResources& Resources() { return *FResources; }
  // Set while the layer itself destroys the window, so that WM_DESTROY can tell who did it.
  bool DestroyingHandle() const { return FDestroyingHandle; }
  virtual void WindowDestroyed() {}

 private:
  friend struct TWindowDispatch;
  // Puts the window beneath the windows of the siblings after it, above those before it.
  void PlaceAmongSiblings();
  TWindowHandle FHandle = 0;
  std::vector<TControl*> FControls;
  std::unique_ptr<TWindowResources> FResources;
  bool FTabStop = false, FDestroyingHandle = false;
  bool FFitWhenShown = false;  // hidden when its parent fitted its children deep
  int FTabOrder = 0;
};

// While one exists, fitting captions waits: a form's design and its scaling change many
// controls, and one fit afterwards does for all of them.
class TCaptionFitLock {
 public:
  TCaptionFitLock() { ++Depth; }
  ~TCaptionFitLock() { --Depth; }
  TCaptionFitLock(const TCaptionFitLock&) = delete;
  TCaptionFitLock& operator=(const TCaptionFitLock&) = delete;
  static bool Held() { return Depth > 0; }

 private:
  static inline int Depth = 0;
};
