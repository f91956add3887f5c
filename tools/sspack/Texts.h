// How the tool shows names and colours in its messages and listings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rtl/Colors.h"

// A file name as a message shows it: as it is, or when it holds a control character (a newline)
// in double quotes with those, quotes and backslashes escaped, so that a message stays one line.
std::string QuotedName(const std::string& FileName);

// "#RRGGBB" for a colour of red, green and blue; otherwise its raw value ("0x8000000F").
std::string ColorText(TColor Color);

// Natural name order: runs of digits compare as numbers (img2 before img10), letters without
// regard to case, and a folder separator before any other character, so that a folder's
// pictures come before its next sibling's name. Names equal but for case or leading zeros still
// have one fixed order.
bool NaturalLess(std::string_view A, std::string_view B);

// A count with its noun as a message says it: "1 picture", "0 pictures", "3 pictures". Plural is
// for a noun that does not take an s; a noun of several words takes it on the last one.
std::string CountText(std::size_t Count, std::string_view Singular, std::string_view Plural = {});
