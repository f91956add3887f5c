// The platform layer on real windows under Wine: how forms are built, loaded, closed and
// destroyed; the main loop's first show and dialog keys; scaling; the controls' values; the
// timer; the registry; the error reports; a main form whose window is destroyed from outside.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <typeinfo>

#include "platform/Dialogs.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Registry.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "tests/win32/platform/RecordingSystemCalls.h"

namespace {

// The forms and components below append to this one list, and the tests compare its entries in
// order. SetUp empties it, and a test that cares about one phase alone clears it again halfway.
std::vector<std::string> Log;

// A component that reports its own loading and destruction, with the state it finds at that moment
// written as a suffix. An entry without a suffix is thus a statement too: "A" means no main form
// was set yet, and "~A" means the component had no owner left and the form no window.
class TLoggingComponent : public TComponent {
 public:
  TLoggingComponent(TComponent* AOwner, const char* AName, TForm* AForm, bool Fail = false)
      : TComponent(AOwner), Form(AForm), FailInLoaded(Fail) {
    SetName(AName);
  }
  // Form is asked for its window here, so the component has to be destroyed while that form can
  // still answer. A component deleted while still in its owner's list would log "~A owned", and
  // one deleted before the window went would log "~A window".
  ~TLoggingComponent() override {
    Log.push_back("~" + Name() + (Owner() ? " owned" : "") +
                  (Form->HandleAllocated() ? " window" : ""));
  }
  void Loaded() override {
    TComponent::Loaded();
    Log.push_back(Name() + (Application->MainForm() ? " main" : ""));
    // The throw comes after the entry is written, so the component that fails shows up in the log
    // as loaded and then as destroyed.
    if (FailInLoaded) throw EReadError();
  }
  TForm* Form;
  bool FailInLoaded;
};

// The form most of the tests share: a client-aligned panel holding two buttons and a label, with
// its loading and creation written to Log. A test adds its own controls or changes these through
// Setup.
class TLoggingForm : public TForm {
 public:
  using TForm::TForm;
  // CreateForm is given no arguments for the form, so a test's additions travel in this static. It
  // has to be set before the form is created and stays set until the next Build or TearDown
  // replaces it.
  static inline std::function<void(TLoggingForm&)> Setup;
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;
  TPanel* Panel = nullptr;
  // In this class Caption is the label, so F.Caption->SetCaption changes the text of the label and
  // not the title of the form.
  TLabel* Caption = nullptr;

  void Loaded() override {
    TForm::Loaded();
    // Written once the base call has returned. As the tests expect "form" before "A", the base
    // call cannot be what loads the components.
    Log.push_back("form");
  }

 protected:
  void Design() override {
    SetName("LoggingForm");
    SetBounds(10, 10, 300, 200);
    OnCreate = [](TObject*) { Log.push_back("create"); };
    Panel = new TPanel(this);
    Panel->SetName("Panel");
    Panel->SetParent(this);
    Panel->SetAlign(alClient);
    OkButton = new TButton(this);
    OkButton->SetParent(Panel);
    OkButton->SetBounds(20, 40, 75, 25);
    OkButton->ModalResult = mrOk;
    CancelButton = new TButton(this);
    CancelButton->SetParent(Panel);
    CancelButton->SetBounds(100, 40, 75, 25);
    CancelButton->ModalResult = mrCancel;
    Caption = new TLabel(this);
    Caption->SetParent(Panel);
    // No size is given: the label takes it from its caption, which the auto-size test below relies
    // on.
    Caption->SetBounds(20, 10, 0, 0);
    Caption->SetCaption("Label");
    // Run last, so that a test's function can use Panel, the buttons and the label, and can
    // override anything set above.
    if (Setup) Setup(*this);
  }
};

using TFormPtr = std::unique_ptr<TLoggingForm, TFormDeleter>;

// Application is shared by the whole process, so what a test changes in it would leak into the
// next one. TearDown therefore puts back the message handler, the show command and the terminate
// request after the form is gone.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { Log.clear(); }
  void TearDown() override {
    Form.reset();
    TLoggingForm::Setup = nullptr;
    Application->OnMessage = nullptr;
    Application->SetShowCommand(-1);
    // Comes after the form's destruction, so a request to end made on the way down is withdrawn
    // too. Left standing, it would make Run in a later test return without showing its form.
    Application->CancelTerminate();
  }
  // CreateForm runs before reset deletes the form held so far, so two forms would exist for a
  // moment and the older one would still be the main form. Tests that build in a loop call
  // Form.reset() first for that reason. If creation throws, Form keeps what it held. The reference
  // returned is valid until Form is reset.
  TLoggingForm& Build(std::function<void(TLoggingForm&)> Setup = nullptr) {
    TLoggingForm::Setup = std::move(Setup);
    Form.reset(Application->CreateForm<TLoggingForm>());
    return *Form;
  }
  TFormPtr Form;
};

