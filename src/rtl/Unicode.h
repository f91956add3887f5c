// Text conversion. Inside the programs every text is UTF-8; Windows takes and gives UTF-16 (its
// wide API), and the package's fixed header stores Windows-1252.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// nullopt when Text is not valid UTF-8 or holds a character Windows-1252 cannot store.
std::optional<std::string> Utf8ToCp1252(std::string_view Text);
// Text in Windows-1252 with '?' for each character it cannot store (and for each byte of text
// that is not valid UTF-8).
std::string Utf8ToCp1252Lossy(std::string_view Text);
std::string Cp1252ToUtf8(std::string_view Text);
// A UTF-16 text (Windows' wide strings) as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);
// UTF-8 as UTF-16; a byte that does not start a valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view Text);
// Whether Text is valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view Text);
// The number of characters (code points) in valid UTF-8.
std::size_t Utf8Length(std::string_view Text);
