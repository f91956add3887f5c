// Message boxes with the platform's captions and icons.
#pragma once

#include <string>

#include "platform/Forms.h"

enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgButtons : std::uint8_t { mbOK };

// A modal box titled by its type ("Information", ...) with its icon, the text and one OK button;
// returns when the user closes it.
TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                        int HelpContext);