TEST_F(PlatformTest, FormLoadsItselfThenItsComponentsAndBecomesMainOnlyAfterwards) {
  TLoggingForm& F = Build([](TLoggingForm& T) {
    new TLoggingComponent(&T, "A", &T);
    new TLoggingComponent(&T, "B", &T);
  });
  // The entries "A" and "B" carry no " main", which is the proof that MainForm() was still null
  // while the components loaded. OnCreate runs after them.
  EXPECT_EQ(Log, (std::vector<std::string>{"form", "A", "B", "create"}));
  EXPECT_EQ(Application->MainForm(), &F);
  EXPECT_FALSE(F.HandleAllocated());  // windows are made on first need
  Log.clear();
  // The components go in the reverse of the order they were made in, and the missing suffixes show
  // that both the window and the ownership were already gone.
  Form.reset();
  // The window goes first, then each component, taken out of the list before it is deleted.
  EXPECT_EQ(Log, (std::vector<std::string>{"~B", "~A"}));
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(PlatformTest, FailureWhileLoadingDeletesTheHalfBuiltForm) {
  // Counted beforehand because Application may own other components; the failed form must leave
  // the number as it was.
  const int Forms = Application->ComponentCount();
  EXPECT_THROW(Build([](TLoggingForm& T) {
                 // Asking for the handle makes the window before the failure. Without it the log
                 // could not show that the window is destroyed ahead of the components on this
                 // path as well: "~B" and not "~B window".
                 T.Handle();
                 new TLoggingComponent(&T, "A", &T);
                 new TLoggingComponent(&T, "B", &T, true);
               }),
               EReadError);
  // There is no "create" here: the exception from B leaves before OnCreate is reached. Both
  // components are still destroyed, the failing one included.
  EXPECT_EQ(Log, (std::vector<std::string>{"form", "A", "B", "~B", "~A"}));
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Application->ComponentCount(), Forms);
}

TEST_F(PlatformTest, HidingEventRunsWhenAVisibleFormIsDestroyed) {
  TLoggingForm& F = Build();
  F.OnShow = [](TObject*) { Log.push_back("show"); };
  F.OnHide = [](TObject*) { Log.push_back("hide"); };
  F.Show();
  EXPECT_TRUE(::IsWindowVisible(reinterpret_cast<HWND>(F.Handle())));
  // Nobody hides the form before it is deleted, so the "hide" entry comes from the destruction
  // itself. The handler must therefore still be callable at that point.
  Form.reset();
  EXPECT_EQ(Log, (std::vector<std::string>{"form", "create", "show", "hide"}));
}

TEST_F(PlatformTest, ClosingTheMainFormEndsTheApplicationUnlessTheHandlerSaysNo) {
  // For a main form caHide means the end of the application, while caNone refuses the close and
  // leaves it running.
  for (const TCloseAction Action : {caHide, caNone}) {
    SCOPED_TRACE(int(Action));
    TLoggingForm& F = Build();
    F.OnClose = [Action](TObject*, TCloseAction& A) {
      Log.push_back("close");
      A = Action;
    };
    // Drops the "form" and "create" entries of this round's Build, leaving what the close message
    // causes.
    Log.clear();
    ::SendMessageA(reinterpret_cast<HWND>(F.Handle()), WM_CLOSE, 0, 0);  // the close box
    EXPECT_EQ(Log, std::vector<std::string>{"close"});
    EXPECT_EQ(Application->Terminated(), Action != caNone);
    Form.reset();
    // The caHide round leaves the terminate request set; without this the caNone round would find
    // Terminated() true from the start.
    Application->CancelTerminate();
  }
}

// The show command plays the part of the one a process is started with, and Run translates it into
// a window state: SW_SHOWMINNOACTIVE, for example, must give wsMinimized. The last case asks to
// end before Run, which must then return with the form neither shown nor changed.
TEST_F(PlatformTest, RunShowsTheMainFormByTheShowCommandUnlessAlreadyAskedToEnd) {
  struct TCase {
    int ShowCommand;
    bool TerminateFirst;
    bool Visible;
    TWindowState State;
  };
  const TCase Cases[] = {{SW_SHOWNORMAL, false, true, wsNormal},
                         {SW_SHOWMAXIMIZED, false, true, wsMaximized},
                         {SW_SHOWMINNOACTIVE, false, true, wsMinimized},
                         {SW_SHOWNORMAL, true, false, wsNormal}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.ShowCommand);
    TLoggingForm& F = Build();
    Application->SetShowCommand(C.ShowCommand);
    // The message posted next guarantees that the loop has something to fetch. With an empty queue
    // Run would wait, and the handler that ends it would not be called.
    if (C.TerminateFirst) Application->Terminate();
    // The first message of the loop ends it.
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_NULL, 0, 0);
    Application->OnMessage = [](TMsg&, bool&) { Application->Terminate(); };
    Application->Run();
    EXPECT_EQ(F.Visible(), C.Visible);
    EXPECT_EQ(F.WindowState(), C.State);
    // WindowState() is the form's own account; IsZoomed asks the system whether the window really
    // is maximised.
    if (C.State == wsMaximized) {
      EXPECT_TRUE(::IsZoomed(reinterpret_cast<HWND>(F.Handle())));
    }
    Application->OnMessage = nullptr;
    Form.reset();
    Application->CancelTerminate();
  }
}

