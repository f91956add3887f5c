// The options of each sspack command and whether each takes a value: the one list that both the
// commands' parsers and sspack.exe's expansion of wildcards read, so that the value of an option
// is never taken for a file name.
#pragma once

#include <span>
#include <string_view>

struct TOption {
  std::string_view Name;  // "-o", "--title"
  bool TakesValue;        // the argument after it (or behind its "=") is its value
};

// Command's options; empty for a command without any and for a name that is no command.
std::span<const TOption> CommandOptions(std::string_view Command);

// Whether Command reads the argument after Option as Option's value.
bool OptionTakesValue(std::string_view Command, std::string_view Option);
