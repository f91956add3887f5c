/*
 * Builds the window's controls and ties the screensaver component's mode events to a check of the
 * package carried by the program file. Design wires the events; when one fires, ReadPackage checks
 * the package and, if it is valid, keeps its header and takes the titles from it. A full-screen or
 * preview run then sends the application's messages to DeactivateScrSaver, or terminates with exit
 * code 1.
 */
#include "app/MainWindow.h"

#include <windows.h>

#include "app/ProgramEntry.h"
#include "package/PackageReader.h"

namespace {

// ReadTrailer must come first, since the table and both ranges are worked out from Header. One
// range outside the file rejects the whole package.
bool PackageIsValid(TPackageHeader& Header) {
  const TPackageReader Reader(ProgramFileName());
  if (!Reader.ReadTrailer(Header)) return false;
  const std::int64_t Size = Reader.FileSize();
  for (const TImageEntry& Entry : Reader.ReadTable(Header))
    if (!RangeInPackage(PictureRange(Entry), Size)) return false;
  // A size of 0 skips the range check, here and for the sound.
  if (Header.TextureSize != 0 && !RangeInPackage(TextureRange(Header, Size), Size)) return false;
  if (Header.SoundSize != 0 && !RangeInPackage(SoundRange(Header, Size), Size)) return false;
  return true;
}

}  // namespace

void TMainWindow::Design() {
  SetName("SSWindow");
  SetCaption("Screen Saver");
  SetColor(clBtnFace);
  TFont WindowFont;
  WindowFont.Name = "Tahoma";
  WindowFont.Height = -11;
  SetFont(WindowFont);
  SetBounds(195, 110, 495, 357);

  CfgBox = new TPanel(this);
  CfgBox->SetName("CfgBox");
  CfgBox->SetParent(this);
  CfgBox->SetBounds(8, 144, 393, 177);
  CfgBox->SetBorderStyle(pbSingle);
  CfgBox->SetVisible(false);

  btnClose = new TButton(this);
  btnClose->SetName("btnClose");
  btnClose->SetParent(CfgBox);
  btnClose->SetBounds(304, 136, 75, 25);
  btnClose->SetCaption("Close");
  btnClose->SetDefault(true);
  btnClose->SetCancel(true);
  btnClose->ModalResult = mrCancel;
  btnClose->OnClick = [this](TObject* Sender) { btnCloseClick(Sender); };

  // Made after CfgBox, which it takes as its configuration panel.
  ScreenSaver = new TScreenSaver(this);
  ScreenSaver->SetName("ScreenSaver");
  ScreenSaver->ConfigurationBoxStyle = cbsPanel;
  ScreenSaver->ConfigurationBoxPanel = CfgBox;
  ScreenSaver->OnMainSaverActive = [this](TObject* Sender) { ScreenSaverMainSaverActive(Sender); };
  ScreenSaver->OnPreviewActive = [this](TObject* Sender) { ScreenSaverPreviewActive(Sender); };
  ScreenSaver->OnConfigBoxActive = [this](TObject* Sender) { ScreenSaverConfigBoxActive(Sender); };
}

bool TMainWindow::ReadPackage() {
  // Read into a local, so a failed check leaves PackageHeader and the titles as they were.
  TPackageHeader Header;
  bool Valid = false;
  try {
    Valid = PackageIsValid(Header);
  } catch (const Exception&) {
    Valid = false;
  }
  if (!Valid) return false;
  PackageHeader = Header;
  Application->SetTitle(FieldText(PackageHeader.Title));
  SetCaption(FieldText(PackageHeader.Title));
  return true;
}

void TMainWindow::ScreenSaverMainSaverActive(TObject*) {
  if (!ReadPackage()) {
    ExitCode = 1;
    Application->Terminate();
    return;
  }
  Application->OnMessage = [this](TMsg& Msg, bool& Handled) { DeactivateScrSaver(Msg, Handled); };
}

void TMainWindow::ScreenSaverPreviewActive(TObject* Sender) { ScreenSaverMainSaverActive(Sender); }

// The result is ignored: without a valid package the configuration still goes on, under the titles
// set in Design.
void TMainWindow::ScreenSaverConfigBoxActive(TObject*) { ReadPackage(); }

void TMainWindow::btnCloseClick(TObject*) { Close(); }

// Handled is left as it came, even for the messages that close the window.
void TMainWindow::DeactivateScrSaver(TMsg& Msg, bool&) {
  switch (Msg.Message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      Close();
      break;
    default:
      break;
  }
}