// The keys are posted before ShowModal is called, since that call does not return until the form
// closes. They wait in the thread's queue and the modal loop takes them out in order.
TEST_F(PlatformTest, EnterPressesTheDefaultButtonEscapeTheCancelButton) {
  struct TCase {
    bool Default, Cancel;
    // In the last case Escape comes ahead of Enter. If Escape still closed the form the result
    // would be mrCancel, so mrOk shows that it was passed over and that Enter then pressed the
    // default button.
    std::vector<WPARAM> Keys;
    TModalResult Result;
  };
  const TCase Cases[] = {
      {true, true, {VK_ESCAPE}, mrCancel},
      {true, true, {VK_RETURN}, mrOk},
      {true, false, {VK_ESCAPE, VK_RETURN}, mrOk},  // no cancel button: Escape does nothing
  };
  for (const TCase& C : Cases) {
    TLoggingForm& F = Build([&C](TLoggingForm& T) {
      T.OkButton->SetDefault(C.Default);
      T.CancelButton->SetCancel(C.Cancel);
      // With the focus on the cancel button, an Enter that went to the focused control would give
      // mrCancel.
      T.CancelButton->SetTabOrder(-1);  // focused first: Enter must still reach the default
      T.CancelButton->SetTabStop(false);
    });
    for (WPARAM Key : C.Keys)
      ::PostMessageA(reinterpret_cast<HWND>(F.Handle()), WM_KEYDOWN, Key, 0);
    EXPECT_EQ(F.ShowModal(), C.Result);
    EXPECT_FALSE(F.Visible());
    Form.reset();
  }
}

TEST_F(PlatformTest, TabMovesTheFocusInTabOrderThroughNestedContainers) {
  TCheckBox* Nested = nullptr;
  TLoggingForm& F = Build([&Nested](TLoggingForm& T) {
    auto* Group = new TGroupBox(&T);
    Group->SetParent(T.Panel);
    Group->SetBounds(10, 80, 200, 60);
    // The group comes first in the panel, but a group box is a container and does not take the
    // focus: its place in the order goes to the check box inside it.
    Group->SetTabOrder(0);
    Nested = new TCheckBox(&T);
    Nested->SetParent(Group);
    Nested->SetBounds(10, 20, 100, 17);
    T.OkButton->SetTabOrder(2);
    T.CancelButton->SetTabOrder(1);
  });
  F.Show();
  // Translates the focused window back to its control, so the results can be compared with the
  // pointers kept by the test.
  auto Focused = [] { return TWinControl::FromHandle(reinterpret_cast<TWindowHandle>(::GetFocus())); };
  EXPECT_EQ(Focused(), Nested);
  std::vector<TWinControl*> Order;
  for (int I = 0; I < 3; ++I) {
    EXPECT_TRUE(F.DialogKey(VK_TAB));
    Order.push_back(Focused());
  }
  // The focus starts on Nested, in the group with order 0, then goes to CancelButton with 1 and
  // OkButton with 2. The third Tab wraps round to Nested, so leaving the group and entering it
  // again are both covered.
  EXPECT_EQ(Order, (std::vector<TWinControl*>{F.CancelButton, F.OkButton, Nested}));
}

TEST_F(PlatformTest, ScaleByScalesChildrenAndFontsAndRealignsTheClientControls) {
  TLoggingForm& F = Build();
  F.SetClientWidth(300);
  F.SetClientHeight(200);
  F.ScaleBy(3, 2);
  EXPECT_EQ(F.ClientWidth(), 450);
  EXPECT_EQ(F.ClientHeight(), 300);
  EXPECT_EQ(F.Font().Height, -17);  // -11 * 1.5, rounded
  EXPECT_EQ(F.Caption->Font().Height, -17);
  // Halves are rounded away from zero: 75 * 1.5 = 112.5 gives 113 and 25 * 1.5 = 37.5 gives 38.
  // Rounding halves to even would give 112 for the width, and -16 for the font height of -16.5
  // above.
  EXPECT_EQ(std::vector<int>({F.OkButton->Left(), F.OkButton->Top(), F.OkButton->Width(),
                              F.OkButton->Height()}),
            std::vector<int>({30, 60, 113, 38}));
  // The panel is compared once the window exists, when the client area is the one the system
  // reports.
  F.Handle();
  EXPECT_EQ(F.Panel->Width(), F.ClientWidth());  // aligned to the client area
  EXPECT_EQ(F.Panel->Height(), F.ClientHeight());
}

// Moved to a monitor of another DPI, a form scales its design by the change and takes the size
// the system suggests.
TEST_F(PlatformTest, DpiChangeRescalesTheForm) {
  TLoggingForm& F = Build();
  HWND Window = reinterpret_cast<HWND>(F.Handle());
  // 144 over 96 DPI is a factor of 1.5, so the controls must come out as after ScaleBy(3, 2). A
  // RECT holds edges and not sizes: the right edge is 30 + 450 = 480.
  RECT Suggested{30, 40, 30 + 450, 40 + 300};
  ::SendMessageA(Window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&Suggested));
  EXPECT_EQ(std::vector<int>({F.OkButton->Left(), F.OkButton->Top(), F.OkButton->Width(),
                              F.OkButton->Height()}),
            std::vector<int>({30, 60, 113, 38}));
  EXPECT_EQ(F.Font().Height, -17);
  EXPECT_EQ(std::vector<int>({F.Left(), F.Top(), F.Width(), F.Height()}),
            std::vector<int>({30, 40, 450, 300}));
  // Back to 96 DPI: the design sizes again.
  RECT Back{30, 40, 330, 240};
  ::SendMessageA(Window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&Back));
  // The rounding of the first change must not stick: 75 became 113, and two thirds of that is
  // 75.3, which has to end as 75 again.
  EXPECT_EQ(F.OkButton->Width(), 75);
  EXPECT_EQ(F.Font().Height, -11);
}

