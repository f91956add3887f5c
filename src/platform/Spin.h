// A whole-number box with up and down arrows.
#pragma once

#include "platform/Controls.h"

class TSpinEdit : public TWinControl {
 public:
  explicit TSpinEdit(TComponent* AOwner);
  ~TSpinEdit() override;
  int MinValue = 0, MaxValue = 100, Increment = 1;
  // The whole number in the box, or MinValue when its text is not one.
  int Value();
  // Limits the number to MinValue..MaxValue and shows it.
  void SetValue(int NewValue);
  // The text changed, typed or by the arrows (not by SetValue).
  TNotifyEvent OnChange;
  void WndProc(TMessage& Message) override;
  // As high as a drop-down list in the same font, so that the inputs of a dialog line up.
  void FitToCaption(int& AWidth, int& AHeight) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void BoundsChanged() override;
  void VisibleChanged() override;
  void EnabledChanged() override;
  void ReflectedMessage(TMessage& Message) override;

 private:
  int Clamp(int V) const;
  TWindowHandle FUpDown = 0;
  // The arrows take this much of the control's width, on its right; its bounds are the box's
  // and the arrows' together.
  int FArrowsWidth = 0, FArrowsOffset = 0;
  int FValue = 0;
  bool FSetting = false;
};

// The whole number of Text as the box reads it: optional blanks and sign, decimal digits.
bool ParseWholeNumber(const std::string& Text, int& Value);
