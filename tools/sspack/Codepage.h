// Text conversion between UTF-8 (what the tool takes and prints) and Windows-1252 (what the
// package stores).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// nullopt when Text is not valid UTF-8 or holds a character Windows-1252 cannot store.
std::optional<std::string> Utf8ToCp1252(std::string_view Text);
std::string Cp1252ToUtf8(std::string_view Text);
// A UTF-16 text (Windows' wide command line) as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);