// A group box, and the labels and check boxes in it, show the colour of the panel that holds
// them: the group box fills its own inside (nothing beneath paints there), the others are given
// the panel's brush; a change of the panel's colour reaches them all.
TEST_F(PlatformTest, GroupBoxesLabelsAndCheckBoxesShowTheirPanelsColour) {
  TGroupBox* Group = nullptr;
  TLabel* Text = nullptr;
  TCheckBox* Box = nullptr;
  TLoggingForm& F = Build([&](TLoggingForm& T) {
    Group = new TGroupBox(&T);
    Group->SetParent(T.Panel);
    Group->SetBounds(10, 80, 200, 80);
    Group->SetCaption("Group");
    Text = new TLabel(&T);
    Text->SetParent(Group);
    Text->SetBounds(10, 20, 0, 0);
    Text->SetCaption("Label");
    Box = new TCheckBox(&T);
    Box->SetParent(Group);
    Box->SetBounds(10, 45, 100, 17);
    Box->SetCaption("Check");
  });
  // Asks the group what the system asks a parent before a static control or check box paints:
  // WM_CTLCOLORSTATIC, answered with a brush. The brush still belongs to whoever answered, so it
  // is read here and not deleted. The screen's device context merely gives the handler something
  // valid to set text colours on.
  auto BrushColour = [Group](TWinControl* Child) {
    HDC Dc = ::GetDC(nullptr);
    auto Brush = reinterpret_cast<HBRUSH>(::SendMessageA(reinterpret_cast<HWND>(Group->Handle()), WM_CTLCOLORSTATIC,
                                                         reinterpret_cast<WPARAM>(Dc),
                                                         LPARAM(Child->Handle())));
    ::ReleaseDC(nullptr, Dc);
    // Zeroed, so a missing brush reads as colour 0, which matches neither of the colours tested.
    LOGBRUSH Info{};
    ::GetObjectA(Brush, sizeof Info, &Info);
    return Info.lbColor;
  };
  // RDW_UPDATENOW makes the erasing and painting happen inside the call, so the pixel read next is
  // a fresh one. The form has to be shown by then, as the pixel comes from the window on the
  // screen.
  auto InsideColour = [Group] {
    HWND Window = reinterpret_cast<HWND>(Group->Handle());
    ::RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    HDC Dc = ::GetDC(Window);
    const COLORREF Pixel = ::GetPixel(Dc, 180, 70);  // away from the frame and the children
    ::ReleaseDC(Window, Dc);
    return Pixel;
  };
  F.Show();
  // The second colour is the real test of a change: by then the windows exist and may hold a brush
  // of the first. TColor(0x3366CC) has red 0xCC, green 0x66 and blue 0x33, and converts to a
  // COLORREF without swapping bytes.
  for (const TColor Colour : {TColor(0x3366CC), TColor(0x22AA44)}) {
    F.Panel->SetColor(Colour);  // red in the lowest byte, as in COLORREF
    EXPECT_EQ(InsideColour(), COLORREF(Colour));
    EXPECT_EQ(BrushColour(Text), COLORREF(Colour));
    EXPECT_EQ(BrushColour(Box), COLORREF(Colour));
  }
}

// A maximised borderless form over several monitors: the system's suggestion for one monitor
// would uncover the others, so it keeps its bounds and its scale.
TEST_F(PlatformTest, AFormOverSeveralMonitorsKeepsItsBoundsThroughADpiChange) {
  TLoggingForm& F = Build([](TLoggingForm& T) {
    T.SetBorderStyle(bsNone);
    T.SetWindowState(wsMaximized);
    // Rect takes edges, so the width is 800 + 640 = 1440 and the height 600. The negative left
    // edge stands for a monitor to the left of the main one.
    T.SetMaximizedBounds(Rect(-640, 0, 800, 600));
  });
  F.Show();
  // An ASSERT, because keeping the bounds through the DPI change means nothing unless the form had
  // them to begin with.
  ASSERT_EQ(std::vector<int>({F.Left(), F.Top(), F.Width(), F.Height()}), std::vector<int>({-640, 0, 1440, 600}));
  RECT Suggested{0, 0, 800, 600};
  ::SendMessageA(reinterpret_cast<HWND>(F.Handle()), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&Suggested));
  EXPECT_EQ(std::vector<int>({F.Left(), F.Top(), F.Width(), F.Height()}), std::vector<int>({-640, 0, 1440, 600}));
  // The design width: at 144 DPI a form that rescaled would have 113 here.
  EXPECT_EQ(F.OkButton->Width(), 75);
  // New bounds (a monitor added) move it at once.
  F.SetMaximizedBounds(Rect(0, -480, 800, 600));
  // No Show or state change follows the new bounds, yet the form must have moved. The height is
  // 600 + 480 = 1080.
  EXPECT_EQ(std::vector<int>({F.Left(), F.Top(), F.Width(), F.Height()}), std::vector<int>({0, -480, 800, 1080}));
}

