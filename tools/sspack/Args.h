// Walking a command's arguments: "--name value" and "--name=value" alike, flags, positionals.
// A malformed command line raises TCommandUsageError (exit code 2).
#pragma once

#include <string>
#include <vector>

#include "Commands.h"

inline bool WantsHelp(const std::vector<std::string>& Args) {
  for (const auto& A : Args)
    if (A == "--help" || A == "-h") return true;
  return false;
}

class TArgReader {
 public:
  explicit TArgReader(const std::vector<std::string>& Args) : FArgs(Args) {}

  // Moves to the next argument; false after the last.
  bool Next() {
    if (++FIndex >= FArgs.size()) return false;
    FName = FArgs[FIndex];
    FInlineValue.clear();
    FHasInlineValue = false;
    if (FName.rfind("--", 0) == 0 && FName.find('=') != std::string::npos) {
      FInlineValue = FName.substr(FName.find('=') + 1);
      FName = FName.substr(0, FName.find('='));
      FHasInlineValue = true;
    }
    return true;
  }
  // The option's name without any "=value", or the positional argument itself.
  const std::string& Name() const { return FName; }
  bool IsOption() const { return FName.size() > 1 && FName[0] == '-'; }
  // "--": every argument after it is positional, even one that starts with "-".
  bool EndOfOptions() const { return FName == "--" && !FHasInlineValue; }
  // The option's value: behind its "=", or the next argument.
  std::string Value() {
    if (FHasInlineValue) return FInlineValue;
    if (FIndex + 1 >= FArgs.size()) throw TCommandUsageError{FName + " needs a value"};
    return FArgs[++FIndex];
  }
  // For a flag: refuses a value given with "=".
  void NoValue() const {
    if (FHasInlineValue) throw TCommandUsageError{FName + " takes no value"};
  }
  [[noreturn]] void Unknown() const { throw TCommandUsageError{"unknown option " + FName}; }

 private:
  const std::vector<std::string>& FArgs;
  std::size_t FIndex = std::size_t(-1);
  std::string FName, FInlineValue;
  bool FHasInlineValue = false;
};
