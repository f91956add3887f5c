// Settings of the slideshow that are the program's own rather than the package's, and the rules
// by which stored values and addresses are taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "package/common.h"
#include "rtl/Unicode.h"

// The builder's website address: opened by F1 in the full-screen saver and by the about
// window's credit line.
extern const char* const BuilderWebsite;

// HKEY_CURRENT_USER "\Software\Veltoramix\" + the title, as UTF-8. A title that the header
// holds exactly has no item in the record: its key is the header's title bytes as the system's
// ANSI code page reads them (FromAnsi), the key that screen savers have always used, so users
// keep their settings; any other title names its key in Unicode.
using TAnsiToUtf8 = std::string (*)(std::string_view Bytes);
std::string SettingsKeyPath(const TPackageHeader& Header, const TPackageExtension& Extension,
                            TAnsiToUtf8 FromAnsi = Cp1252ToUtf8);

// The picture timer's interval for a stored number of seconds: at least 1 second (0 or less
// would freeze the show on its first picture) and at most 2147483 seconds, so that the product
// with 1000 fits 32 bits.
std::uint32_t PictureInterval(std::int32_t Seconds);

// The cross-fade for a stored number of milliseconds: within 0..MaxFadeMs, so that a value
// written by hand neither stalls the show nor turns negative.
std::int32_t FadeDuration(std::int32_t FadeMs);
// A step of the cross-fade as the settings panel offers it: "0.25 s", "1 s", "2.5 s".
std::string FadeStepText(std::int32_t FadeMs);

// The address the "Website..." button may hand to the shell: an http:// or https:// address
// as it stands, one without a scheme with "http://" in front. Anything else (a path, a program,
// another scheme, text with blanks or control characters) gives nothing to open.
std::optional<std::string> WebsiteToOpen(const std::string& Website);
