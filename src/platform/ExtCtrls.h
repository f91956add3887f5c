// The panel and the timer.
#pragma once

#include <cstdint>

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
