// A system-calls implementation that records every call with its arguments, one line each, and
// answers from tables the test fills. Windows of this layer are written by their Name, the
// application window as "Application", other handles in hexadecimal.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/SystemCalls.h"

// Stands in for the system below the platform layer, so a test can check which calls were made and
// steer what they return. An override formats its arguments, with window handles going through
// NameOf, hands the line to Log, and returns a field the test may have set or a fixed value;
// CommandLine is the one override that leaves no line. Window procedures passed to
// MakeObjectInstance stay in Methods until freed, so a test can invoke them itself.
// TInstalledSystemCalls makes a recorder current and puts the previous implementation back when it
// goes, so the recorder has to outlive it.
class TRecordingSystemCalls : public TSystemCalls {
 public:
  std::string Command = "saver.scr";
  std::map<std::string, TWindowHandle> Windows;  // by title
  // Keyed by window and index together. A pair that is absent reads as 0x4000, and SetWindowLongA
  // does not write here, so a test that wants a changed value to be read back stores it itself.
  std::map<std::pair<TWindowHandle, int>, std::int32_t> WindowLongs;
  std::string SystemDirectory = "C:\\windows\\system32";
  TModuleHandle Library = 0x5000;       // what LoadLibraryA gives; 0: it fails
  TProcAddress PasswordChange = 0x6000;  // what GetProcAddress gives; 0: not found
  // Stays the same until the test changes it: a second MakeObjectInstance with the same value
  // replaces the first procedure in Methods, so a test that needs two at once sets a new value in
  // between.
  TProcAddress NextInstance = 0x7000;
  int MessageBoxResult = WinApi::IdOk;
  std::vector<std::string> Calls;

  static std::string Hex(std::uintptr_t Value) {
    char Text[24];
    // The cast keeps the low 32 bits, so a line has the same form in 32-bit and 64-bit builds:
    // 0x5000 gives "0x5000", and at most ten characters and the terminator are written.
    std::snprintf(Text, sizeof Text, "0x%x", unsigned(Value));
    return Text;
  }
  // Zero is answered first, so a null handle reads "0" and not "0x0". The application window is
  // tested before the controls, and a handle that belongs to neither falls through to Hex.
  static std::string NameOf(TWindowHandle Window) {
    if (Window == 0) return "0";
    if (Window == Application->Handle()) return "Application";
    if (TWinControl* Control = TWinControl::FromHandle(Window)) return Control->Name();
    return Hex(Window);
  }
  void Log(std::string Line) { Calls.push_back(std::move(Line)); }

