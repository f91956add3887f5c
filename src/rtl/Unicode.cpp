/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, one code point at a time. The conversions
 * from UTF-8 and the validity test walk the text with NextCodePoint, which decides what is valid,
 * and advance by the length it returns; those into UTF-8 write through AppendUtf8. Strict
 * functions stop at the first bad character, while the others put in a substitute and go on. No
 * state is kept between calls.
 */
#include "rtl/Unicode.h"

#include <array>
#include <cstdint>
#include <utility>

namespace {

// Windows-1252 0x80..0x9F. The five bytes the code page leaves unassigned map to the C1
// controls of the same value, as Windows itself converts them.
constexpr std::array<char32_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t ByteToCodePoint(unsigned char B) { return B >= 0x80 && B < 0xA0 ? High[B - 0x80] : B; }

// U+0080 to U+009F don't map straight to their byte: only the five listed in High do, so U+0081
// gives 0x81 but U+0080 gives nullopt. U+20AC, at index 0, gives 0x80.
std::optional<unsigned char> CodePointToByte(char32_t C) {
  if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) return static_cast<unsigned char>(C);
  for (std::size_t I = 0; I < High.size(); ++I)
    if (High[I] == C) return static_cast<unsigned char>(0x80 + I);
  return std::nullopt;
}

// C is not checked here, so callers must pass no surrogate and nothing above U+10FFFF.
void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += char(C);
  } else if (C < 0x800) {
    Out += char(0xC0 | (C >> 6));
    Out += char(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += char(0xE0 | (C >> 12));
    Out += char(0x80 | ((C >> 6) & 0x3F));
    Out += char(0x80 | (C & 0x3F));
  } else {
    Out += char(0xF0 | (C >> 18));
    Out += char(0x80 | ((C >> 12) & 0x3F));
    Out += char(0x80 | ((C >> 6) & 0x3F));
    Out += char(0x80 | (C & 0x3F));
  }
}

// The code point at Text[I] and its length in bytes; nullopt when no valid sequence starts there.
std::optional<std::pair<char32_t, std::size_t>> NextCodePoint(std::string_view Text, std::size_t I) {
  const auto B = static_cast<unsigned char>(Text[I]);
  const int Length = B < 0x80 ? 1 : (B >> 5) == 6 ? 2 : (B >> 4) == 14 ? 3 : (B >> 3) == 30 ? 4 : 0;
  // Length is 0 for a continuation byte or 0xF8 and up. The size test keeps the loop below from
  // reading past a sequence cut off at the end.
  if (Length == 0 || I + std::size_t(Length) > Text.size()) return std::nullopt;
  // The mask drops the length bits of the lead byte: E2 82 AC keeps 2 from E2, then grows to 0x82
  // and 0x20AC.
  char32_t C = Length == 1 ? B : B & (0x7F >> Length);
  for (int K = 1; K < Length; ++K) {
    const auto Next = static_cast<unsigned char>(Text[I + std::size_t(K)]);
    if ((Next & 0xC0) != 0x80) return std::nullopt;
    C = C << 6 | (Next & 0x3F);
  }
  // Overlong forms and surrogates are not valid UTF-8.
  static constexpr char32_t Min[] = {0, 0, 0x80, 0x800, 0x10000};
  if (C < Min[Length] || (C >= 0xD800 && C <= 0xDFFF) || C > 0x10FFFF) return std::nullopt;
  return std::pair{C, std::size_t(Length)};
}

}  // namespace

std::optional<std::string> Utf8ToCp1252(std::string_view Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size();) {
    const auto Next = NextCodePoint(Text, I);
    const auto Byte = Next ? CodePointToByte(Next->first) : std::nullopt;
    if (!Byte) return std::nullopt;
    Out += char(*Byte);
    I += Next->second;
  }
  return Out;
}

std::string Utf8ToCp1252Lossy(std::string_view Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size();) {
    const auto Next = NextCodePoint(Text, I);
    const auto Byte = Next ? CodePointToByte(Next->first) : std::nullopt;
    Out += Byte ? char(*Byte) : '?';
    // Skipping just one byte after a failure keeps a valid character that follows: E2 41 gives
    // "?A".
    I += Next ? Next->second : 1;
  }
  return Out;
}

std::u16string Utf8ToUtf16(std::string_view Text) {
  std::u16string Out;
  for (std::size_t I = 0; I < Text.size();) {
    const auto Next = NextCodePoint(Text, I);
    const char32_t C = Next ? Next->first : 0xFFFD;
    if (C >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
      Out += char16_t(0xD800 + ((C - 0x10000) >> 10));
      Out += char16_t(0xDC00 + ((C - 0x10000) & 0x3FF));
    } else {
      Out += char16_t(C);
    }
    I += Next ? Next->second : 1;
  }
  return Out;
}

bool IsValidUtf8(std::string_view Text) {
  for (std::size_t I = 0; I < Text.size();) {
    const auto Next = NextCodePoint(Text, I);
    if (!Next) return false;
    I += Next->second;
  }
  return true;
}

std::size_t Utf8Length(std::string_view Text) {
  std::size_t N = 0;
  // Counts the bytes that are not continuation bytes, without validating: C3 A9 counts as one.
  for (const char C : Text) N += (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  return N;
}

std::string Cp1252ToUtf8(std::string_view Text) {
  std::string Out;
  for (const char Ch : Text) AppendUtf8(Out, ByteToCodePoint(static_cast<unsigned char>(Ch)));
  return Out;
}

std::string Utf16ToUtf8(std::u16string_view Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    char32_t C = Text[I];
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
        Text[I + 1] <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
      // The low surrogate is already used, so the loop must not meet it again as an unpaired one.
      ++I;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = 0xFFFD;
    }
    AppendUtf8(Out, C);
  }
  return Out;
}
