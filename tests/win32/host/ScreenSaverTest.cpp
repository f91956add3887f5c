// TScreenSaver over a recording system-calls implementation: the mode selection, the order of
// each mode's events and set-up, the exact calls each mode and the destruction make, and what the
// set-ups do to the form. The window hook is also run for real.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include "host/ScreenSaver.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "tests/win32/platform/RecordingSystemCalls.h"

using Calls = std::vector<std::string>;

namespace {

// The handlers that Design sets reach the fixture's recorder through this pointer. It is null
// outside the fixture, so a test that builds the form without it must replace the handlers that
// its mode will raise.
TRecordingSystemCalls* Recorder = nullptr;

// Builds its controls in Design, which runs while the form is being created. The component picks
// and runs its mode in that same creation, so a test can shape the outcome only through Setup, not
// by changing the finished form.
class TTestForm : public TForm {
 public:
  using TForm::TForm;
  // Static because CreateForm makes the form itself and leaves no place to pass anything in. It
  // must be set before the creation and stays set until it is replaced.
  static inline std::function<void(TTestForm&)> Setup;
  TScreenSaver* ScreenSaver = nullptr;
  TPanel* CfgBox = nullptr;
  TPanel* LowerCaseCfgBox = nullptr;
  TPanel* Panel2 = nullptr;
  TButton* Button1 = nullptr;
  std::vector<UINT> SysCommands;

  void WndProc(TMessage& Message) override {
    // The low four bits of a system command are reserved for Windows and must be masked off before
    // comparing: 0xF142 is logged as 0xF140. The entry is made before the form reacts, so a
    // command is logged whatever the form then does with it.
    if (Message.Msg == WM_SYSCOMMAND) SysCommands.push_back(UINT(Message.WParam & 0xFFF0));
    TForm::WndProc(Message);
  }

 protected:
  // Sets everything the component reads later in the creation. The order within matters: controls
  // first, then the component that refers to CfgBox, then the logging handlers, and Setup at the
  // end.
  void Design() override {
    SetName("TestForm");
    SetBounds(195, 110, 495, 357);
    Panel2 = MakePanel("Panel2", 0, 0);
    CfgBox = MakePanel("CfgBox", 8, 144);
    LowerCaseCfgBox = MakePanel("cfgbox", 20, 20);
    Button1 = new TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(CfgBox);
    // These numbers show the preview's scaling by 152 / 495: 99 becomes 30.4 and ends as 30, 33
    // becomes 10.1 and ends as 10, 66 becomes 20.3 and ends as 20.
    Button1->SetBounds(99, 33, 99, 66);
    ScreenSaver = new TScreenSaver(this);
    ScreenSaver->SetName("ScreenSaver");
    ScreenSaver->ConfigurationBoxStyle = cbsPanel;
    ScreenSaver->ConfigurationBoxPanel = CfgBox;
    // Keeps only the pointer to the name, which is enough because string literals are passed.
    // Recorder is read when the event fires, not when the handler is made.
    auto LogEvent = [](const char* Name) { return [Name](TObject*) { Recorder->Log(Name); }; };
    ScreenSaver->OnPreviewActive = LogEvent("OnPreviewActive");
    ScreenSaver->OnMainSaverActive = LogEvent("OnMainSaverActive");
    ScreenSaver->OnConfigBoxActive = LogEvent("OnConfigBoxActive");
    ScreenSaver->OnPasswordSet = LogEvent("OnPasswordSet");
    ScreenSaver->OnBeforePreviewActive = LogEvent("OnBeforePreviewActive");
    ScreenSaver->OnBeforeMainSaverActive = LogEvent("OnBeforeMainSaverActive");
    ScreenSaver->OnBeforeConfigBoxActive = LogEvent("OnBeforeConfigBoxActive");
    ScreenSaver->OnBeforePasswordSet = LogEvent("OnBeforePasswordSet");
    // Runs last, so whatever a test sets here wins over the defaults above.
    if (Setup) Setup(*this);
  }

 private:
  // The form owns the panel through the constructor argument and shows it through SetParent. The
  // size of 393 by 177 is the client size that the configuration test expects the form to take
  // from CfgBox.
  TPanel* MakePanel(const char* Name, int Left, int Top) {
    auto* Panel = new TPanel(this);
    Panel->SetName(Name);
    Panel->SetParent(this);
    Panel->SetBounds(Left, Top, 393, 177);
    return Panel;
  }
};

// Gives a test a command line, a form built under it and the log of what happened. The log is not
// cleared between two builds in one test; such tests note its size first and compare only what was
// added.
class ScreenSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder = &Calls_;
    Application->SetTitle("Screen Saver");
    // The first title leads to the application's own window, so the set-up may hide it. The second
    // is a foreign window with the handle 0x200, which the configuration mode looks up by its
    // title.
    Calls_.Windows = {{"Screen Saver", Application->Handle()}, {"Display Properties", 0x200}};
  }
  // The form goes first, because its destruction still makes system calls. Setup is emptied since
  // it may refer to locals of the finished test, and the termination is withdrawn because
  // Application is shared with the tests that follow.
  void TearDown() override {
    Form.reset();
    TTestForm::Setup = nullptr;
    Application->CancelTerminate();
    Recorder = nullptr;
  }

  // The command line and Setup must be in place before CreateForm, which already runs the mode. A
  // form from an earlier call would be destroyed only after the new one exists, mixing its calls
  // into the log, so tests that build repeatedly destroy the old form first.
  TTestForm& Build(const std::string& Arguments, std::function<void(TTestForm&)> Setup = nullptr) {
    Calls_.Command = "\"C:\\saver.scr\" " + Arguments;
    TTestForm::Setup = std::move(Setup);
    Form.reset(Application->CreateForm<TTestForm>());
    return *Form;
  }
  // Destroys the form; the calls of its destruction.
  Calls Destroy() {
    // Marks where the destruction starts: if the log has 10 entries here and 13 afterwards, the
    // last 3 are returned.
    const std::size_t Before = Calls_.Calls.size();
    Form.reset();
    return Calls(Calls_.Calls.begin() + std::ptrdiff_t(Before), Calls_.Calls.end());
  }
  Calls Recorded(std::size_t Skip = 0) const {
    return Calls(Calls_.Calls.begin() + std::ptrdiff_t(Skip), Calls_.Calls.end());
  }

  // The order of these members matters. They are destroyed in reverse, so a form that is still
  // there goes while the recorder is installed, and the recorder itself goes last.
  TRecordingSystemCalls Calls_;
  TInstalledSystemCalls Installed{&Calls_};
  std::unique_ptr<TTestForm, TFormDeleter> Form;
};

