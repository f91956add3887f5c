// The standard controls over the system's own window classes.
#pragma once

#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  // Enter presses the default button, Escape the cancel button of the form.
  void SetDefault(bool Value);
  void SetCancel(bool Value);
  bool Default() const { return FDefault; }
  bool Cancel() const { return FCancel; }
  TModalResult ModalResult = mrNone;
  void Click() override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void ReflectedMessage(TMessage& Message) override;

 private:
  TForm* ParentForm() const;
  bool FDefault = false, FCancel = false;
};

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  bool Checked();
  void SetChecked(bool Value);
  // Wide enough for the box and the caption beside it.
  void FitToCaption(int& AWidth, int& AHeight) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void ReflectedMessage(TMessage& Message) override;
  void CaptionChanged() override;
  void FontChanged() override;

 private:
  bool FChecked = false;
};

// A drop-down list (no edit field): one of Items is chosen, or none (ItemIndex -1). Height is
// the height of the closed box; the list opens below it for up to DropDownCount items.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);
  const std::vector<std::string>& Items() const { return FItems; }
  void SetItems(const std::vector<std::string>& Value);
  int ItemIndex();
  // Out-of-range values choose nothing.
  void SetItemIndex(int Value);
  int DropDownCount = 8;
  TNotifyEvent OnChange;
  // Wide enough for the longest item beside the arrow.
  void FitToCaption(int& AWidth, int& AHeight) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void BoundsChanged() override;
  void FontChanged() override;
  void ReflectedMessage(TMessage& Message) override;

 private:
  void FillWindow();
  void SizeWindow();
  std::vector<std::string> FItems;
  int FItemIndex = -1;
};

class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* AOwner);
  // Sized to the caption in the control's font whenever either changes.
  void SetAutoSize(bool Value);
  void SetWordWrap(bool Value) { FWordWrap = Value; }
  // The hand pointer over the label.
  bool HandPointCursor = false;
  // An & in the caption underlines the letter after it (the key that reaches the next control).
  bool ShowAccelChar = false;
  void SetCaption(const std::string& Value) override;
  void SetParent(TWinControl* Value) override;

  void WndProc(TMessage& Message) override;
  std::intptr_t ControlColor(std::uintptr_t Dc) override;
  void FitToCaption(int& AWidth, int& AHeight) override;
  bool GrowsWithinRoom() const override { return false; }
  // The width the caption takes on one line in the label's font, and the height it takes
  // broken into lines within Width (the label breaks it no later, with word wrap on).
  int CaptionWidth();
  int WrappedCaptionHeight(int Width);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void FontChanged() override;
  void CaptionChanged() override;
  void EnabledChanged() override;

 private:
  void AdjustSize() { RequestCaptionFit(); }
  void Paint();
  bool FAutoSize = true, FWordWrap = false;
};

// Draws its frame and caption over its own background in its colour (the parent's by default):
// the system's group box leaves its inside to whatever lies beneath, and a container that clips
// its children paints nothing there.
class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* AOwner);
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
};

// A box of text the user types, one line or several (MultiLine); Text is UTF-8.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* AOwner);
  std::string Text();
  void SetText(const std::string& Value);
  bool MultiLine = false;
  // Typed text longer than this many characters is refused; 0: no limit.
  int MaxLength = 0;
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void ReflectedMessage(TMessage& Message) override;

 private:
  std::string FText;
  bool FSetting = false;
};