// A hidden control costs no window until it is shown (or its window asked for); it then takes
// its place among its siblings as if it had been made with them, its own children with it.
TEST_F(PlatformTest, HiddenControlsGetTheirWindowsWhenShownInTheirPlaceAmongTheirSiblings) {
  TButton* Hidden = nullptr;
  TButton* Last = nullptr;
  TGroupBox* Group = nullptr;
  TCheckBox* InGroup = nullptr;
  TLoggingForm& F = Build([&](TLoggingForm& T) {
    Hidden = new TButton(&T);
    Hidden->SetParent(T.Panel);
    Hidden->SetVisible(false);
    Last = new TButton(&T);
    Last->SetParent(T.Panel);
    Group = new TGroupBox(&T);
    Group->SetParent(&T);
    Group->SetVisible(false);
    InGroup = new TCheckBox(&T);
    InGroup->SetParent(Group);
  });
  F.Handle();
  EXPECT_TRUE(Last->HandleAllocated());
  // InGroup is not hidden itself, but it has no window either, because its parent has none to put
  // it in.
  for (TWinControl* C : std::vector<TWinControl*>{Hidden, Group, InGroup}) EXPECT_FALSE(C->HandleAllocated());
  // A hidden control put into a container that has its window waits as well.
  auto* Later = new TButton(&F);
  // Hidden before it is given its parent: the panel already has a window, and this is the order in
  // which the control must hold back its own.
  Later->SetVisible(false);
  Later->SetParent(F.Panel);
  EXPECT_FALSE(Later->HandleAllocated());

  Hidden->Show();
  ASSERT_TRUE(Hidden->HandleAllocated());
  const HWND Window = reinterpret_cast<HWND>(Hidden->Handle());
  // The style bit is read instead of calling IsWindowVisible, which would also want the parents
  // visible, and the form is not shown in this test.
  EXPECT_TRUE(::GetWindowLongA(Window, GWL_STYLE) & WS_VISIBLE);
  // Siblings made later lie higher. The panel's children were made in the order Caption, Hidden,
  // Last, so Last must be directly above Hidden and Caption directly below, although Hidden's
  // window was created after both of theirs.
  EXPECT_EQ(::GetWindow(Window, GW_HWNDPREV), reinterpret_cast<HWND>(Last->Handle()));
  EXPECT_EQ(::GetWindow(Window, GW_HWNDNEXT), reinterpret_cast<HWND>(F.Caption->Handle()));
  Group->Show();
  EXPECT_TRUE(InGroup->HandleAllocated());
  // Asked for, a hidden control's window is made, and stays hidden.
  EXPECT_FALSE(::GetWindowLongA(reinterpret_cast<HWND>(Later->Handle()), GWL_STYLE) & WS_VISIBLE);
  // Later was added after Last, so its place is above it, even though its window is made at this
  // point and stays hidden.
  EXPECT_EQ(::GetWindow(reinterpret_cast<HWND>(Later->Handle()), GW_HWNDNEXT), reinterpret_cast<HWND>(Last->Handle()));
}

// Captions are fitted in a container hidden when the form was built once it is shown, as in one
// that was visible.
TEST_F(PlatformTest, AHiddenContainersChildrenAreFittedToTheirCaptionsWhenItIsShown) {
  // Index 0 is in a group visible from the start and serves as the measure; index 1 is in the
  // hidden one. Caption and starting width of 20 are the same for both.
  TCheckBox* Boxes[2] = {};
  TGroupBox* Groups[2] = {};
  TLoggingForm& F = Build([&](TLoggingForm& T) {
    for (int I = 0; I < 2; ++I) {
      Groups[I] = new TGroupBox(&T);
      Groups[I]->SetParent(&T);
      Groups[I]->SetBounds(10, 10 + 60 * I, 280, 50);
      Groups[I]->SetVisible(I == 0);
      Boxes[I] = new TCheckBox(&T);
      Boxes[I]->SetParent(Groups[I]);
      Boxes[I]->SetBounds(10, 20, 20, 17);
      Boxes[I]->SetCaption("A caption much wider than the box it was given");
    }
  });
  // Makes sure the visible one was fitted at all. Otherwise two boxes left at their 20 pixels
  // would compare equal and the test would pass for nothing.
  ASSERT_GT(Boxes[0]->Width(), 100);
  Groups[1]->Show();
  EXPECT_EQ(Boxes[1]->Width(), Boxes[0]->Width());
  F.Show();
  EXPECT_EQ(Boxes[1]->Width(), Boxes[0]->Width());
}

