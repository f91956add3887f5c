// Walking a command's arguments: "--name value" and "--name=value" alike, flags, positionals.
// A malformed command line raises TCommandUsageError (exit code 2). The reader knows the
// command's options from CommandOptions: an option read with a value that the list does not
// give one (or the other way round) is a slip of the program, std::logic_error.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandOptions.h"
#include "Commands.h"

inline bool WantsHelp(const std::vector<std::string>& Args) {
  for (const auto& A : Args)
    if (A == "--help" || A == "-h") return true;
  return false;
}

class TArgReader {
 public:
  TArgReader(const std::vector<std::string>& Args, std::string_view Command)
      : FArgs(Args), FOptions(CommandOptions(Command)) {}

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
  // Whether the current option is one of the command's that takes a value.
  bool TakesValue() const {
    return std::any_of(FOptions.begin(), FOptions.end(),
                       [&](const TOption& O) { return O.Name == FName && O.TakesValue; });
  }
  // The option's value: behind its "=", or the next argument.
  std::string Value() {
    if (!TakesValue()) throw std::logic_error(FName + " is read with a value, but its command's options do not say so");
    if (FHasInlineValue) return FInlineValue;
    if (FIndex + 1 >= FArgs.size()) throw TCommandUsageError{FName + " needs a value"};
    return FArgs[++FIndex];
  }
  // For a flag: refuses a value given with "=".
  void NoValue() const {
    if (TakesValue()) throw std::logic_error(FName + " is read as a flag, but its command's options give it a value");
    if (FHasInlineValue) throw TCommandUsageError{FName + " takes no value"};
  }
  [[noreturn]] void Unknown() const { throw TCommandUsageError{"unknown option " + FName}; }

 private:
  const std::vector<std::string>& FArgs;
  std::span<const TOption> FOptions;
  std::size_t FIndex = std::size_t(-1);
  std::string FName, FInlineValue;
  bool FHasInlineValue = false;
};
