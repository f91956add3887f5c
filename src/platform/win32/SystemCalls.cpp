#include "platform/SystemCalls.h"

#include <windows.h>

#include <cwchar>
#include <shellapi.h>

#include <array>
#include <utility>

#include "platform/Forms.h"
#include "platform/win32/LateBound.h"
#include "platform/win32/WinUtil.h"
#include "rtl/SysUtils.h"

namespace {

// Window procedures bound to an object: a fixed set of plain functions, each running the method
// in its slot, rather than code written at run time.
constexpr std::size_t SlotCount = 16;
std::array<TWindowMethod, SlotCount> Slots;

// The slot number is a template argument, so each instance has its own address with the signature
// Windows expects. Exceptions are caught here because they must not unwind through the system code
// that called the procedure; the reply is then whatever Result held.
template <std::size_t I>
LRESULT CALLBACK Trampoline(HWND, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage Message{Msg, WParam, LParam, 0};
  try {
    // An empty slot answers 0 without default handling, so a window needs its former procedure
    // back before its slot is freed.
    if (Slots[I]) Slots[I](Message);
  } catch (const std::exception& E) {
    Application->HandleException(E);
  }
  return Message.Result;
}

template <std::size_t... I>
constexpr std::array<WNDPROC, SlotCount> MakeTrampolines(std::index_sequence<I...>) {
  return {&Trampoline<I>...};
}
constexpr std::array<WNDPROC, SlotCount> Trampolines =
    MakeTrampolines(std::make_index_sequence<SlotCount>());

BOOL CALLBACK AddMonitor(HMONITOR Monitor, HDC, LPRECT, LPARAM Data) {
  MONITORINFO Info{};
  Info.cbSize = sizeof(Info);
  if (!::GetMonitorInfoW(Monitor, &Info)) return TRUE;
  int Dpi = 96;
  // Per-monitor DPI comes from shcore, which systems before Windows 8.1 lack.
  using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto GetDpi = [] {
    HMODULE Shcore = ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return Shcore ? reinterpret_cast<TGetDpiForMonitor>(
                        reinterpret_cast<void*>(::GetProcAddress(Shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT X = 0, Y = 0;
  if (GetDpi && SUCCEEDED(GetDpi(Monitor, 0 /* MDT_EFFECTIVE_DPI */, &X, &Y)) && Y > 0) Dpi = int(Y);
  const RECT& R = Info.rcMonitor;
  reinterpret_cast<std::vector<TMonitor>*>(Data)->push_back(
      {Rect(R.left, R.top, R.right, R.bottom), (Info.dwFlags & MONITORINFOF_PRIMARY) != 0, Dpi});
  return TRUE;
}

TProcAddress AddressOf(WNDPROC Proc) { return reinterpret_cast<TProcAddress>(Proc); }

// The window whose end ends the run, watched by a thread timer.
HWND GEndWith = nullptr;

BOOL CALLBACK CloseMessageBox(HWND Window, LPARAM) {
  wchar_t Class[16] = {};
  ::GetClassNameW(Window, Class, int(std::size(Class)));
  if (std::wcscmp(Class, L"#32770") == 0) ::PostMessageW(Window, WM_CLOSE, 0, 0);
  return TRUE;
}

// Runs at each timer tick and does nothing while the window exists. Once it is gone, the timer
// stops first so that this happens once, then open dialogs are asked to close, and the quit
// message ends the message loop.
void CALLBACK WatchEndWith(HWND, UINT, UINT_PTR Timer, DWORD) {
  if (::IsWindow(GEndWith)) return;
  ::KillTimer(nullptr, Timer);
  ::EnumThreadWindows(::GetCurrentThreadId(), CloseMessageBox, 0);
  ::PostQuitMessage(0);
}

class TWin32SystemCalls final : public TSystemCalls {
 public:
  std::string CommandLine() override { return Utf8Of(std::wstring(::GetCommandLineW())); }

  TWindowHandle FindWindowA(const std::string& Title) override {
    return FromHwnd(::FindWindowW(nullptr, Wide(Title).c_str()));
  }
  void ShowWindow(TWindowHandle Window, int Command) override {
    ::ShowWindow(ToHwnd(Window), Command);
  }
  void EnableWindow(TWindowHandle Window, bool Enable) override {
    ::EnableWindow(ToHwnd(Window), Enable);
  }
  void SetForegroundWindow(TWindowHandle Window) override {
    ::SetForegroundWindow(ToHwnd(Window));
  }
  void SetParent(TWindowHandle Child, TWindowHandle NewParent) override {
    ::SetParent(ToHwnd(Child), ToHwnd(NewParent));
  }
  std::int32_t GetWindowLongA(TWindowHandle Window, int Index) override {
    return ::GetWindowLongW(ToHwnd(Window), Index);
  }
  std::int32_t SetWindowLongA(TWindowHandle Window, int Index, std::int32_t Value) override {
    return ::SetWindowLongW(ToHwnd(Window), Index, Value);
  }
  std::intptr_t CallWindowProcA(TProcAddress Proc, TWindowHandle Window, std::uint32_t Msg,
                                std::uintptr_t WParam, std::intptr_t LParam) override {
    return ::CallWindowProcW(reinterpret_cast<WNDPROC>(Proc), ToHwnd(Window), Msg, WParam, LParam);
  }
  void AdoptDpiAwarenessOf(TWindowHandle Window) override {
    using TGetContext = HANDLE(WINAPI*)(HWND);
    using TSetContext = HANDLE(WINAPI*)(HANDLE);
    auto Get = SystemFunction<TGetContext>("user32.dll", "GetWindowDpiAwarenessContext");
    auto Set = SystemFunction<TSetContext>("user32.dll", "SetThreadDpiAwarenessContext");
    if (!Get || !Set || !::IsWindow(ToHwnd(Window))) return;
    if (HANDLE Context = Get(ToHwnd(Window))) Set(Context);
  }

  void SystemParametersInfoA(std::uint32_t Action, std::uint32_t Param,
                             std::uint32_t WinIni) override {
    UINT Previous = 0;
    ::SystemParametersInfoW(Action, Param, &Previous, WinIni);
  }
  void ShowCursor(bool Show) override { ::ShowCursor(Show); }

  std::string GetSystemDirectoryA() override {
    wchar_t Buffer[MAX_PATH + 1];
    const UINT Length = ::GetSystemDirectoryW(Buffer, UINT(std::size(Buffer)));
    // A length beyond the buffer is the size it would need, not a path.
    if (Length == 0 || Length >= std::size(Buffer)) return std::string();
    return Utf8Of(Buffer, Length);
  }
  TModuleHandle LoadLibraryA(const std::string& FullPath) override {
    // The library's own dependencies come from the system directory too, never from the
    // current directory or the search path.
    HMODULE Module = ::LoadLibraryExW(Wide(FullPath).c_str(), nullptr,
                                      LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!Module && ::GetLastError() == ERROR_INVALID_PARAMETER)  // systems without those flags
      Module = ::LoadLibraryExW(Wide(FullPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return reinterpret_cast<TModuleHandle>(Module);
  }
  TProcAddress GetProcAddress(TModuleHandle Module, const std::string& Name) override {
    return reinterpret_cast<TProcAddress>(
        reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(Module), Name.c_str())));
  }
  void FreeLibrary(TModuleHandle Module) override {
    ::FreeLibrary(reinterpret_cast<HMODULE>(Module));
  }
  void PwdChangePasswordA(TProcAddress Proc, const std::string& Provider, TWindowHandle Owner,
                          std::uint32_t Reserved1, std::uint32_t Reserved2) override {
    using TPwdChangePassword = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, DWORD);
    reinterpret_cast<TPwdChangePassword>(reinterpret_cast<void*>(Proc))(
        Provider.c_str(), ToHwnd(Owner), Reserved1, Reserved2);
  }

  // Takes the lowest free slot; with all 16 in use, the next request throws. An empty Method would
  // leave its slot counted as free.
  TProcAddress MakeObjectInstance(TWindowMethod Method) override {
    for (std::size_t I = 0; I < SlotCount; ++I)
      if (!Slots[I]) {
        Slots[I] = std::move(Method);
        return AddressOf(Trampolines[I]);
      }
    throw Exception("Too many window procedures bound to objects");
  }
  // An address that is not a trampoline matches no slot and changes nothing.
  void FreeObjectInstance(TProcAddress Instance) override {
    for (std::size_t I = 0; I < SlotCount; ++I)
      if (AddressOf(Trampolines[I]) == Instance) Slots[I] = nullptr;
  }

  int MessageBoxA(TWindowHandle Owner, const std::string& Text, const std::string& Caption,
                  std::uint32_t Type) override {
    return ::MessageBoxW(ToHwnd(Owner), Wide(Text).c_str(), Wide(Caption).c_str(), Type);
  }
  void ShellExecuteA(TWindowHandle Owner, const std::string& Operation, const std::string& File,
                     const std::string& Parameters, const std::string& Directory,
                     int ShowCommand) override {
    const std::wstring WideOperation = Wide(Operation), WideParameters = Wide(Parameters),
                       WideDirectory = Wide(Directory);
    auto TextOrNull = [](const std::wstring& S) { return S.empty() ? nullptr : S.c_str(); };
    // The shell's library, and the five it loads, only once something is opened.
    static const auto Execute = LateBound<decltype(&::ShellExecuteW)>(L"shell32.dll", "ShellExecuteW");
    if (Execute)
      Execute(ToHwnd(Owner), TextOrNull(WideOperation), Wide(File).c_str(), TextOrNull(WideParameters),
              TextOrNull(WideDirectory), ShowCommand);
  }
  void EndWithWindow(TWindowHandle Window) override {
    GEndWith = ToHwnd(Window);
    if (::IsWindow(GEndWith)) ::SetTimer(nullptr, 0, 200, WatchEndWith);
  }
  void GetCursorPos(std::int32_t& X, std::int32_t& Y) override {
    POINT P{};
    ::GetCursorPos(&P);
    X = P.x;
    Y = P.y;
  }
  std::vector<TMonitor> EnumDisplayMonitors() override {
    std::vector<TMonitor> Monitors;
    if (!::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&Monitors)))
      Monitors.clear();
    return Monitors;
  }
};

TWin32SystemCalls SystemImplementation;
TSystemCalls* Installed = nullptr;

}  // namespace

TSystemCalls& SystemCalls() { return Installed ? *Installed : SystemImplementation; }

// Returns null when the built-in implementation was active, so the result can be passed back to
// restore the earlier state. Calls is not owned and must outlive its use.
TSystemCalls* InstallSystemCalls(TSystemCalls* Calls) {
  TSystemCalls* Previous = Installed ? Installed : &SystemImplementation;
  Installed = Calls;
  return Previous == &SystemImplementation ? nullptr : Previous;
}