// A label draws its caption in its font's colour over its parent's colour (grey once disabled),
// and a click on it is its click.
TEST_F(PlatformTest, LabelsDrawTheirCaptionOverTheirParentsColourAndTakeClicks) {
  TLoggingForm& F = Build();
  F.Panel->SetColor(TColor(0xE0F0FF));
  // A local copy: changing its colour does nothing to the label until SetFont hands it back.
  TFont Font = F.Caption->Font();
  Font.Color = TColor(0x802000);
  F.Caption->SetFont(Font);
  F.Caption->SetCaption("MMMM");
  F.Show();
  const HWND Window = reinterpret_cast<HWND>(F.Caption->Handle());
  // Repaints the label at once and reads its pixels row by row, so the last element is the bottom
  // right corner.
  auto Colours = [Window] {
    ::RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT R;
    ::GetClientRect(Window, &R);
    HDC Dc = ::GetDC(Window);
    std::vector<COLORREF> Seen;
    for (int Y = 0; Y < R.bottom; ++Y)
      for (int X = 0; X < R.right; ++X) Seen.push_back(::GetPixel(Dc, X, Y));
    ::ReleaseDC(Window, Dc);
    return Seen;
  };
  // Smoothed text has pixels that are mixtures of two colours, so a difference of up to 48 in a
  // channel still counts as a match. 0x904010 is near 0x802000, with differences of 16, 32 and 16;
  // the background 0xE0F0FF is not, its red being 255 away.
  auto Near = [](COLORREF A, COLORREF B) {
    for (int Shift = 0; Shift < 24; Shift += 8)
      if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > 48) return false;
    return true;
  };
  auto Has = [&](const std::vector<COLORREF>& Seen, COLORREF C) {
    return std::any_of(Seen.begin(), Seen.end(), [&](COLORREF P) { return Near(P, C); });
  };
  std::vector<COLORREF> Seen = Colours();
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.back(), COLORREF(0xE0F0FF));  // beside the last letter
  EXPECT_TRUE(Has(Seen, COLORREF(0x802000)));
  F.Caption->SetEnabled(false);
  Seen = Colours();
  EXPECT_FALSE(Has(Seen, COLORREF(0x802000)));
  EXPECT_TRUE(Has(Seen, ::GetSysColor(COLOR_GRAYTEXT)));
  // The press alone must count as the click, as no WM_LBUTTONUP is sent.
  int Clicks = 0;
  F.Caption->OnClick = [&](TObject*) { ++Clicks; };
  F.Caption->SetEnabled(true);
  ::SendMessageA(Window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ(Clicks, 1);
}

TEST_F(PlatformTest, AutoSizedLabelFollowsItsCaption) {
  TLoggingForm& F = Build();
  const int Short = F.Caption->Width();
  F.Caption->SetCaption("A much longer label\nin two lines");
  EXPECT_GT(F.Caption->Width(), Short);
  // The font is 11 high, so more than 22 means that the line break in the caption gave a second
  // line.
  EXPECT_GT(F.Caption->Height(), 2 * 11);
}

TEST(Controls, SpinEditLimitsAndReadsWholeNumbers) {
  TPanel Parent(nullptr);
  Parent.SetVisible(false);  // never mapped: no wait for the display
  // The spin edit has the panel as owner, which deletes it; the panel itself has no owner and
  // lives on the stack.
  auto* Spin = new TSpinEdit(&Parent);
  Spin->SetParent(&Parent);
  Spin->MinValue = 1;
  Spin->MaxValue = 60;
  // Set before there is a window, so the control has to remember the value and pass it on when
  // Parent.Handle() makes one.
  Spin->SetValue(5);
  EXPECT_EQ(Spin->Value(), 5);
  Parent.Handle();
  EXPECT_EQ(Spin->Value(), 5);
  // SetValue brings the number into the range from 1 to 60: 90 becomes 60, and 0 and -4 become 1.
  // The limit itself is allowed.
  for (const auto& [Set, Shown] : std::vector<std::pair<int, int>>{{90, 60}, {0, 1}, {-4, 1}, {60, 60}}) {
    Spin->SetValue(Set);
    EXPECT_EQ(Spin->Value(), Shown) << Set;
  }
  ::SetWindowTextA(reinterpret_cast<HWND>(Spin->Handle()), "12x");
  // The text was put straight into the window, past SetValue. Value() therefore reads what the
  // window shows, and the limits are applied on setting and not on reading.
  EXPECT_EQ(Spin->Value(), 1);  // not a whole number: the least value
  ::SetWindowTextA(reinterpret_cast<HWND>(Spin->Handle()), "75");
  EXPECT_EQ(Spin->Value(), 75);  // typed, not yet limited
}

TEST(Controls, WholeNumberText) {
  int V = 0;
  EXPECT_TRUE(ParseWholeNumber("  -12", V));
  EXPECT_EQ(V, -12);
  // A lone sign has no digits, and eleven nines do not fit an int; both must be refused instead of
  // yielding some number. Spaces may lead, as in "  -12" above, but not split the digits.
  for (const char* Bad : {"", " ", "1 2", "1.5", "+", "99999999999"}) EXPECT_FALSE(ParseWholeNumber(Bad, V)) << Bad;
}

