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
  TColor Color() const { return FColor; }
  virtual void SetColor(TColor Value);
  // The font in force: the parent's while ParentFont is true.
  const TFont& Font() const;
  void SetFont(const TFont& Value);
  bool ParentFont() const { return FParentFont; }

  // Brings the control in front of its siblings.
  void BringToFront();
  // Scales position, size and font by M / D.
  virtual void ChangeScale(int M, int D);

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

 private:
  friend class TWinControl;
  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true, FEnabled = true, FParentFont = true;
  TAlign FAlign = alNone;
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

  // The control's window, created with its parents' on first need.
  TWindowHandle Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  void DestroyHandle();

  int ControlCount() const { return int(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(std::size_t(Index)); }

  virtual int ClientWidth();
  virtual int ClientHeight();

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
  TWindowHandle FHandle = 0;
  std::vector<TControl*> FControls;
  std::unique_ptr<TWindowResources> FResources;
  bool FTabStop = false, FDestroyingHandle = false;
  int FTabOrder = 0;
};
