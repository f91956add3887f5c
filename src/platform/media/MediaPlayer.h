// The media player: one sound file at a time over the Media Control Interface, with the device
// chosen by MCI from the file's extension, played in the background, and the end of a command
// reported back on the GUI thread.
//
// IMediaPlayer is what the program relies on, so that the sound logic can run against a
// recording stand-in; TMediaPlayer is the real one (Windows only, over winmm).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rtl/SysUtils.h"

// An MCI command that failed where the caller must know: the text is MCI's own error text.
class EMCIDeviceError : public Exception {
  using Exception::Exception;
};

// The outcome of a reported command, from the MM_MCINOTIFY message's wParam.
enum TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

// MCI's wParam values: MCI_NOTIFY_SUCCESSFUL 1, _SUPERSEDED 2, _ABORTED 4, _FAILURE 8. Anything
// else is not a report MCI defines, and is taken as a failure so that nothing repeats on it.
constexpr TMPNotifyValues NotifyValueFromMCI(std::uintptr_t WParam) {
  switch (WParam) {
    case 1: return nvSuccessful;
    case 2: return nvSuperseded;
    case 4: return nvAborted;
    default: return nvFailure;
  }
}

// What the device is doing, from MCI_STATUS_MODE; mpNotReady also when no device is open.
enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

class IMediaPlayer {
 public:
  using TNotifyEvent = std::function<void(IMediaPlayer& Sender)>;

  virtual ~IMediaPlayer() = default;

  // Names the file for the next Open.
  virtual void SetFileName(const std::string& FileName) = 0;
  virtual const std::string& FileName() const = 0;

  // Opens FileName, closing a device that is still open. EMCIDeviceError when MCI cannot.
  virtual void Open() = 0;
  // Asks (or declines) an end-of-command report for the next command only. Without a request,
  // Play reports and the other commands do not.
  virtual void SetNotify(bool Notify) = 0;
  // Plays in the background from the current position; a sound that has run to its end starts
  // again from its beginning. MCI errors are kept in Error(); EMCIDeviceError only when no
  // device is open.
  virtual void Play() = 0;
  // Stops and closes the device, releasing the file. Nothing happens when none is open.
  virtual void Close() = 0;

  // The outcome of the last reported command.
  virtual TMPNotifyValues NotifyValue() const = 0;
  // Raised on the GUI thread after NotifyValue is set.
  virtual void SetOnNotify(TNotifyEvent Handler) = 0;
};

// The player over MCI. The reports arrive at a hidden message-only window that the player owns,
// created on the constructing thread, which must be the thread that runs the message loop.
class TMediaPlayer final : public IMediaPlayer {
 public:
  TMediaPlayer();
  ~TMediaPlayer() override;  // closes the device
  TMediaPlayer(const TMediaPlayer&) = delete;
  TMediaPlayer& operator=(const TMediaPlayer&) = delete;

  void SetFileName(const std::string& FileName) override { FFileName = FileName; }
  const std::string& FileName() const override { return FFileName; }

  void Open() override;
  void SetNotify(bool Notify) override { FNotifyRequest = Notify; }
  void Play() override;
  void Close() override;

  TMPNotifyValues NotifyValue() const override { return FNotifyValue; }
  void SetOnNotify(TNotifyEvent Handler) override { FOnNotify = std::move(Handler); }

  // Rewind before playing a sound that stands at its end; on by default.
  bool AutoRewind() const { return FAutoRewind; }
  void SetAutoRewind(bool AutoRewind) { FAutoRewind = AutoRewind; }

  // The device's state, its position and its length in its own time format (0 when none is
  // open). Each asks MCI and sets Error().
  TMPModes Mode();
  std::uint32_t Position();
  std::uint32_t Length();

  // The MCI device ID, 0 when no device is open.
  std::uint32_t DeviceID() const { return FDeviceID; }
  // The MCI error of the last command (0: none) and its text.
  std::uint32_t Error() const { return FError; }
  std::string ErrorMessage() const;

  // For the window procedure: an MM_MCINOTIFY that reached the player's window.
  void MCINotify(std::uintptr_t WParam, std::uint32_t DeviceID);

 private:
  // The notify request of the next command, used up by that command.
  bool TakeNotifyRequest(bool Default);
  std::uint32_t MCIStatus(std::uint32_t Item);
  bool AtEnd();

  struct TWindow;
  std::unique_ptr<TWindow> FWindow;
  std::string FFileName;
  std::uint32_t FDeviceID = 0;
  std::uint32_t FError = 0;
  std::optional<bool> FNotifyRequest;
  bool FAutoRewind = true;
  bool FPlayReportDue = false;  // the next report is the outcome of a play
  bool FPlayEnded = false;      // ... and it said the play ran to its end
  TMPNotifyValues FNotifyValue = nvSuccessful;
  TNotifyEvent FOnNotify;
};