// Covers both directions: a state set before the window exists must reach it, and a change made in
// the window behind the control's back must be seen by Checked().
TEST(Controls, CheckBoxKeepsItsStateAcrossTheWindowsCreation) {
  TPanel Parent(nullptr);
  Parent.SetVisible(false);
  auto* Box = new TCheckBox(&Parent);
  Box->SetParent(&Parent);
  Box->SetChecked(true);
  Parent.Handle();
  EXPECT_EQ(::SendMessageA(reinterpret_cast<HWND>(Box->Handle()), BM_GETCHECK, 0, 0), BST_CHECKED);
  ::SendMessageA(reinterpret_cast<HWND>(Box->Handle()), BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_FALSE(Box->Checked());
}

TEST(Timer, TicksWhileEnabledWithANonZeroInterval) {
  struct TCase {
    bool Enabled;
    std::uint32_t Interval;
    bool Ticks;
  };
  for (const TCase& C : {TCase{true, 10, true}, TCase{true, 0, false}, TCase{false, 10, false}}) {
    TTimer Timer(nullptr);
    int Ticks = 0;
    Timer.OnTimer = [&Ticks](TObject*) { ++Ticks; };
    Timer.SetInterval(C.Interval);
    // Going through the opposite state first makes the next call a real change, whatever the timer
    // starts with.
    Timer.SetEnabled(!C.Enabled);
    Timer.SetEnabled(C.Enabled);
    // A tick that should come is waited for as long as a loaded machine needs; one that should
    // not is given a few of its intervals.
    const DWORD Start = ::GetTickCount(), Patience = C.Ticks ? 20000 : 300;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 32. The loop ends at the first tick, so the long patience costs time only on failure.
    while (::GetTickCount() - Start < Patience && Ticks == 0) {
      // The test has no main loop running, so messages are dispatched here.
      Application->ProcessMessages();
      ::Sleep(5);
    }
    EXPECT_EQ(Ticks > 0, C.Ticks) << C.Enabled << " " << C.Interval;
  }
}

class RegistryTest : public ::testing::Test {
 protected:
  static constexpr const char* Path = "Software\\SSPlatformTest";
  // Deletes the whole branch, with the Deep key the test makes below it, so the next run finds no
  // key again.
  void TearDown() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, Path); }
};

TEST_F(RegistryTest, IntegersAndBooleansRoundTripAndWrongTypesFail) {
  {
    TRegistry Registry;
    // With false a missing key is a plain failure and is not created. With true it is, including
    // the missing level above it.
    EXPECT_FALSE(Registry.OpenKey("\\Software\\SSPlatformTest\\Deep", false));
    ASSERT_TRUE(Registry.OpenKey("\\Software\\SSPlatformTest\\Deep", true));
    Registry.WriteInteger("Seconds", -7);
    Registry.WriteBool("Loop", true);
    EXPECT_TRUE(Registry.ValueExists("Seconds"));
    EXPECT_FALSE(Registry.ValueExists("Mute"));
    EXPECT_EQ(Registry.ReadInteger("Seconds"), -7);
    EXPECT_TRUE(Registry.ReadBool("Loop"));
  }
  HKEY Key;
  ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\SSPlatformTest\\Deep", 0, KEY_ALL_ACCESS, &Key),
            ERROR_SUCCESS);
  // Size goes in as the room in Data and comes back as the bytes stored.
  DWORD Type = 0, Data = 0, Size = sizeof Data;
  ::RegQueryValueExA(Key, "Loop", nullptr, &Type, reinterpret_cast<BYTE*>(&Data), &Size);
  EXPECT_EQ(Type, DWORD(REG_DWORD));
  EXPECT_EQ(Data, 1u);
  ::RegSetValueExA(Key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("5"), 2);
  // Eight bytes of binary data: too wide for an integer value, although the number in it would
  // fit.
  const unsigned long long Wide = 5;
  ::RegSetValueExA(Key, "Wide", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&Wide), sizeof Wide);
  ::RegCloseKey(Key);

  TRegistry Registry;
  // The same key as above without the leading backslash: both spellings count from the current
  // user's root.
  ASSERT_TRUE(Registry.OpenKey("Software\\SSPlatformTest\\Deep", false));
  // Written out instead of EXPECT_THROW because the text of the exception is checked as well.
  try {
    Registry.ReadInteger("Text");
    ADD_FAILURE() << "a text value read as an integer";
  } catch (const ERegistryException& E) {
    EXPECT_STREQ(E.what(), "Invalid data type for 'Text'");
  }
  EXPECT_THROW(Registry.ReadInteger("Wide"), ERegistryException);
  EXPECT_THROW(Registry.ReadInteger("Missing"), ERegistryException);
}

TEST_F(RegistryTest, WritingWithoutAnOpenKeyFails) {
  TRegistry Registry;
  EXPECT_THROW(Registry.WriteInteger("Seconds", 1), ERegistryException);
}