  std::string CommandLine() override { return Command; }
  TWindowHandle FindWindowA(const std::string& Title) override {
    auto It = Windows.find(Title);
    // A title missing from Windows gives 0, which is logged as "FindWindowA(Title)=0".
    const TWindowHandle Found = It == Windows.end() ? 0 : It->second;
    Log("FindWindowA(" + Title + ")=" + NameOf(Found));
    return Found;
  }
  void ShowWindow(TWindowHandle Window, int Command) override {
    Log("ShowWindow(" + NameOf(Window) + "," + std::to_string(Command) + ")");
  }
  void EnableWindow(TWindowHandle Window, bool Enable) override {
    // A bool converts to an integer here, so the line ends in 1 or 0, not in true or false.
    Log("EnableWindow(" + NameOf(Window) + "," + std::to_string(Enable) + ")");
  }
  void SetForegroundWindow(TWindowHandle Window) override {
    Log("SetForegroundWindow(" + NameOf(Window) + ")");
  }
  void SetParent(TWindowHandle Child, TWindowHandle NewParent) override {
    Log("SetParent(" + NameOf(Child) + "," + NameOf(NewParent) + ")");
  }
  std::int32_t GetWindowLongA(TWindowHandle Window, int Index) override {
    auto It = WindowLongs.find({Window, Index});
    const std::int32_t Value = It == WindowLongs.end() ? 0x4000 : It->second;
    // A negative value is shown as its 32-bit pattern, so -1 reads 0xffffffff.
    Log("GetWindowLongA(" + NameOf(Window) + "," + std::to_string(Index) + ")=" + Hex(std::uint32_t(Value)));
    return Value;
  }
  std::int32_t SetWindowLongA(TWindowHandle Window, int Index, std::int32_t Value) override {
    Log("SetWindowLongA(" + NameOf(Window) + "," + std::to_string(Index) + "," +
        Hex(std::uint32_t(Value)) + ")");
    // The previous value is not looked up: the answer is 0 even when WindowLongs has an entry for
    // this window and index.
    return 0;
  }
  // Proc is logged but not called, so a message passed on to an earlier window procedure ends here
  // with the result 0.
  std::intptr_t CallWindowProcA(TProcAddress Proc, TWindowHandle Window, std::uint32_t Msg,
                                std::uintptr_t WParam, std::intptr_t LParam) override {
    Log("CallWindowProcA(" + Hex(Proc) + "," + NameOf(Window) + "," + Hex(Msg) + "," + Hex(WParam) +
        "," + Hex(std::uintptr_t(LParam)) + ")");
    return 0;
  }
  void AdoptDpiAwarenessOf(TWindowHandle Window) override {
    Log("AdoptDpiAwarenessOf(" + NameOf(Window) + ")");
  }
  void SystemParametersInfoA(std::uint32_t Action, std::uint32_t Param, std::uint32_t WinIni) override {
    Log("SystemParametersInfoA(" + std::to_string(Action) + "," + std::to_string(Param) + "," +
        std::to_string(WinIni) + ")");
  }
  void ShowCursor(bool Show) override { Log("ShowCursor(" + std::to_string(Show) + ")"); }
  std::string GetSystemDirectoryA() override {
    Log("GetSystemDirectoryA()=" + SystemDirectory);
    return SystemDirectory;
  }
  TModuleHandle LoadLibraryA(const std::string& FullPath) override {
    Log("LoadLibraryA(" + FullPath + ")=" + Hex(Library));
    return Library;
  }
  // Gives the same address for whatever name is asked; the name shows in the log alone.
  TProcAddress GetProcAddress(TModuleHandle Module, const std::string& Name) override {
    Log("GetProcAddress(" + Hex(Module) + "," + Name + ")=" + Hex(PasswordChange));
    return PasswordChange;
  }
  void FreeLibrary(TModuleHandle Module) override { Log("FreeLibrary(" + Hex(Module) + ")"); }
  void PwdChangePasswordA(TProcAddress Proc, const std::string& Provider, TWindowHandle Owner,
                          std::uint32_t Reserved1, std::uint32_t Reserved2) override {
    Log("PwdChangePasswordA(" + Hex(Proc) + "," + Provider + "," + NameOf(Owner) + "," +
        std::to_string(Reserved1) + "," + std::to_string(Reserved2) + ")");
  }
  TProcAddress MakeObjectInstance(TWindowMethod Method) override {
    Methods[NextInstance] = std::move(Method);
    Log("MakeObjectInstance()=" + Hex(NextInstance));
    return NextInstance;
  }
  void FreeObjectInstance(TProcAddress Instance) override {
    // An instance that is not in the map is ignored here, but the call is still logged.
    Methods.erase(Instance);
    Log("FreeObjectInstance(" + Hex(Instance) + ")");
  }
  int MessageBoxA(TWindowHandle Owner, const std::string& Text, const std::string& Caption,
                  std::uint32_t Type) override {
    Log("MessageBoxA(" + NameOf(Owner) + "," + Text + "," + Caption + "," + Hex(Type) + ")");
    return MessageBoxResult;
  }
  void ShellExecuteA(TWindowHandle Owner, const std::string& Operation, const std::string& File,
                     const std::string& Parameters, const std::string& Directory,
                     int ShowCommand) override {
    Log("ShellExecuteA(" + NameOf(Owner) + "," + Operation + "," + File + "," + Parameters + "," +
        Directory + "," + std::to_string(ShowCommand) + ")");
  }

  std::int32_t CursorX = 0, CursorY = 0;  // what GetCursorPos reports
  void GetCursorPos(std::int32_t& X, std::int32_t& Y) override {
    X = CursorX;
    Y = CursorY;
    // Logged after the assignment, since X and Y are outputs and hold the caller's old values
    // before it.
    Log("GetCursorPos()=" + std::to_string(X) + "," + std::to_string(Y));
  }
  void EndWithWindow(TWindowHandle Window) override { Log("EndWithWindow(" + NameOf(Window) + ")"); }

  // What EnumDisplayMonitors reports; empty by default, as a system whose report fails.
  std::vector<TMonitor> Monitors;
  std::vector<TMonitor> EnumDisplayMonitors() override {
    // Just the number of monitors is logged; their contents go to the caller through the returned
    // copy.
    Log("EnumDisplayMonitors()=" + std::to_string(Monitors.size()));
    return Monitors;
  }

  // The window procedures made so far, to deliver messages to them as the system would.
  std::map<TProcAddress, TWindowMethod> Methods;
};

// Installs a recorder for the lifetime of the object.
class TInstalledSystemCalls {
 public:
  // InstallSystemCalls returns the implementation it replaces, which is kept for the destructor.
  // Calls is not owned.
  explicit TInstalledSystemCalls(TSystemCalls* Calls) : FPrevious(InstallSystemCalls(Calls)) {}
  ~TInstalledSystemCalls() { InstallSystemCalls(FPrevious); }
  // A copy would put the previous implementation back a second time, possibly after another one
  // had been installed.
  TInstalledSystemCalls(const TInstalledSystemCalls&) = delete;
  TInstalledSystemCalls& operator=(const TInstalledSystemCalls&) = delete;

 private:
  TSystemCalls* FPrevious;
};
