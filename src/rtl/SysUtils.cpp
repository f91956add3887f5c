/*
 * Fills message patterns and builds the file exceptions from them.
 */
#include "rtl/SysUtils.h"

std::string FormatMessage(const std::string& Pattern, std::initializer_list<std::string> Args) {
  std::string Result;
  auto Arg = Args.begin();
  for (std::size_t I = 0; I < Pattern.size(); ++I) {
    // With no argument left, "%s" stays as text. Inserted text is not scanned again, so a file
    // name containing "%s" survives unchanged.
    if (Pattern[I] == '%' && I + 1 < Pattern.size() && Pattern[I + 1] == 's' && Arg != Args.end()) {
      Result += *Arg++;
      ++I;
    } else {
      Result += Pattern[I];
    }
  }
  return Result;
}

EFOpenError EFOpenError::ForFile(const std::string& FileName) {
  return EFOpenError(FormatMessage("Cannot open file %s", {FileName}));
}

EFCreateError EFCreateError::ForFile(const std::string& FileName) {
  return EFCreateError(FormatMessage("Cannot create file %s", {FileName}));
}