TEST(ErrorReports, TextsAndBoxes) {
  EXPECT_EQ(WithFullStop("Stream read error"), "Stream read error.");
  EXPECT_EQ(WithFullStop("Done."), "Done.");
  EXPECT_EQ(WithFullStop(""), ".");
  // The address is padded to eight upper-case digits, and the message receives the full stop it
  // lacks.
  EXPECT_EQ(ApplicationErrorText("EReadError", "saver.scr", 0x40A1B2, "Stream read error"),
            "Exception EReadError in module saver.scr at 0040A1B2.\nStream read error.");

  // While Installed lives, message boxes are recorded as text and do not wait for a user. Calls is
  // declared first so that it outlives the object pointing to it.
  TRecordingSystemCalls Calls;
  TInstalledSystemCalls Installed(&Calls);
  Application->SetTitle("My Saver");
  Application->HandleException(EReadError());
  MessageDlg("Hello", mtInformation, mbOK, 0);
  ASSERT_EQ(Calls.Calls.size(), 2u);
  EXPECT_EQ(Calls.Calls[0], "MessageBoxA(0,Stream read error.,My Saver,0x10)");
  // The part before the first comma is cut off, since the owner window there is not fixed. 0x40 is
  // the information icon; 0x10 above is the error icon.
  EXPECT_EQ(Calls.Calls[1].substr(Calls.Calls[1].find(',')), ",Hello,Information,0x40)");
  EXPECT_EQ(TObject().ClassName(), "TObject");
  EXPECT_EQ(TPanel(nullptr).ClassName(), "TPanel");
}

namespace Outer {
struct TInner {
  struct TNested {};
};
}  // namespace Outer
template <typename T>
struct TBox {};

TEST(ErrorReports, ClassNamesReadFromTheCompilersNames) {
  // Compiler names put a length before each identifier and enclose nested ones in N and E. The
  // broken ones fail on those rules: "9EReadErr" promises nine letters and has eight, "N5Outer"
  // lacks its E, and in "N6OuterE7TInner" the 6 swallows the E, after which 7 asks for one letter
  // more than is left. A leading zero or a length too big for a number is refused as well.
  const struct {
    const char* Mangled;
    const char* Expected;
  } Cases[] = {
      {typeid(EReadError).name(), "EReadError"},
      {typeid(std::bad_alloc).name(), "std::bad_alloc"},
      // This file's classes are in an anonymous namespace.
      {typeid(Outer::TInner::TNested).name(), "(anonymous namespace)::Outer::TInner::TNested"},
      {"NSt8ios_base7failureB5cxx11E", "std::ios_base::failure[abi:cxx11]"},
      // Anything but a class keeps the compiler's name, as does a name cut short.
      {typeid(TBox<int>).name(), typeid(TBox<int>).name()},
      {typeid(int).name(), typeid(int).name()},
      {"", ""},
      {"9EReadErr", "9EReadErr"},
      {"N6OuterE7TInner", "N6OuterE7TInner"},
      {"N5Outer", "N5Outer"},
      {"06Outer", "06Outer"},
      {"99999999999999999999X", "99999999999999999999X"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(DemangledName(Case.Mangled), Case.Expected) << Case.Mangled;
}

// A main form whose window is destroyed from outside (a preview whose parent went away) is
// closed, its close handler run, and ends the application rather than leaving the process
// running without a window.
TEST_F(PlatformTest, MainFormDestroyedWithItsParentEndsTheApplication) {
  TLoggingForm& F = Build();
  // The close handler refers to this local, while Form is a member and would outlive it; the reset
  // at the end of the test removes the form in time.
  int Closes = 0;
  F.OnClose = [&Closes](TObject*, TCloseAction&) { ++Closes; };
  HWND Parent = ::CreateWindowExA(0, "STATIC", "parent", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                                  nullptr, nullptr);
  // A top-level window at first. The style is changed to WS_CHILD before SetParent, which does not
  // do that itself; as a child it is then destroyed along with its parent.
  HWND Window = reinterpret_cast<HWND>(F.Handle());
  ::SetWindowLongA(Window, GWL_STYLE, WS_CHILD | WS_DISABLED);
  ::SetParent(Window, Parent);
  // Being moved under another window must not count as being closed.
  EXPECT_FALSE(Application->Terminated());
  ::DestroyWindow(Parent);
  EXPECT_FALSE(F.HandleAllocated());
  // Once: losing the window and ending the application must not run the handler a second time.
  EXPECT_EQ(Closes, 1);
  EXPECT_TRUE(Application->Terminated());
  Form.reset();  // nothing left to destroy twice
}

TEST(SystemCalls, ObjectInstancesAreWindowProceduresAndTheirSlotsComeBack) {
  HWND Window = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  for (int Round = 0; Round < 40; ++Round) {
    UINT Seen = 0;
    // Turns a callable with state into an address the system can call as a window procedure. This
    // one answers a single message and leaves the others without a result.
    const TProcAddress Proc = SystemCalls().MakeObjectInstance([&Seen](TMessage& M) {
      if (M.Msg == WM_USER + 7) {
        Seen = M.Msg;
        M.Result = 42;
      }
    });
    // The address goes through a LONG, so this holds for 32-bit builds. Old must be back in place
    // before Proc is freed, or the window would send its next message to a procedure that no
    // longer exists.
    const LONG Old = ::SetWindowLongA(Window, GWL_WNDPROC, LONG(Proc));
    EXPECT_EQ(::SendMessageA(Window, WM_USER + 7, 0, 0), 42);
    EXPECT_EQ(Seen, UINT(WM_USER + 7));
    ::SetWindowLongA(Window, GWL_WNDPROC, Old);
    SystemCalls().FreeObjectInstance(Proc);
  }
  ::DestroyWindow(Window);
}

}  // namespace