// What the destruction calls while SystemKeysDisabled and AutoMouseHide are on, whichever mode ran
// and even if none did. Switching one of the two off drops its entry.
const Calls DefaultRestore = {"SystemParametersInfoA(97,0,0)", "ShowCursor(1)"};

// Takes the first list by value, so shared constants such as DefaultRestore and the Hook list can
// be extended without being changed.
Calls Join(Calls A, const Calls& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// --- Full-screen saver ------------------------------------------------------------------------

TEST_F(ScreenSaverTest, FullScreenSetUpHidesReportsStylesAndHooksInOrder) {
  // The two events enclose the whole set-up, and the window hook is its last step. Index -4 is the
  // window procedure: the old one, 0x4000, is read before 0x7000 replaces it, because the hook has
  // to pass messages on to it.
  TTestForm& F = Build("/s");
  EXPECT_EQ(Recorded(), (Calls{"OnBeforeMainSaverActive", "FindWindowA(Screen Saver)=Application",
                                "ShowWindow(Application,0)", "SystemParametersInfoA(97,1,0)",
                                "ShowCursor(0)", "EnumDisplayMonitors()=0",
                                "GetWindowLongA(TestForm,-4)=0x4000",
                                "MakeObjectInstance()=0x7000", "SetWindowLongA(TestForm,-4,0x7000)",
                                "OnMainSaverActive"}));
  // The form's own properties leave no entry in the log, so they are checked separately.
  EXPECT_EQ(F.WindowState(), wsMaximized);
  EXPECT_EQ(F.BorderStyle(), bsNone);
  EXPECT_EQ(F.FormStyle(), fsStayOnTop);
  EXPECT_TRUE(F.ScreenSaver->Hooked());
  EXPECT_FALSE(Application->Terminated());
  // The platform removes the component from the form before deleting it: no procedure is
  // written back to a window that is gone; the hook is released.
  EXPECT_EQ(Destroy(), Join({"FreeObjectInstance(0x7000)"}, DefaultRestore));
}

TEST_F(ScreenSaverTest, AnotherProgramsWindowWithTheTitleIsNotHidden) {
  // The title now leads to 0x100, which is not the application's handle. Without the system keys
  // report and the pointer hiding, the monitor query follows the lookup directly, so a ShowWindow
  // between them would show up in the first three entries.
  Calls_.Windows["Screen Saver"] = 0x100;
  Build("/s", [](TTestForm& T) { T.ScreenSaver->SystemKeysDisabled = T.ScreenSaver->AutoMouseHide = false; });
  const Calls All = Recorded();
  EXPECT_EQ(Calls(All.begin(), All.begin() + 3),
            (Calls{"OnBeforeMainSaverActive", "FindWindowA(Screen Saver)=0x100",
                   "EnumDisplayMonitors()=0"}));
}

TEST_F(ScreenSaverTest, FullScreenPropertiesEachDropTheirStep) {
  // One row is one way to set the component, with the calls of its creation and of its destruction
  // and the state the form ends in.
  struct TCase {
    const char* What;
    std::function<void(TScreenSaver&)> Set;
    Calls Expected;
    Calls ExpectedDestroy;
    TWindowState State;
    TFormBorderStyle Border;
    TFormStyle Style;
  };
  // Common to all rows: the hook and the closing event do not depend on the properties that the
  // rows change.
  const Calls Hook = {"GetWindowLongA(TestForm,-4)=0x4000", "MakeObjectInstance()=0x7000",
                      "SetWindowLongA(TestForm,-4,0x7000)", "OnMainSaverActive"};
  const Calls Hide = {"OnBeforeMainSaverActive", "FindWindowA(Screen Saver)=Application",
                      "ShowWindow(Application,0)"};
  // The rows also show what the destruction depends on. With the gate off, nothing was reported or
  // hidden, yet both restoring calls are made; with one of the two properties off, its restoring
  // call is missing as well. With the three form styles off, the monitors are not queried.
  const TCase Cases[] = {
      {"gate off: only the hook and the events", [](TScreenSaver& S) { S.MainScreenSaver = false; },
       Join({"OnBeforeMainSaverActive"}, Hook), Join({"FreeObjectInstance(0x7000)"}, DefaultRestore),
       wsNormal, bsSizeable, fsNormal},
      {"no system keys report", [](TScreenSaver& S) { S.SystemKeysDisabled = false; },
       Join(Join(Hide, {"ShowCursor(0)", "EnumDisplayMonitors()=0"}), Hook),
       {"FreeObjectInstance(0x7000)", "ShowCursor(1)"},
       wsMaximized, bsNone, fsStayOnTop},
      {"pointer left alone", [](TScreenSaver& S) { S.AutoMouseHide = false; },
       Join(Join(Hide, {"SystemParametersInfoA(97,1,0)", "EnumDisplayMonitors()=0"}), Hook),
       {"FreeObjectInstance(0x7000)", "SystemParametersInfoA(97,0,0)"}, wsMaximized, bsNone,
       fsStayOnTop},
      {"form styles off",
       [](TScreenSaver& S) { S.AutoMaximize = S.AutoBorderLess = S.AutoOnTop = false; },
       Join(Join(Hide, {"SystemParametersInfoA(97,1,0)", "ShowCursor(0)"}), Hook),
       Join({"FreeObjectInstance(0x7000)"}, DefaultRestore), wsNormal, bsSizeable, fsNormal},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::size_t Skip = Calls_.Calls.size();
    // Holding the row by reference is enough, because Setup runs only while Build creates the
    // form.
    TTestForm& F = Build("/s", [&C](TTestForm& T) { C.Set(*T.ScreenSaver); });
    EXPECT_EQ(Recorded(Skip), C.Expected);
    EXPECT_EQ(F.WindowState(), C.State);
    EXPECT_EQ(F.BorderStyle(), C.Border);
    EXPECT_EQ(F.FormStyle(), C.Style);
    // Destroying here, inside the loop, keeps these calls out of the next row's list.
    EXPECT_EQ(Destroy(), C.ExpectedDestroy);
  }
}

TEST_F(ScreenSaverTest, HookRefusesTheScreenSaveCommandAndPassesEverythingElse) {
  Build("/s");
  // The recorder keeps the method that MakeObjectInstance was given under the address it returned.
  // Calling it directly delivers a message to the hook without a real window procedure.
  TWindowMethod& Hook = Calls_.Methods.at(0x7000);
  const std::size_t Skip = Calls_.Calls.size();
  // 0xF140 is SC_SCREENSAVE, and 0xF142 is the same command with a reserved low bit set. Both must
  // be refused, so the hook cannot compare the raw value.
  for (std::uintptr_t Command : {std::uintptr_t(0xF140), std::uintptr_t(0xF142)}) {
    // The result starts as 99, so the 0 expected below can only have been written by the hook.
    TMessage Message{WM_SYSCOMMAND, Command, 0, 99};
    Hook(Message);
    EXPECT_EQ(Message.Result, 0);
  }
  // An empty list means that the refused commands never reached the old procedure.
  EXPECT_EQ(Recorded(Skip), Calls{});
  TMessage Close{WM_SYSCOMMAND, SC_CLOSE, 0, 0};
  Hook(Close);
  TMessage Paint{WM_PAINT, 0, 0, 0};
  Hook(Paint);
  // The entries give the old procedure, the window, the message, and its two parameters. 0x112 is
  // WM_SYSCOMMAND with 0xf060 for SC_CLOSE, and 0xf is WM_PAINT, all passed on unchanged.
  EXPECT_EQ(Recorded(Skip), (Calls{"CallWindowProcA(0x4000,TestForm,0x112,0xf060,0x0)",
                                   "CallWindowProcA(0x4000,TestForm,0xf,0x0,0x0)"}));
}

TEST_F(ScreenSaverTest, FullScreenCoversEveryMonitorAndFollowsTheirChanges) {
  struct TCase {
    const char* Name;
    std::vector<TMonitor> Monitors;
    TRect Covered;  // empty: the form's own monitor
  };
  // The covered area is the smallest rectangle around all monitors. For three monitors, the left
  // edge is 0, the top is -300 from the second, the right is 640 + 320 = 960 from the third, and
  // the bottom is 480 from the first. Coordinates may be negative, since the primary monitor's
  // corner is the origin.
  const TCase Cases[] = {
      {"none reported", {}, TRect{}},
      {"one", {{Bounds(0, 0, 800, 600), true, 96}}, Bounds(0, 0, 800, 600)},
      {"second left of the primary",
       {{Bounds(0, 0, 800, 600), true, 96}, {Bounds(-640, 0, 640, 480), false, 96}},
       Rect(-640, 0, 800, 600)},
      {"second above, third right",
       {{Bounds(0, 0, 640, 480), true, 96}, {Bounds(0, -300, 400, 300), false, 144},
        {Bounds(640, 100, 320, 200), false, 96}},
       Rect(0, -300, 960, 480)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Must precede Build, because the set-up asks for the monitors during the creation.
    Calls_.Monitors = C.Monitors;
    TTestForm& F = Build("/s");
    EXPECT_EQ(F.MaximizedBounds(), C.Covered);
    EXPECT_EQ(F.ScreenSaver->Monitors().Views, LayoutMonitors(C.Monitors).Views);
    if (C.Monitors.size() > 1) {
      // The real window spans them all once shown, whatever the X server's own screen is.
      F.Show();
      EXPECT_EQ(std::vector<int>({F.Left(), F.Top(), F.Width(), F.Height()}),
                std::vector<int>({C.Covered.Left, C.Covered.Top, C.Covered.Width(), C.Covered.Height()}));
    }
    // Frees this form before the next row's Build, which would otherwise create the new one beside
    // it.
    Form.reset();
  }

  // A monitor added while it runs: covered at once, and the slideshow is told.
  Calls_.Monitors = {{Bounds(0, 0, 800, 600), true, 96}};
  int Told = 0;
  TTestForm& F = Build("/s", [&Told](TTestForm& T) { T.ScreenSaver->OnMonitorsChanged = [&Told](TObject*) { ++Told; }; });
  F.Show();
  // Adding the monitor changes nothing yet; the form learns of it only through the message sent
  // below.
  Calls_.Monitors.push_back({Bounds(800, 0, 1024, 768), false, 96});
  TWindowMethod& Hook = Calls_.Methods.at(0x7000);
  const std::size_t Skip = Calls_.Calls.size();
  // The second parameter packs the height above the width: 600 is 0x258 and 800 is 0x320, giving
  // the 0x2580320 in the log.
  TMessage Change{WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600), 0};
  Hook(Change);
  // The old procedure handles the change first, and the monitors are read again only after it.
  EXPECT_EQ(Recorded(Skip), (Calls{"CallWindowProcA(0x4000,TestForm,0x7e,0x20,0x2580320)",
                                   "EnumDisplayMonitors()=2"}));
  EXPECT_EQ(Told, 1);
  EXPECT_EQ(F.ScreenSaver->Monitors().Views.size(), 2u);
  // Side by side the two monitors are 800 + 1024 = 1824 wide, and the taller one gives the height
  // of 768.
  EXPECT_EQ(std::vector<int>({F.Left(), F.Top(), F.Width(), F.Height()}), std::vector<int>({0, 0, 1824, 768}));
  Form.reset();

  // Without the full-screen set-up the form keeps its size and nobody is told.
  Build("/s", [&Told](TTestForm& T) {
    // The gate leaves the hook installed, so the message below still arrives; only the reaction to
    // it must be missing.
    T.ScreenSaver->MainScreenSaver = false;
    T.ScreenSaver->OnMonitorsChanged = [&Told](TObject*) { ++Told; };
  });
  // Looked up again because this form made its own instance.
  Calls_.Methods.at(0x7000)(Change);
  EXPECT_EQ(Told, 1);
  EXPECT_TRUE(Form->ScreenSaver->Monitors().Views.empty());
}

// The hook on a real window: the form's own procedure sees every system command but the one
// that would start another screen saver.
TEST(ScreenSaverHook, RealWindowRefusesScreenSave) {
  // Passes the window, module and monitor calls on to the real implementation, so the hook is
  // truly installed, but supplies a command line that selects the full-screen mode. Calls that act
  // on the whole session, open something or wait for the user do nothing.
  struct TCommandLineOnly : TSystemCalls {
    // Bound while this object is constructed, before it is installed below. Asked for later,
    // SystemCalls() could lead back to this object instead of the real calls.
    TSystemCalls& Real = SystemCalls();
    std::string CommandLine() override { return "saver.scr /s"; }
    TWindowHandle FindWindowA(const std::string& T) override { return Real.FindWindowA(T); }
    void ShowWindow(TWindowHandle W, int C) override { Real.ShowWindow(W, C); }
    void EnableWindow(TWindowHandle W, bool E) override { Real.EnableWindow(W, E); }
    void SetForegroundWindow(TWindowHandle W) override { Real.SetForegroundWindow(W); }
    void SetParent(TWindowHandle C, TWindowHandle P) override { Real.SetParent(C, P); }
    std::int32_t GetWindowLongA(TWindowHandle W, int I) override { return Real.GetWindowLongA(W, I); }
    std::int32_t SetWindowLongA(TWindowHandle W, int I, std::int32_t V) override {
      return Real.SetWindowLongA(W, I, V);
    }
    std::intptr_t CallWindowProcA(TProcAddress P, TWindowHandle W, std::uint32_t M, std::uintptr_t Wp,
                                  std::intptr_t Lp) override {
      return Real.CallWindowProcA(P, W, M, Wp, Lp);
    }
    void AdoptDpiAwarenessOf(TWindowHandle W) override { Real.AdoptDpiAwarenessOf(W); }
    // This and ShowCursor are left empty so that a test run does not alter the system keys or the
    // pointer of the desktop it runs on.
    void SystemParametersInfoA(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void ShowCursor(bool) override {}
    std::string GetSystemDirectoryA() override { return Real.GetSystemDirectoryA(); }
    TModuleHandle LoadLibraryA(const std::string& P) override { return Real.LoadLibraryA(P); }
    TProcAddress GetProcAddress(TModuleHandle M, const std::string& N) override {
      return Real.GetProcAddress(M, N);
    }
    void FreeLibrary(TModuleHandle M) override { Real.FreeLibrary(M); }
    void PwdChangePasswordA(TProcAddress, const std::string&, TWindowHandle, std::uint32_t,
                            std::uint32_t) override {}
    TProcAddress MakeObjectInstance(TWindowMethod M) override { return Real.MakeObjectInstance(std::move(M)); }
    void FreeObjectInstance(TProcAddress I) override { Real.FreeObjectInstance(I); }
    // Answers 1, which is IDOK, without opening a box that would hold up the run until somebody
    // clicks.
    int MessageBoxA(TWindowHandle, const std::string&, const std::string&, std::uint32_t) override {
      return 1;
    }
    void ShellExecuteA(TWindowHandle, const std::string&, const std::string&, const std::string&,
                       const std::string&, int) override {}
    void GetCursorPos(std::int32_t& X, std::int32_t& Y) override { Real.GetCursorPos(X, Y); }
    std::vector<TMonitor> EnumDisplayMonitors() override { return Real.EnumDisplayMonitors(); }
    void EndWithWindow(TWindowHandle) override {}
  } Calls;
  // Declared before the form, so the form is destroyed while these calls are still installed.
  TInstalledSystemCalls Installed(&Calls);
  // The full-screen mode raises these two events, and their logging handlers would use Recorder,
  // which is null here. The close handler answers caNone so that SC_CLOSE leaves the form alive
  // for the checks after it.
  TTestForm::Setup = [](TTestForm& T) {
    T.ScreenSaver->OnMainSaverActive = nullptr;
    T.ScreenSaver->OnBeforeMainSaverActive = nullptr;
    T.OnClose = [](TObject*, TCloseAction& Action) { Action = caNone; };
  };
  std::unique_ptr<TTestForm, TFormDeleter> Form(Application->CreateForm<TTestForm>());
  TTestForm::Setup = nullptr;
  HWND Window = reinterpret_cast<HWND>(Form->Handle());
  ASSERT_TRUE(Form->ScreenSaver->Hooked());
  EXPECT_EQ(::SendMessageA(Window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  // The form logs system commands in its own WndProc, so an empty list shows that the hook sits in
  // front of it and stopped the command there.
  EXPECT_TRUE(Form->SysCommands.empty());
  ::SendMessageA(Window, WM_SYSCOMMAND, SC_CLOSE, 0);
  // The control for the check above: another system command does get through, so the empty list
  // was not due to messages failing to arrive.
  EXPECT_EQ(Form->SysCommands, std::vector<UINT>{SC_CLOSE});
  Form.reset();  // the window goes first, then the component; nothing may be left bound
  Application->CancelTerminate();
}

// --- Preview ----------------------------------------------------------------------------------

TEST_F(ScreenSaverTest, PreviewEmbedsTheFormScaledIntoTheGivenWindow) {
  // Values are kept by window and index, -16 for the style and -20 for the extended style. The
  // form takes over both from the preview window, with 0x08000000, WS_DISABLED, added to the
  // first: 0x50000000 becomes 0x58000000.
  Calls_.WindowLongs[{1234, -16}] = 0x50000000;
  Calls_.WindowLongs[{1234, -20}] = 0x4;
  // With AutoMaximize off, the scaling starts from the form's design width of 495, which makes the
  // expected sizes independent of the screen. The handle 1234 appears in the log as 0x4d2.
  TTestForm& F = Build("/p 1234", [](TTestForm& T) { T.ScreenSaver->AutoMaximize = false; });
  EXPECT_EQ(Recorded(), (Calls{"OnBeforePreviewActive", "FindWindowA(Screen Saver)=Application",
                                "ShowWindow(Application,0)", "SetWindowLongA(Application,-20,0x88)",
                                "AdoptDpiAwarenessOf(0x4d2)", "GetWindowLongA(0x4d2,-16)=0x50000000",
                                "SetWindowLongA(TestForm,-16,0x58000000)",
                                "GetWindowLongA(0x4d2,-20)=0x4", "SetWindowLongA(TestForm,-20,0x4)",
                                "SetParent(TestForm,0x4d2)", "EndWithWindow(0x4d2)", "OnPreviewActive"}));
  EXPECT_EQ(F.Position(), poDesigned);
  EXPECT_EQ(std::vector<int>({F.Left(), F.Top(), F.Width(), F.Height()}),
            std::vector<int>({0, 0, 152, 112}));
  // Scaled by 152 / 495, the design width.
  EXPECT_EQ(std::vector<int>({F.Button1->Left(), F.Button1->Top(), F.Button1->Width(),
                              F.Button1->Height()}),
            std::vector<int>({30, 10, 30, 20}));
  // Preview must keep running after its set-up; its end is tied to the given window by
  // EndWithWindow.
  EXPECT_FALSE(Application->Terminated());
  // No FreeObjectInstance here, because the preview installs no hook.
  EXPECT_EQ(Destroy(), DefaultRestore);
}

TEST_F(ScreenSaverTest, PreviewWithAutoMaximizeScalesFromTheScreenWidth) {
  TTestForm& F = Build("/p 1234");
  // With AutoMaximize on, the scaling starts from the screen width, so the expected values are
  // computed from it. MulDiv rounds to the nearest: on a screen 1024 wide, 99 becomes 14.7 and
  // ends as 15, and the font height of -11 becomes -1.6 and ends as -2.
  const int W = Screen->Width();
  EXPECT_EQ(F.Button1->Left(), ::MulDiv(99, 152, W));
  EXPECT_EQ(F.Button1->Width(), ::MulDiv(99, 152, W));
  EXPECT_EQ(F.Font().Height, ::MulDiv(-11, 152, W));
  EXPECT_EQ(F.Width(), 152);
}

TEST_F(ScreenSaverTest, PreviewWithoutAUsableHandleIsNotEmbedded) {
  // The handle is read from the second argument alone, so the one joined on by a colon is not
  // seen. -1 and text that is no number count as no handle too.
  for (const char* Arguments : {"/p:1234", "/p -1", "/p", "/p abc"}) {
    SCOPED_TRACE(Arguments);
    const std::size_t Skip = Calls_.Calls.size();
    TTestForm& F = Build(Arguments);
    EXPECT_EQ(Recorded(Skip), (Calls{"OnBeforePreviewActive", "FindWindowA(Screen Saver)=Application",
                                     "ShowWindow(Application,0)", "SetWindowLongA(Application,-20,0x88)",
                                     "OnPreviewActive"}));
    // The design width shows that nothing was scaled either.
    EXPECT_EQ(F.Width(), 495);
    EXPECT_EQ(Destroy(), DefaultRestore);
  }
}

TEST_F(ScreenSaverTest, PreviewGateOffRaisesOnlyTheEvents) {
  // The handle is usable here, so only the gate can be what keeps the form from being embedded.
  TTestForm& F = Build("/p 1234", [](TTestForm& T) { T.ScreenSaver->PreviewWindow = false; });
  EXPECT_EQ(Recorded(), (Calls{"OnBeforePreviewActive", "OnPreviewActive"}));
  EXPECT_EQ(F.Width(), 495);
}

// --- Configuration ----------------------------------------------------------------------------

TEST_F(ScreenSaverTest, ConfigurationPanelFromDisplayProperties) {
  // Maximizing the form beforehand makes the wsNormal below meaningful: the set-up has to undo it
  // before the form can take the panel's size.
  TTestForm& F = Build("/c:1234", [](TTestForm& T) { T.SetWindowState(wsMaximized); });
  EXPECT_EQ(Recorded(), (Calls{"OnBeforeConfigBoxActive", "FindWindowA(Display Properties)=0x200",
                                "EnableWindow(0x200,0)", "FindWindowA(Display Properties)=0x200",
                                "SetForegroundWindow(0x200)", "OnConfigBoxActive"}));
  // Every other panel is hidden, also the one whose name differs only in case.
  EXPECT_TRUE(F.CfgBox->Visible());
  EXPECT_FALSE(F.LowerCaseCfgBox->Visible());
  EXPECT_FALSE(F.Panel2->Visible());
  // Design put the panel at 8, 144. It is moved to the corner because the client area is made
  // exactly as large as the panel, and any offset would cut part of it off.
  EXPECT_EQ(F.CfgBox->Left(), 0);
  EXPECT_EQ(F.CfgBox->Top(), 0);
  EXPECT_EQ(F.Controls(F.ControlCount() - 1), F.CfgBox);  // in front of its siblings
  EXPECT_EQ(F.WindowState(), wsNormal);
  EXPECT_EQ(F.BorderStyle(), bsDialog);
  EXPECT_EQ(F.ClientWidth(), 393);
  EXPECT_EQ(F.ClientHeight(), 177);
  EXPECT_EQ(F.Position(), poScreenCenter);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(Destroy(), Join({"FindWindowA(Display Properties)=0x200", "EnableWindow(0x200,1)"},
                            DefaultRestore));
}

TEST_F(ScreenSaverTest, ConfigurationWithoutTheLetterCLeavesDisplayPropertiesAlone) {
  // None of these gives the letter C: /x gives X, while a lone / or s has no second character to
  // take. The configuration is still the mode that runs, but only the letter itself permits
  // touching the other program's window.
  for (const char* Arguments : {"", "/x", "/", "s"}) {
    SCOPED_TRACE(Arguments);
    const std::size_t Skip = Calls_.Calls.size();
    Build(Arguments);
    EXPECT_EQ(Recorded(Skip), (Calls{"OnBeforeConfigBoxActive", "OnConfigBoxActive"}));
    // The destruction follows the same rule and does not enable a window that this run had no
    // claim to.
    EXPECT_EQ(Destroy(), DefaultRestore);
  }
}

TEST_F(ScreenSaverTest, ConfigurationMessageBoxStyle) {
  // The dash and the capital letter select the same mode as /c.
  TTestForm& F = Build("-C", [](TTestForm& T) {
    T.ScreenSaver->ConfigurationBoxStyle = cbsMessageDlg;
    T.ScreenSaver->ConfigurationBoxMessage = "Hello";
    T.SetWindowState(wsMaximized);
  });
  // The foreign window is disabled only while the box is open. It is enabled again before it is
  // brought to the front, since a disabled window could not take input there.
  EXPECT_EQ(Recorded(), (Calls{"OnBeforeConfigBoxActive", "FindWindowA(Display Properties)=0x200",
                                "EnableWindow(0x200,0)", "MessageBoxA(0,Hello,Information,0x40)",
                                "FindWindowA(Display Properties)=0x200", "EnableWindow(0x200,1)",
                                "FindWindowA(Display Properties)=0x200",
                                "SetForegroundWindow(0x200)", "OnConfigBoxActive"}));
  EXPECT_EQ(F.WindowState(), wsNormal);
  // Moves the form wholly past the left edge: at a width of 495, Left is -595.
  EXPECT_EQ(F.Left(), -F.Width() - 100);
  EXPECT_FALSE(F.CfgBox->Visible());  // hidden by the load; the message box style never shows it
  // Nothing is left to show once the box is answered, so this style ends the program, unlike the
  // panel style.
  EXPECT_TRUE(Application->Terminated());
  // Enabled once more at the end, although it is enabled already.
  EXPECT_EQ(Destroy(), Join({"FindWindowA(Display Properties)=0x200", "EnableWindow(0x200,1)"},
                            DefaultRestore));
}

TEST_F(ScreenSaverTest, PanelThatIsNotTheFormsFallsBackToTheMessageBox) {
  // Destroyed at the end of this body, before TearDown destroys the form. That works only because
  // the component has dropped its pointer by then, as the null check below confirms.
  TPanel Stranger(nullptr);
  TTestForm& F = Build("/c", [&Stranger](TTestForm& T) { T.ScreenSaver->ConfigurationBoxPanel = &Stranger; });
  EXPECT_EQ(F.ScreenSaver->ConfigurationBoxStyle, cbsMessageDlg);
  EXPECT_EQ(F.ScreenSaver->ConfigurationBoxPanel, nullptr);
  EXPECT_TRUE(F.CfgBox->Visible());  // not the configuration panel: never hidden by the load
  const Calls All = Recorded();
  // Only the message box matters here, so it is searched for instead of comparing the whole list.
  EXPECT_NE(std::find(All.begin(), All.end(),
                      std::string("MessageBoxA(0,") + DefaultConfigurationBoxMessage + ",Information,0x40)"),
            All.end());
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(ScreenSaverTest, ConfigurationGateOffStillEnablesDisplayPropertiesAtTheEnd) {
  // The gate stops the set-up, but the destruction goes by the mode letter alone, so it enables a
  // window that was never disabled.
  TTestForm& F = Build("/c", [](TTestForm& T) { T.ScreenSaver->ConfigurationBox = false; });
  EXPECT_EQ(Recorded(), (Calls{"OnBeforeConfigBoxActive", "OnConfigBoxActive"}));
  EXPECT_FALSE(F.CfgBox->Visible());  // hidden by the load, not shown again
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(Destroy(), Join({"FindWindowA(Display Properties)=0x200", "EnableWindow(0x200,1)"},
                            DefaultRestore));
}

TEST_F(ScreenSaverTest, NoDisplayPropertiesWindowMakesItsCallsNothing) {
  // Without the entry, the lookup yields 0. Both lookups are still made, but no EnableWindow or
  // SetForegroundWindow may follow with a null handle.
  Calls_.Windows.erase("Display Properties");
  Build("/c");
  EXPECT_EQ(Recorded(), (Calls{"OnBeforeConfigBoxActive", "FindWindowA(Display Properties)=0",
                                "FindWindowA(Display Properties)=0", "OnConfigBoxActive"}));
}

// --- Password ---------------------------------------------------------------------------------

TEST_F(ScreenSaverTest, PasswordSettingCallsTheProviderFromTheSystemDirectory) {
  // Library and Function are what the recorder will return for loading and for finding the
  // function; 0 makes that step fail.
  struct TCase {
    const char* Arguments;
    std::string SystemDirectory;
    TModuleHandle Library;
    TProcAddress Function;
    Calls Provider;
  };
  const TCase Cases[] = {
      {"/a 1234", "C:\\windows\\system32", 0x5000, 0x6000,
       {"GetSystemDirectoryA()=C:\\windows\\system32",
        "LoadLibraryA(C:\\windows\\system32\\MPR.DLL)=0x5000",
        "GetProcAddress(0x5000,PwdChangePasswordA)=0x6000",
        "PwdChangePasswordA(0x6000,SCRSAVE,0x4d2,0,0)", "FreeLibrary(0x5000)"}},
      {"/a", "C:\\", 0x5000, 0x6000,
       {"GetSystemDirectoryA()=C:\\", "LoadLibraryA(C:\\MPR.DLL)=0x5000",
        "GetProcAddress(0x5000,PwdChangePasswordA)=0x6000", "PwdChangePasswordA(0x6000,SCRSAVE,0,0,0)",
        "FreeLibrary(0x5000)"}},
      {"/a 0x1f", "C:\\sys", 0x5000, 0x6000,
       {"GetSystemDirectoryA()=C:\\sys", "LoadLibraryA(C:\\sys\\MPR.DLL)=0x5000",
        "GetProcAddress(0x5000,PwdChangePasswordA)=0x6000",
        "PwdChangePasswordA(0x6000,SCRSAVE,0x1f,0,0)", "FreeLibrary(0x5000)"}},
      {"/a 1234", "C:\\sys", 0x5000, 0,
       {"GetSystemDirectoryA()=C:\\sys", "LoadLibraryA(C:\\sys\\MPR.DLL)=0x5000",
        "GetProcAddress(0x5000,PwdChangePasswordA)=0x0", "FreeLibrary(0x5000)"}},
      {"/a 1234", "C:\\sys", 0, 0x6000,
       {"GetSystemDirectoryA()=C:\\sys", "LoadLibraryA(C:\\sys\\MPR.DLL)=0x0"}},
      {"/a 1234", "", 0x5000, 0x6000, {"GetSystemDirectoryA()="}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Arguments) + " in [" + C.SystemDirectory + "]");
    Calls_.SystemDirectory = C.SystemDirectory;
    Calls_.Library = C.Library;
    Calls_.PasswordChange = C.Function;
    const std::size_t Skip = Calls_.Calls.size();
    TTestForm& F = Build(C.Arguments);
    // These steps come before the provider and do not depend on whether it can be found, so they
    // are the same for all rows.
    Calls Expected = {"OnBeforePasswordSet", "FindWindowA(Screen Saver)=Application", "ShowWindow(Application,0)",
                      "SetWindowLongA(Application,-20,0x88)"};
    Expected = Join(Join(Expected, C.Provider), {"OnPasswordSet"});
    EXPECT_EQ(Recorded(Skip), Expected);
    EXPECT_EQ(F.WindowState(), wsMinimized);
    // The program ends after this mode even when the password function could not be called.
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Destroy(), DefaultRestore);
    // Application is shared by the rows, so a termination left standing would let the next row's
    // check pass without cause.
    Application->CancelTerminate();
  }
}

TEST_F(ScreenSaverTest, PasswordGateOffRaisesOnlyTheEventsAndDoesNotEnd) {
  // With the gate off, the mode does not end the program, so a handler could put its own dialog in
  // place of the provider.
  TTestForm& F = Build("/a 1234", [](TTestForm& T) { T.ScreenSaver->PasswordSetting = false; });
  EXPECT_EQ(Recorded(), (Calls{"OnBeforePasswordSet", "OnPasswordSet"}));
  EXPECT_EQ(F.WindowState(), wsNormal);
  EXPECT_FALSE(Application->Terminated());
}

// --- Loading ----------------------------------------------------------------------------------

TEST_F(ScreenSaverTest, AutoEnableOffRunsNoMode) {
  // Turns off the choice of a mode altogether, so not even the events are raised. The restoring
  // calls at the end are made regardless.
  TTestForm& F = Build("/s", [](TTestForm& T) { T.ScreenSaver->AutoEnable = false; });
  EXPECT_EQ(Recorded(), Calls{});
  EXPECT_FALSE(F.CfgBox->Visible());  // the panel is still hidden by the load
  EXPECT_EQ(Destroy(), DefaultRestore);
}

TEST_F(ScreenSaverTest, PanelIsHiddenBeforeTheModeRuns) {
  for (const bool Hide : {true, false}) {
    SCOPED_TRACE(Hide);
    // The first event of the mode is the earliest point at which a handler can look at the form,
    // so the panel's state there shows whether it was hidden before the mode began.
    bool VisibleInBefore = true;
    Build("/s", [&](TTestForm& T) {
      T.ScreenSaver->AutoPanelHide = Hide;
      T.ScreenSaver->OnBeforeMainSaverActive = [&T, &VisibleInBefore](TObject*) {
        VisibleInBefore = T.CfgBox->Visible();
      };
    });
    EXPECT_EQ(VisibleInBefore, !Hide);
    // The handler refers to a local of this round, so the form must go before the round ends.
    Destroy();
  }
}

TEST_F(ScreenSaverTest, DefaultsAndEventSender) {
  // Has no owner and never passes through Design, so it shows the values set by the constructor.
  // They differ from the form's: the style here is the message box.
  TScreenSaver Component(nullptr);
  EXPECT_TRUE(Component.AutoEnable && Component.AutoMaximize && Component.AutoBorderLess &&
              Component.AutoOnTop && Component.AutoMouseHide && Component.AutoPanelHide &&
              Component.PreviewWindow && Component.MainScreenSaver && Component.ConfigurationBox &&
              Component.SystemKeysDisabled && Component.PasswordSetting);
  EXPECT_EQ(Component.ConfigurationBoxStyle, cbsMessageDlg);
  EXPECT_EQ(Component.ConfigurationBoxPanel, nullptr);
  EXPECT_FALSE(Component.ConfigurationBoxMessage.empty());
  TObject* Sender = nullptr;
  Build("/s", [&Sender](TTestForm& T) { T.ScreenSaver->OnMainSaverActive = [&Sender](TObject* S) { Sender = S; }; });
  // The sender is the component, not the form that owns it.
  EXPECT_EQ(Sender, Form->ScreenSaver);
}

TEST_F(ScreenSaverTest, HandlerFailureLeavesTheCreationAndRestores) {
  const std::size_t Skip = Calls_.Calls.size();
  EXPECT_THROW(Build("/s", [](TTestForm& T) {
                 // Throws from the last event, when the system keys are reported, the pointer is
                 // hidden and the hook is installed, so there is the most to undo.
                 T.ScreenSaver->OnMainSaverActive = [](TObject*) { throw EReadError(); };
               }),
               EReadError);
  EXPECT_EQ(Application->MainForm(), nullptr);
  const Calls All = Recorded(Skip);
  // The exception leaves CreateForm, so the fixture never receives a form. The last three calls
  // therefore come from the clean-up within the creation itself.
  EXPECT_EQ(Calls(All.end() - 3, All.end()), Join({"FreeObjectInstance(0x7000)"}, DefaultRestore));
}

// In the design environment a second component, or one whose owner is no form, never comes into
// being; a component there changes nothing in the system when it goes.
TEST(ScreenSaverDesign, PlacementChecksAndNoRestoringCalls) {
  // This test runs without the fixture and checks the log at the end of the inner block, after the
  // form and its component are gone.
  TRecordingSystemCalls Recording;
  TInstalledSystemCalls Installed(&Recording);
  {
    TForm Form(nullptr);
    Form.SetDesigning(true);
    // The form owns the component and deletes it, so the pointer need not be kept.
    new TScreenSaver(&Form);
    EXPECT_THROW(new TScreenSaver(&Form), TDuplicateComponent);
    // A constructor that throws must also leave the owner's list: the count stays at 1 and holds
    // no pointer to the refused component.
    EXPECT_EQ(Form.ComponentCount(), 1);
    TPanel Panel(nullptr);
    Panel.SetDesigning(true);
    EXPECT_THROW(new TScreenSaver(&Panel), TFormNotOwner);
    EXPECT_EQ(Panel.ComponentCount(), 0);
  }
  EXPECT_EQ(Recording.Calls, Calls{});
  // At run time neither check is made.
  TForm Form(nullptr);
  new TScreenSaver(&Form);
  EXPECT_NO_THROW(new TScreenSaver(&Form));
}

// --- The command line -------------------------------------------------------------------------

TEST(CommandLine, ModeLetterAndArguments) {
  struct TCase {
    const char* Line;
    const char* Letter;
    const char* Second;
  };
  // The letter is the second character of the first argument in upper case, whatever stands before
  // it. Quotes join text and are dropped, so a"b c"d is the single argument ab cd, whose letter is
  // B. A lone s has no second character and gives none.
  const TCase Cases[] = {
      {"saver.scr", "", ""},
      {"saver.scr /s", "S", ""},
      {"saver.scr -S", "S", ""},
      {"saver.scr /Save", "S", ""},
      {"saver.scr /screen", "S", ""},
      {"\"C:\\Program Files\\saver.scr\" \"/s\"", "S", ""},
      {"saver.scr /c:1234", "C", ""},
      {"saver.scr /p 1234", "P", "1234"},
      {"saver.scr /p:1234", "P", ""},
      {"saver.scr /a\t  1234", "A", "1234"},
      {"saver.scr s", "", ""},
      {"saver.scr /", "", ""},
      {"saver.scr /x", "X", ""},
      {"saver.scr   \"/p\"  \"12 34\"", "P", "12 34"},
      {"saver.scr a\"b c\"d e", "B", "e"},
      {"\"C:\\my saver.scr\"", "", ""},
      {"", "", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    EXPECT_EQ(ModeLetter(C.Line), C.Letter);
    // Index 0 is the program, 1 the mode and 2 the handle, so a handle joined to the mode by a
    // colon is not found here.
    EXPECT_EQ(ParamStr(C.Line, 2), C.Second);
  }
  // Control characters separate arguments just as blanks do, and the program's name is not part of
  // the result. The literal is split after \x01 because the e would otherwise be read as another
  // hexadecimal digit.
  EXPECT_EQ(CommandLineArguments("x \"a b\"c d\x01" "e"), (std::vector<std::string>{"a bc", "d", "e"}));
}

TEST(CommandLine, HandleConversion) {
  struct TCase {
    const char* Text;
    // No value means no usable handle, which differs from the number 0.
    std::optional<std::int32_t> Value;
  };
  // Hexadecimal text may use all 32 bits, so $80000000 wraps to the smallest number while the
  // decimal 2147483648 is out of range. -1 and $FFFFFFFF are the same bits, and both yield no
  // value. Blanks are accepted in front but not behind.
  const TCase Cases[] = {
      {"1234", 1234},
      {"   1234", 1234},
      {"+7", 7},
      {"-5", -5},
      {"$1F", 31},
      {"0x1f", 31},
      {"0X1F", 31},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"$80000000", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"-1", std::nullopt},
      {"$FFFFFFFF", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12a", std::nullopt},
      {"1234 ", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"-", std::nullopt},
      {"1F", std::nullopt},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(HandleFromText(C.Text), C.Value);
  }
}

}  // namespace
