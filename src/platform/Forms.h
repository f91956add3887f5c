// Forms and the application: a form is a top-level window built in two phases (its design set up
// in code, then loaded); the application owns the forms, a hidden window that carries its title,
// the main message loop and the error reports.
#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "graphics/Graphics.h"
#include "platform/Controls.h"

enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog };
enum TFormStyle : std::uint8_t { fsNormal, fsStayOnTop };
enum TPosition : std::uint8_t { poDesigned, poScreenCenter };
enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TButton;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  // What a maximised borderless form covers, in screen pixels: its monitor while this is empty,
  // otherwise this rectangle (all monitors of the virtual screen, for the full-screen saver).
  // A form already shown so is moved there at once.
  const TRect& MaximizedBounds() const { return FMaximizedBounds; }
  void SetMaximizedBounds(const TRect& Value);

  int ClientWidth() override;
  int ClientHeight() override;
  int RoomWidth() override { return std::max(ClientWidth(), FContentWidth - FScrollLeft); }
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);
  // The smallest client area the user can size the form to, in pixels (0: the system's own
  // limit); scaled with the form.
  int MinClientWidth() const { return FMinClientWidth; }
  int MinClientHeight() const { return FMinClientHeight; }
  void SetMinClientSize(int AWidth, int AHeight);
  // The form's bounds in screen pixels as they are when it is neither maximised nor minimised.
  TRect NormalBounds();
  // The room the form's contents take, in pixels (0: the client area's). Where the client area
  // is smaller (a screen too small for the smallest size at a high DPI), scroll bars show, the
  // user can size the form down to its monitor's work area, and each scroll is an OnResize:
  // the layout places the contents ScrollLeft and ScrollTop pixels up and to the left.
  void SetContentSize(int AWidth, int AHeight);
  int ScrollLeft() const { return FScrollLeft; }
  int ScrollTop() const { return FScrollTop; }
  // Scrolls so that Control (a child of the form) can be seen whole, as far as the client area
  // holds it.
  void ScrollInView(TControl* Control);

  void SetVisible(bool Value) override;
  // Asks the form to close: OnClose decides what happens; closing the main form ends the
  // application, closing a modal form ends its modal display.
  void Close();
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  bool Modal() const { return FModal; }

  // Tab, Enter and Escape inside the form; true when the key was used.
  bool DialogKey(std::uintptr_t Key);
  // Hides the form (OnHide), destroys its window and then its components, while the whole
  // object is still alive; the application does this before it deletes a form.
  void BeforeDestruction();
  void ScaleSelf(int M, int D) override;

  // Scales the design from 96 DPI to the screen's when the form is built.
  bool Scaled = true;

  TNotifyEvent OnCreate, OnShow, OnHide;
  // After the client area took another size (not when minimised).
  TNotifyEvent OnResize;
  TCloseEvent OnClose;

  void WndProc(TMessage& Message) override;

 protected:
  // Creates the controls and components and sets their design properties, as design data would.
  virtual void Design() {}
  // After the form was scaled to a new DPI and given the size the system suggests: a form that
  // sizes itself to its contents does it again here.
  virtual void DpiChanged() {}
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void WindowDestroyed() override;

 private:
  friend class TApplication;
  // Design, DPI scaling, Loaded of the form and then of its components in design order, OnCreate.
  void Build();
  void ApplyFrameStyle();
  void SetVisibleState(bool Value);
  void FocusFirstControl();

  TWindowState FWindowState = wsNormal;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TRect FMaximizedBounds;
  TModalResult FModalResult = mrNone;
  bool FModal = false, FShown = false;
  int FMinClientWidth = 0, FMinClientHeight = 0;
  int FContentWidth = 0, FContentHeight = 0, FScrollLeft = 0, FScrollTop = 0;
  bool FUpdatingScrollBars = false;
  // Shows or hides the scroll bars for the content and the client area, keeping the offsets
  // within them; true when an offset changed.
  bool UpdateScrollBars();
  void ScrollTo(int Left, int Top);
  void Scrolled(int Bar, int Request);
};

// A message as the main loop takes it from the queue.
struct TMsg {
  TWindowHandle Hwnd = 0;
  std::uint32_t Message = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::uint32_t Time = 0;
  std::int32_t PtX = 0, PtY = 0;
};
using TMessageEvent = std::function<void(TMsg& Msg, bool& Handled)>;

struct TFormDeleter {
  void operator()(TForm* Form) const {
    Form->BeforeDestruction();
    delete Form;
  }
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize();
  // Deletes the forms, last first, each dismantled before it is deleted.
  void DestroyForms();
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value);
  // The hidden application window, whose caption is the title.
  TWindowHandle Handle();

  // Builds a form of class T; the first form built becomes the main form once it is complete.
  // A failure deletes the half-built form and passes on.
  template <class T>
  T* CreateForm() {
    std::unique_ptr<T, TFormDeleter> Form(new T(this));
    Form->Build();
    if (!FMainForm) FMainForm = Form.get();
    return Form.release();
  }
  TForm* MainForm() const { return FMainForm; }

  // Shows the main form by the process's show command, then runs the message loop until
  // termination is requested.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Takes a handled termination request back, with its quit message, so that the application
  // can run again (test programs run many).
  void CancelTerminate();
  // Handles the waiting messages and returns; false once termination has been requested.
  bool ProcessMessages();
  // One message of the loop: the hook, dialog keys, then the window's own procedure.
  void HandleMessage(TMsg& Msg);

  // The show command the process was started with (SW_SHOWNORMAL when it gave none).
  int ShowCommand() const;
  void SetShowCommand(int Value) { FShowCommand = Value; }

  // MessageBox itself is a macro of <windows.h>.
  int ShowMessageBox(const std::string& Text, const std::string& Caption, std::uint32_t Flags);
  // The default error report: the message with a full stop, the title, an error icon.
  void HandleException(const std::exception& E);

  TMessageEvent OnMessage;

 private:
  friend class TForm;
  void FormDestroyed(TForm* Form);
  std::string FTitle;
  TWindowHandle FHandle = 0;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  int FShowCommand = -1;
};

class TScreen {
 public:
  int Width() const;
  int Height() const;
  int PixelsPerInch() const;
  // The work area (the monitor without the taskbar) of the monitor that holds most of Bounds,
  // or of the nearest one when none does.
  TRect WorkAreaFor(const TRect& Bounds) const;
  // The system's message font (Segoe UI on Windows, Tahoma under Wine), its height at 96 pixels
  // per inch as forms are designed; Tahoma at -11 where the system tells none.
  TFont MessageFont() const;
};

extern TApplication* Application;
extern TScreen* Screen;

// A failure's message with a full stop added when it does not end in one.
std::string WithFullStop(const std::string& Message);

// The last-resort report of a failure that nobody caught: a task-modal "Application Error" box,
// "Exception <class> in module <file> at <address>." and the message on the next line.
std::string ApplicationErrorText(const std::string& ClassName, const std::string& Module,
                                 std::uintptr_t Address, const std::string& Message);
void ShowApplicationError(const std::exception& E, std::uintptr_t Address);
