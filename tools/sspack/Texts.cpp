/*
 * Turns names, colours and counts into the short texts that messages and listings show, and puts
 * names in natural order. The functions share no state and can be called in any order. Names are
 * handled byte by byte, so the bytes of UTF-8 letters outside ASCII are kept as they are and sort
 * by value.
 */
#include "Texts.h"

#include <algorithm>
#include <cstdio>

std::string QuotedName(const std::string& Name) {
  const auto Control = [](char Ch) {
    // Where char is signed, a byte from 0x80 up is negative and would pass as less than 0x20; the
    // cast keeps UTF-8 letters out of the control characters.
    const auto C = static_cast<unsigned char>(Ch);
    return C < 0x20 || C == 0x7F;
  };
  if (std::none_of(Name.begin(), Name.end(), Control)) return Name;
  std::string Out = "\"";
  for (const char Ch : Name) {
    switch (Ch) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\r': Out += "\\r"; break;
      case '\t': Out += "\\t"; break;
      default:
        if (Control(Ch)) {
          char Buffer[8];
          std::snprintf(Buffer, sizeof Buffer, "\\x%02X", unsigned(static_cast<unsigned char>(Ch)));
          Out += Buffer;
        } else {
          Out += Ch;
        }
    }
  }
  return Out + "\"";
}

std::string ColorText(TColor Color) {
  char Buffer[16];
  if ((std::uint32_t(Color) & 0xFF000000u) == 0)
    std::snprintf(Buffer, sizeof Buffer, "#%02X%02X%02X", RedOf(Color), GreenOf(Color), BlueOf(Color));
  else
    std::snprintf(Buffer, sizeof Buffer, "0x%08X", unsigned(std::uint32_t(Color)));
  return Buffer;
}

namespace {

// The character's place in natural order: a folder separator first, then without case.
int NaturalRank(char C) {
  if (C == '/' || C == '\\') return -1;
  return C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : static_cast<unsigned char>(C);
}

bool IsDigitChar(char C) { return C >= '0' && C <= '9'; }

}  // namespace

bool NaturalLess(std::string_view A, std::string_view B) {
  std::size_t I = 0, J = 0;
  while (I < A.size() && J < B.size()) {
    if (IsDigitChar(A[I]) && IsDigitChar(B[J])) {
      // Compare the numbers: without their leading zeros, the longer is larger.
      std::size_t EndA = I, EndB = J;
      while (EndA < A.size() && IsDigitChar(A[EndA])) ++EndA;
      while (EndB < B.size() && IsDigitChar(B[EndB])) ++EndB;
      // The last digit stays even when it is 0, so "000" compares as "0". Comparing digits as
      // text, by length and then by value, lets runs of any length through without overflow.
      std::size_t StartA = I, StartB = J;
      while (StartA + 1 < EndA && A[StartA] == '0') ++StartA;
      while (StartB + 1 < EndB && B[StartB] == '0') ++StartB;
      const std::string_view NA = A.substr(StartA, EndA - StartA), NB = B.substr(StartB, EndB - StartB);
      if (NA.size() != NB.size()) return NA.size() < NB.size();
      if (NA != NB) return NA < NB;
      I = EndA, J = EndB;
      continue;
    }
    const int RA = NaturalRank(A[I]), RB = NaturalRank(B[J]);
    if (RA != RB) return RA < RB;
    ++I, ++J;
  }
  // When one name is the beginning of the other, the shorter comes first.
  if ((I < A.size()) != (J < B.size())) return J < B.size();
  // Both ended together: "a01" and "a1" tie above, and the plain comparison puts "a01" first.
  return A < B;
}

std::string CountText(std::size_t Count, std::string_view Singular, std::string_view Plural) {
  std::string Text = std::to_string(Count) + " ";
  if (Count == 1) return Text.append(Singular);
  if (!Plural.empty()) return Text.append(Plural);
  return Text.append(Singular).append("s");
}
