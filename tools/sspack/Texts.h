// How the tool shows names and colours in its messages and listings.
#pragma once

#include <string>

#include "rtl/Colors.h"

// A file name as a message shows it: as it is, or when it holds a control character (a newline)
// in double quotes with those, quotes and backslashes escaped, so that a message stays one line.
std::string QuotedName(const std::string& FileName);

// "#RRGGBB" for a colour of red, green and blue; otherwise its raw value ("0x8000000F").
std::string ColorText(TColor Color);
