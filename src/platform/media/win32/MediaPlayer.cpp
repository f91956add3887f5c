#include <windows.h>
#include <mmsystem.h>

#include "platform/media/MediaPlayer.h"
#include "platform/win32/LateBound.h"
#include "rtl/Unicode.h"

namespace {

constexpr const wchar_t* WindowClassName = L"SSMediaPlayerWindow";

// The media library is loaded when a sound is first opened: a show without one never loads it.
MCIERROR SendCommand(MCIDEVICEID Device, UINT Message, DWORD_PTR Flags, DWORD_PTR Params) {
  static const auto Send = LateBound<decltype(&::mciSendCommandW)>(L"winmm.dll", "mciSendCommandW");
  return Send ? Send(Device, Message, Flags, Params) : MCIERR_CANNOT_LOAD_DRIVER;
}

BOOL ErrorString(MCIERROR Code, LPWSTR Text, UINT Length) {
  static const auto Get = LateBound<decltype(&::mciGetErrorStringW)>(L"winmm.dll", "mciGetErrorStringW");
  return Get && Get(Code, Text, Length);
}

// The file name is UTF-8; the wide API opens it whatever the ANSI code page holds.
std::wstring Wide(const std::string& Text) {
  const std::u16string Units = Utf8ToUtf16(Text);
  return std::wstring(Units.begin(), Units.end());
}

std::string MCIErrorText(MCIERROR Code) {
  wchar_t Text[256] = {};
  if (ErrorString(Code, Text, UINT(std::size(Text))) && Text[0])
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(Text));
  return "MCI error " + std::to_string(Code);
}

LRESULT CALLBACK PlayerWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == MM_MCINOTIFY) {
    // An exception cannot unwind through the system's frames of the message dispatch; a report
    // handler that fails has nothing to tell the loop either.
    try {
      if (auto* Player = reinterpret_cast<TMediaPlayer*>(GetWindowLongPtrW(Window, GWLP_USERDATA)))
        Player->MCINotify(WParam, std::uint32_t(LParam));
    } catch (...) {
    }
    return 0;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

ATOM PlayerWindowClass() {
  // Registered once per process and never unregistered: players come and go, the class stays.
  static const ATOM Atom = [] {
    WNDCLASSW Class{};
    Class.lpfnWndProc = PlayerWindowProc;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.lpszClassName = WindowClassName;
    return RegisterClassW(&Class);
  }();
  return Atom;
}

}  // namespace

// The callback window: message-only, so it is never shown, never enumerated and needs no owner.
struct TMediaPlayer::TWindow {
  HWND Handle = nullptr;
  explicit TWindow(TMediaPlayer* Player) {
    if (!PlayerWindowClass()) throw EMCIDeviceError("The media player's window class cannot be registered");
    Handle = CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!Handle) throw EMCIDeviceError("The media player's window cannot be created");
    SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Player));
  }
  ~TWindow() {
    // Reports still queued for this window are dropped with it.
    SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    DestroyWindow(Handle);
  }
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;
};

TMediaPlayer::TMediaPlayer() : FWindow(std::make_unique<TWindow>(this)) {}

TMediaPlayer::~TMediaPlayer() { Close(); }

bool TMediaPlayer::TakeNotifyRequest(bool Default) {
  const bool Notify = FNotifyRequest.value_or(Default);
  FNotifyRequest.reset();
  return Notify;
}

void TMediaPlayer::Open() {
  const bool Notify = TakeNotifyRequest(false);
  Close();
  MCI_OPEN_PARMSW Params{};
  Params.dwCallback = DWORD_PTR(FWindow->Handle);
  const std::wstring FileName = Wide(FFileName);
  Params.lpstrElementName = FileName.c_str();
  // No device type: MCI picks the device registered for the file's extension.
  const MCIERROR Result = SendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT | (Notify ? MCI_NOTIFY : 0),
                                          DWORD_PTR(&Params));
  FError = Result;
  if (Result != 0) throw EMCIDeviceError(MCIErrorText(Result));
  FDeviceID = Params.wDeviceID;
  FPlayReportDue = FPlayEnded = false;
}

