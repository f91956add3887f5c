#include "slideshow/saverabout.h"

#include <algorithm>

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
  // Sized by FitToTexts, wrapped when it is longer than the widest window.
  Title->SetAutoSize(false);
  Title->SetWordWrap(true);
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
  FitToTexts();
}

// The window as designed holds a short title and three lines of description. A longer title
// widens it, up to a width past which the title wraps; a description that the designed box
// cannot hold widens it to that width and wraps within it, as tall as it needs up to a limit.
// The link and the Close button move down by what the texts grew, the Close button keeps its
// distance from the right edge, and the window grows with them. Everything is worked out from
// the design at 96 dpi, scaled to the window's, so that it comes out the same however often it
// is done.
void TAboutWindow::FitToTexts() {
  const int Dpi = LayoutDpi();
  const auto Scaled = [Dpi](int Design) { return (Design * Dpi + 48) / 96; };
  // Never wider than most of the screen, nor the description taller than half of it.
  const int Margin = Scaled(16), DesignWidth = Scaled(293);
  const int Widest = std::max(DesignWidth, std::min(Scaled(480), Screen->Width() * 9 / 10));
  const int Tallest = std::max(Scaled(49), std::min(Scaled(320), Screen->Height() / 2));
  int Width = std::clamp(Title->CaptionWidth() + 2 * Margin, DesignWidth, Widest);
  if (Text->WrappedCaptionHeight(Width - 2 * Margin) > Scaled(49)) Width = Widest;
  const int Inner = Width - 2 * Margin;

  Title->SetBounds(Margin, Scaled(16), Inner, Title->WrappedCaptionHeight(Inner));
  const int TextTop = std::max(Scaled(48), Title->Top() + Title->Height() + Scaled(12));
  const int TextHeight = std::clamp(Text->WrappedCaptionHeight(Inner), Scaled(49), Tallest);
  Text->SetBounds(Margin, TextTop, Inner, TextHeight);

  const int Down = TextTop + TextHeight - Scaled(48 + 49);
  Label3->SetTop(Scaled(120) + Down);
  btnClose->SetBounds(Width - Scaled(19) - btnClose->Width(), Scaled(111) + Down, btnClose->Width(),
                      btnClose->Height());
  SetClientWidth(Width);
  SetClientHeight(Scaled(151) + Down);
}

void TAboutWindow::DpiChanged() { FitToTexts(); }

void TAboutWindow::Label3Click(TObject*) {
  // This opens the fixed BuilderWebsite, unlike the main window's website button, which takes its
  // address from the package header.
  SystemCalls().ShellExecuteA(Handle(), "", BuilderWebsite, "", "", WinApi::SwShowNormal);
}

void TAboutWindow::btnCloseClick(TObject*) { Close(); }
