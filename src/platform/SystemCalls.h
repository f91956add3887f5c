// The narrow set of system calls through which the screen saver touches windows and settings that
// are not its own: finding, showing, enabling and restyling windows, the screen-saver-running
// report, the pointer, window subclassing, the password provider, message boxes and the shell.
// Handles are opaque integers so that callers need no system header. Texts are UTF-8 and reach the
// system through its wide API, whatever the names say (the password provider's alone is ANSI). Tests install a recording
// implementation for the duration of a test; everything else uses the system's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/MonitorLayout.h"

using TWindowHandle = std::uintptr_t;  // 0: none
using TModuleHandle = std::uintptr_t;  // 0: none
using TProcAddress = std::uintptr_t;   // a function or window procedure; 0: none

// One message delivered to a window procedure; Result goes back to the sender.
struct TMessage {
  std::uint32_t Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};
using TWindowMethod = std::function<void(TMessage& Message)>;

class TSystemCalls {
 public:
  virtual ~TSystemCalls() = default;

  // The program's whole command line, program name first.
  virtual std::string CommandLine() = 0;

  // The first top-level window, visible or hidden, titled exactly Title (no class name).
  virtual TWindowHandle FindWindowA(const std::string& Title) = 0;
  virtual void ShowWindow(TWindowHandle Window, int Command) = 0;
  virtual void EnableWindow(TWindowHandle Window, bool Enable) = 0;
  virtual void SetForegroundWindow(TWindowHandle Window) = 0;
  virtual void SetParent(TWindowHandle Child, TWindowHandle NewParent) = 0;
  virtual std::int32_t GetWindowLongA(TWindowHandle Window, int Index) = 0;
  virtual std::int32_t SetWindowLongA(TWindowHandle Window, int Index, std::int32_t Value) = 0;
  virtual std::intptr_t CallWindowProcA(TProcAddress Proc, TWindowHandle Window, std::uint32_t Msg,
                                        std::uintptr_t WParam, std::intptr_t LParam) = 0;
  // Makes the calling thread create its next windows with the DPI awareness of Window, so that
  // a window made to be its child is accepted and scaled alike. Nothing where the system cannot
  // tell a window's awareness.
  virtual void AdoptDpiAwarenessOf(TWindowHandle Window) = 0;

  // Action, Param and WinIni as given; the address of a 32-bit variable as the pointer argument.
  virtual void SystemParametersInfoA(std::uint32_t Action, std::uint32_t Param,
                                     std::uint32_t WinIni) = 0;
  virtual void ShowCursor(bool Show) = 0;

  // The system directory as reported, or empty when the call reports nothing usable.
  virtual std::string GetSystemDirectoryA() = 0;
  virtual TModuleHandle LoadLibraryA(const std::string& FullPath) = 0;
  virtual TProcAddress GetProcAddress(TModuleHandle Module, const std::string& Name) = 0;
  virtual void FreeLibrary(TModuleHandle Module) = 0;
  // Calls a PwdChangePasswordA found in the password provider.
  virtual void PwdChangePasswordA(TProcAddress Proc, const std::string& Provider,
                                  TWindowHandle Owner, std::uint32_t Reserved1,
                                  std::uint32_t Reserved2) = 0;

  // A window procedure that runs Method, valid until released.
  virtual TProcAddress MakeObjectInstance(TWindowMethod Method) = 0;
  virtual void FreeObjectInstance(TProcAddress Instance) = 0;

  virtual int MessageBoxA(TWindowHandle Owner, const std::string& Text, const std::string& Caption,
                          std::uint32_t Type) = 0;
  // The default verb when Operation is empty; empty Parameters and Directory pass no text.
  virtual void ShellExecuteA(TWindowHandle Owner, const std::string& Operation,
                             const std::string& File, const std::string& Parameters,
                             const std::string& Directory, int ShowCommand) = 0;
  // The pointer's position in screen pixels.
  virtual void GetCursorPos(std::int32_t& X, std::int32_t& Y) = 0;
  // Every monitor of the virtual screen as the system reports it, each with its DPI (96 where
  // the system cannot tell); empty when the report fails.
  virtual std::vector<TMonitor> EnumDisplayMonitors() = 0;
  // From now on the run ends soon after Window is gone: the calling thread's message boxes are
  // closed and its message loop is asked to quit. Checked a few times a second by a timer that
  // the thread's modal loops dispatch too, so that no box keeps the run alive.
  virtual void EndWithWindow(TWindowHandle Window) = 0;
};

// The implementation in force: the system's unless a test has installed another.
TSystemCalls& SystemCalls();
// Installs Calls (nullptr: the system's again) and returns the one it replaces.
TSystemCalls* InstallSystemCalls(TSystemCalls* Calls);

// The Win32 values the callers pass through this interface, under names of their own because
// <windows.h> defines the usual ones as macros.
namespace WinApi {
constexpr int SwHide = 0, SwShowNormal = 1, SwShowMaximized = 3, SwShowMinNoActive = 7;
constexpr int GwlWndProc = -4, GwlStyle = -16, GwlExStyle = -20;
constexpr std::int32_t WsChild = 0x40000000, WsDisabled = 0x08000000;
constexpr std::int32_t WsExTopmost = 0x08, WsExToolWindow = 0x80;
constexpr std::uint32_t SpiSetScreenSaverRunning = 97;
constexpr std::uint32_t WmSysCommand = 0x0112, ScScreenSave = 0xF140, WmDisplayChange = 0x007E;
constexpr std::uint32_t MbOk = 0x0, MbIconError = 0x10, MbIconInformation = 0x40,
                        MbTaskModal = 0x2000;
constexpr int IdOk = 1, IdCancel = 2;
}  // namespace WinApi
