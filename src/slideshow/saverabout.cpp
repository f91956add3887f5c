#include "slideshow/saverabout.h"

#include "package/common.h"
#include "platform/Forms.h"
#include "platform/SystemCalls.h"
#include "slideshow/settings.h"

TAboutWindow* AboutWindow = nullptr;

void TAboutWindow::Design() {
  SetName("AboutWindow");
  SetCaption("About");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  const TFont WindowFont = Screen->MessageFont();
  SetFont(WindowFont);
  SetClientWidth(293);
  SetClientHeight(151);
  SetVisible(false);
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alClient);
  Panel1->SetBorderStyle(pbSingle);

  Title = new TLabel(this);
  Title->SetName("Title");
  Title->SetParent(Panel1);
  Title->SetBounds(16, 16, 169, 20);
  // The dialog font's face, larger and bold: an outline face, so it scales with the window.
  TFont TitleFont = WindowFont;
  TitleFont.Height = WindowFont.Height * 16 / 11;
  TitleFont.Style.Bold = true;
  Title->SetFont(TitleFont);
  Title->SetCaption("Untitled Screensaver");

  Text = new TLabel(this);
  Text->SetName("Text");
  Text->SetParent(Panel1);
  Text->SetAutoSize(false);
  Text->SetWordWrap(true);
  Text->SetBounds(16, 48, 257, 49);
  Text->SetCaption("Created by Unknown Author");

  Label3 = new TLabel(this);
  Label3->SetName("Label3");
  Label3->SetParent(Panel1);
  Label3->SetBounds(18, 120, 120, 13);
  TFont LinkFont = WindowFont;
  LinkFont.Color = clBlue;
  LinkFont.Style.Underline = true;
  Label3->SetFont(LinkFont);
  Label3->HandPointCursor = true;
  Label3->SetCaption("Created with Veltoramix");
  Label3->OnClick = [this](TObject* Sender) { Label3Click(Sender); };

  btnClose = new TButton(this);
  btnClose->SetName("btnClose");
  btnClose->SetParent(Panel1);
  btnClose->SetBounds(199, 111, 75, 25);
  btnClose->SetCaption("Close");
  btnClose->SetDefault(true);
  btnClose->SetTabOrder(0);
  btnClose->OnClick = [this](TObject* Sender) { btnCloseClick(Sender); };

  AboutWindow = this;
}

// The header was read while the main window was being built, before this window existed.
void TAboutWindow::FormCreate(TObject*) {
  Title->SetCaption(PackageTitle(PackageHeader, PackageExtension));
  Text->SetCaption(PackageDescription(PackageHeader, PackageExtension));
}

void TAboutWindow::Label3Click(TObject*) {
  SystemCalls().ShellExecuteA(Handle(), "", BuilderWebsite, "", "", WinApi::SwShowNormal);
}

void TAboutWindow::btnCloseClick(TObject*) { Close(); }
