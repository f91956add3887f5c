// The about window: the screen saver's title and description from the package, and a credit
// line that opens the builder's website address.
#pragma once

#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TAboutWindow : public TForm {
 public:
  using TForm::TForm;

  TPanel* Panel1 = nullptr;
  TLabel* Title = nullptr;
  TLabel* Text = nullptr;
  TLabel* Label3 = nullptr;
  TButton* btnClose = nullptr;

  void FormCreate(TObject* Sender);
  void Label3Click(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  // The title and the description sized to their texts, the window around them.
  void FitToTexts();

 protected:
  void Design() override;
  void DpiChanged() override;
};

extern TAboutWindow* AboutWindow;
