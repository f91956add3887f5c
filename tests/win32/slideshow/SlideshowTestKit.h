// What the slideshow window tests share: packages built in the test from pictures made in the
// test, a private temporary directory, a stand-in media player, and the window built as the
// program builds it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Builder.h"
#include "gif/GIFImage.h"
#include "graphics/Graphics.h"
#include "platform/media/MediaPlayer.h"
#include "slideshow/savermain.h"
#include "tests/TestStub.h"
#include "tests/support/SyntheticBmp.h"
#include "tests/win32/platform/RecordingSystemCalls.h"

// Gives a window test its own directory, registry key, recorded system calls and a media player
// that only logs. SetUp resets the global package state and writes the stub; a test then calls
// Package, which leaves the file name in a static member of the window class, and after it Start,
// which creates the window. The other helpers plant or read back files, registry values and logged
// calls. TearDown drops the window first, then the hooks, the key and the directory.
class TStandInPlayer : public IMediaPlayer {
 public:
  explicit TStandInPlayer(std::vector<std::string>& Log) : FLog(Log) {}
  void SetFileName(const std::string& FileName) override { FFileName = FileName; }
  const std::string& FileName() const override { return FFileName; }
  void Open() override { FLog.push_back("Open(" + FFileName + ")"); }
  void SetNotify(bool Notify) override { FLog.push_back(std::string("Notify(") + (Notify ? "1" : "0") + ")"); }
  void Play() override { FLog.push_back("Play"); }
  void Close() override { FLog.push_back("Close"); }
  TMPNotifyValues NotifyValue() const override { return nvSuccessful; }
  // The handler is dropped, so this player never reports the end of a playback.
  void SetOnNotify(TNotifyEvent) override {}

 private:
  std::vector<std::string>& FLog;
  std::string FFileName;
};

class TSlideshowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGraphicFormats();
    RegisterGIFImage();
    static int Serial = 0;
    // The process id separates parallel runs and the counter the tests within one: the second test
    // of process 4120 gets "4120-2", which also makes its title and registry key unique.
    Id = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Serial);
    char Base[MAX_PATH];
    GetTempPathA(MAX_PATH, Base);
    // Read before TMP and TEMP are redirected below, because GetTempPathA follows them; TearDown
    // puts this path back.
    OldTmp = Base;
    Dir = OldTmp + "sstest-" + Id + "\\";
    CreateDirectoryA(Dir.c_str(), nullptr);
    CreateDirectoryA((Dir + "tmp").c_str(), nullptr);
    // The pieces go to a temporary directory of this test's own.
    SetEnvironmentVariableA("TMP", (Dir + "tmp").c_str());
    SetEnvironmentVariableA("TEMP", (Dir + "tmp").c_str());
    Title = "Slideshow " + Id;
    Put("stub.scr", GuiProgramStub(2048));
    Application->SetTitle("Screen Saver");
    PackageHeader = TPackageHeader{};
    PackageExtension = TPackageExtension{};
    ImageTable.clear();
    CurrentImage = 0;
    // The factory captures this fixture, so TearDown must clear it before the fixture is gone.
    TSSWindow::MakeMediaPlayer = [this] { return std::make_unique<TStandInPlayer>(PlayerLog); };
  }
  void TearDown() override {
    Window.reset();
    Application->OnMessage = nullptr;
    Application->CancelTerminate();
    TSSWindow::PackageFileName.clear();
    TSSWindow::MakeMediaPlayer = nullptr;
    TImage::FadeClock = nullptr;
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str());
    SetEnvironmentVariableA("TMP", OldTmp.c_str());
    SetEnvironmentVariableA("TEMP", OldTmp.c_str());
    std::string Command = "cmd /c rmdir /s /q \"" + Dir + "\" >nul 2>nul";
    (void)std::system(Command.c_str());
  }

  std::string Put(const std::string& Name, const std::string& Content) {
    // The temporary stream closes at the end of the statement, so the file is complete when its
    // path is returned; binary mode keeps line feed bytes unchanged.
    std::ofstream(Dir + Name, std::ios::binary) << Content;
    return Dir + Name;
  }
  std::string Put(const std::string& Name, const std::vector<std::uint8_t>& Content) {
    return Put(Name, std::string(Content.begin(), Content.end()));
  }
  // A package of the given pictures over the stub, with the options set by Configure.
  std::string Package(const std::vector<std::string>& Pictures, const std::function<void(TShowProject&)>& Configure = nullptr) {
    TShowProject O;
    O.Output = Dir + "saver.scr";
    O.Stub = Dir + "stub.scr";
    O.Title = Title;
    O.Pictures.assign(Pictures.begin(), Pictures.end());
    // Runs after the defaults, so it may replace any of them, even Output, which is read again
    // below.
    if (Configure) Configure(O);
    BuildScreenSaver(O);
    TSSWindow::PackageFileName = O.Output;
    return O.Output;
  }
  // Builds the main window as the program does, with Arguments on the command line.
  TSSWindow& Start(const std::string& Arguments) {
    Calls.Command = "\"C:\\saver.scr\" " + Arguments;
    // The new form is created before reset deletes the old one; a test that starts twice resets
    // Window first if the two must not coexist.
    Window.reset(Application->CreateForm<TSSWindow>());
    return *Window;
  }
  std::vector<std::string> TempFiles() {
    std::vector<std::string> Names;
    WIN32_FIND_DATAA Found;
    HANDLE Find = FindFirstFileA((Dir + "tmp\\*").c_str(), &Found);
    // A missing directory gives the same empty list as an empty one.
    if (Find == INVALID_HANDLE_VALUE) return Names;
    do {
      const std::string Name = Found.cFileName;
      if (Name != "." && Name != "..") Names.push_back(Name);
    } while (FindNextFileA(Find, &Found));
    FindClose(Find);
    return Names;
  }
  bool StoredDword(const char* Name, DWORD& Value) {
    HKEY K = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str(), 0, KEY_READ, &K) != ERROR_SUCCESS)
      return false;
    DWORD Type = 0, Size = sizeof Value;
    // Size goes in as the room in Value, so longer data fails. A four-byte value of another type
    // is copied into Value before the type check returns false.
    const bool Ok = RegQueryValueExA(K, Name, nullptr, &Type, reinterpret_cast<BYTE*>(&Value), &Size) == ERROR_SUCCESS &&
                    Type == REG_DWORD;
    RegCloseKey(K);
    return Ok;
  }
  void StoreValue(const char* Name, DWORD Type, const void* Data, DWORD Size) {
    HKEY K = nullptr;
    // Creates the key if it is absent, so a test can store settings before Start.
    RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Veltoramix\\" + Title).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &K, nullptr);
    RegSetValueExA(K, Name, 0, Type, static_cast<const BYTE*>(Data), Size);
    RegCloseKey(K);
  }
  bool Logged(const std::string& Line) const {
    for (const auto& L : Calls.Calls)
      if (L == Line) return true;
    return false;
  }

  std::string Id, Dir, OldTmp, Title;
  TRecordingSystemCalls Calls;
  // Members are destroyed in reverse order, so this one goes before the Calls it points to, and
  // Window before both.
  TInstalledSystemCalls Installed{&Calls};
  std::vector<std::string> PlayerLog;
  std::unique_ptr<TSSWindow, TFormDeleter> Window;
};
