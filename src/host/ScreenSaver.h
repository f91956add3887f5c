// TScreenSaver: the component on the program's main window that reads the screen saver mode from
// the command line once the window has been loaded, and for that mode raises a Before event,
// sets the window and the system up, and raises the mode's event. It undoes its system changes
// when it is destroyed. Everything it does to windows that are not its own goes through
// SystemCalls().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphics/MonitorLayout.h"
#include "platform/Classes.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/SystemCalls.h"
#include "rtl/SysUtils.h"

enum TConfigBoxStyle : std::uint8_t { cbsMessageDlg = 0, cbsPanel = 1 };

using TOnPreviewEvent = TNotifyEvent;
using TOnMainSaverEvent = TNotifyEvent;
using TOnConfigBoxEvent = TNotifyEvent;
using TOnPasswordSetEvent = TNotifyEvent;
using TOnBeforePreviewEvent = TNotifyEvent;
using TOnBeforeMainSaverEvent = TNotifyEvent;
using TOnBeforeConfigBoxEvent = TNotifyEvent;
using TOnBeforePasswordSetEvent = TNotifyEvent;

class TDuplicateComponent : public Exception {
 public:
  TDuplicateComponent() : Exception("Why would you want more than 1 TScreenSaver component on a Form?") {}
};
class TFormNotOwner : public Exception {
 public:
  TFormNotOwner()
      : Exception("The TScreenSaver Component does not appear to be on a TForm. What are you trying to do?") {}
};

extern const char* const DefaultConfigurationBoxMessage;

class TScreenSaver : public TComponent {
 public:
  explicit TScreenSaver(TComponent* AOwner);  // Create
  ~TScreenSaver() override;                   // Destroy
  void Loaded() override;

  // Published properties: each one a field of its own.
  bool AutoEnable = true;
  bool AutoMaximize = true;
  bool AutoBorderLess = true;
  bool AutoOnTop = true;
  bool PreviewWindow = true;
  bool MainScreenSaver = true;
  bool ConfigurationBox = true;
  TConfigBoxStyle ConfigurationBoxStyle = cbsMessageDlg;
  TPanel* ConfigurationBoxPanel = nullptr;  // not owned
  std::string ConfigurationBoxMessage = DefaultConfigurationBoxMessage;
  bool SystemKeysDisabled = true;
  bool PasswordSetting = true;
  bool AutoMouseHide = true;
  bool AutoPanelHide = true;

  TOnPreviewEvent OnPreviewActive;
  TOnMainSaverEvent OnMainSaverActive;
  TOnConfigBoxEvent OnConfigBoxActive;
  TOnPasswordSetEvent OnPasswordSet;
  TOnBeforePreviewEvent OnBeforePreviewActive;
  TOnBeforeMainSaverEvent OnBeforeMainSaverActive;
  TOnBeforeConfigBoxEvent OnBeforeConfigBoxActive;
  TOnBeforePasswordSetEvent OnBeforePasswordSet;

  // Raised when the monitors have changed while the full-screen saver runs, once the form
  // covers them again: Monitors() tells the new ones.
  TNotifyEvent OnMonitorsChanged;

  // Whether the window hook is installed (tests and diagnostics; the hook itself is private).
  bool Hooked() const { return HookInstance != 0; }
  // The monitors the maximised full-screen form covers, in client pixels of the form, one view
  // each with the primary's first; empty where the form covers only its own monitor or keeps
  // its design size (the show then has one view over the whole form).
  const TScreenLayout& Monitors() const { return FMonitors; }

 private:
  void SelectMode();
  void DoPreview();
  void DoMainSaver();
  void DoConfigBox();
  void DoPasswordSet();
  void HookOwnerWindow();
  void UnhookOwnerWindow();
  void OwnerWindowProc(TMessage& Message);
  void HideApplicationWindow();
  void CoverMonitors();
  void Raise(const TNotifyEvent& Event);

  TProcAddress OldWindowProc = 0;
  TProcAddress HookInstance = 0;
  TScreenLayout FMonitors;
};

// The command-line arguments after the program name, split at runs of characters 1 to 32; a
// double quote starts and ends a stretch in which those belong to the argument, and the quotes
// are dropped.
std::vector<std::string> CommandLineArguments(const std::string& CommandLine);
// The argument at Index (1: the first after the program name), empty when there is none.
std::string ParamStr(const std::string& CommandLine, int Index);
// The character after the first one of the first argument, upper-cased; empty when the argument
// has fewer than two characters.
std::string ModeLetter(const std::string& CommandLine);
// A window handle given on the command line: decimal with optional leading blanks and sign, or
// hexadecimal after "$" or "0x", as a signed 32-bit number. Nothing for a text that is no such
// number, and for -1.
std::optional<std::int32_t> HandleFromText(const std::string& Text);