std::uint32_t TMediaPlayer::MCIStatus(std::uint32_t Item) {
  MCI_STATUS_PARMS Params{};
  Params.dwItem = Item;
  const MCIERROR Result = SendCommand(FDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&Params));
  FError = Result;
  return Result == 0 ? std::uint32_t(Params.dwReturn) : 0;
}

void TMediaPlayer::Play() {
  if (FDeviceID == 0) throw EMCIDeviceError("No MCI device open");
  const bool Notify = TakeNotifyRequest(true);
  if (FAutoRewind && AtEnd()) {
    MCI_GENERIC_PARMS Seek{};
    FError = SendCommand(FDeviceID, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, DWORD_PTR(&Seek));
    if (FError != 0) return;
  }
  FPlayEnded = false;
  MCI_PLAY_PARMS Params{};
  Params.dwCallback = DWORD_PTR(FWindow->Handle);
  FError = SendCommand(FDeviceID, MCI_PLAY, Notify ? MCI_NOTIFY : 0, DWORD_PTR(&Params));
  FPlayReportDue = Notify && FError == 0;
}

bool TMediaPlayer::AtEnd() {
  // A play that reported its successful end stands at the end of the medium, whatever the
  // position says: Wine's MPEGVideo device gives 0 there, and played on from it, never reports.
  if (FPlayEnded) return true;
  const std::uint32_t Length = MCIStatus(MCI_STATUS_LENGTH);
  if (FError != 0) return false;
  const std::uint32_t Position = MCIStatus(MCI_STATUS_POSITION);
  return FError == 0 && Position == Length;
}

void TMediaPlayer::Close() {
  // A report of the close would name a device that is gone by then (MCINotify drops it), so the
  // request is only used up.
  TakeNotifyRequest(false);
  if (FDeviceID == 0) return;
  MCI_GENERIC_PARMS Params{};
  FError = SendCommand(FDeviceID, MCI_CLOSE, MCI_WAIT, DWORD_PTR(&Params));
  // The ID is given up even when MCI complains: a device that refuses to close is of no further use.
  FDeviceID = 0;
  FPlayReportDue = FPlayEnded = false;
}

std::uint32_t TMediaPlayer::Position() { return FDeviceID ? MCIStatus(MCI_STATUS_POSITION) : 0; }
std::uint32_t TMediaPlayer::Length() { return FDeviceID ? MCIStatus(MCI_STATUS_LENGTH) : 0; }

TMPModes TMediaPlayer::Mode() {
  if (FDeviceID == 0) return mpNotReady;
  switch (MCIStatus(MCI_STATUS_MODE)) {
    case MCI_MODE_STOP: return mpStopped;
    case MCI_MODE_PLAY: return mpPlaying;
    case MCI_MODE_RECORD: return mpRecording;
    case MCI_MODE_SEEK: return mpSeeking;
    case MCI_MODE_PAUSE: return mpPaused;
    case MCI_MODE_OPEN: return mpOpen;
    default: return mpNotReady;
  }
}

std::string TMediaPlayer::ErrorMessage() const { return FError == 0 ? std::string() : MCIErrorText(FError); }

void TMediaPlayer::MCINotify(std::uintptr_t WParam, std::uint32_t) {
  // After a close, a report (the abort of its play, say) is no news. The device ID in lParam is
  // not compared: Wine's MPEGVideo device reports with 0 there, and this window only ever
  // serves one device at a time.
  if (FDeviceID == 0) return;
  FNotifyValue = NotifyValueFromMCI(WParam);
  // A superseded report is of an earlier play; the latest one's is still to come.
  if (FPlayReportDue && FNotifyValue != nvSuperseded) {
    FPlayEnded = FNotifyValue == nvSuccessful;
    FPlayReportDue = false;
  }
  if (FOnNotify) FOnNotify(*this);
}
