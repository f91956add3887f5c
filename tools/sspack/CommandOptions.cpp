/*
 * Holds a constant table of options for each command and answers lookups in it. CommandOptions
 * finds a command's list by its exact name, and OptionTakesValue searches that list.
 */
#include "CommandOptions.h"

#include <algorithm>
#include <iterator>

namespace {

// Names are compared whole, so a short and a long spelling need an entry each, with the same flag.
// A flag that disagrees with how the command reads the option makes TArgReader throw
// std::logic_error.
constexpr TOption BuildOptions[] = {
    {"-o", true},           {"--output", true},      {"--project", true},         {"--stub", true},
    {"--title", true},      {"--description", true}, {"--website", true},         {"--seconds", true},
    {"--fade", true},       {"--motion", true},      {"--transition", true},      {"--transition-side", true},
    {"--captions", true},   {"--caption-place", true}, {"--caption", true},       {"--shuffle", false},
    {"--no-shuffle", false}, {"--no-notice", false}, {"--stretch", false},        {"--no-stretch", false},
    {"--size", true},       {"--loop", false},       {"--no-loop", false},        {"--mute", false},
    {"--no-mute", false},   {"--color-start", true}, {"--color-stop", true},      {"--fit-within", true},
    {"--quality", true},    {"--texture", true},     {"--sound", true},           {"-r", false},
    {"--recursive", false}, {"--sort", true},        {"--keep-going", false},     {"-q", false},
    {"--quiet", false},
};
constexpr TOption ProjectOptions[] = {
    {"-o", true}, {"--output", true}, {"-r", false}, {"--recursive", false}, {"--force", false}, {"--sort", true},
};
constexpr TOption InfoOptions[] = {{"--json", false}};
constexpr TOption InstallOptions[] = {{"--no-settings", false}};
constexpr TOption DecodeOptions[] = {{"-o", true}, {"--output", true}};
constexpr TOption RenderOptions[] = {{"-o", true},     {"--output", true}, {"--size", true},
                                     {"--index", true}, {"--at-ms", true},  {"--monitors", true}};

struct TCommandOptions {
  std::string_view Command;
  // Refers to the constant arrays above, which live as long as the program, so a returned span
  // stays valid.
  std::span<const TOption> Options;
};
// A command with an empty list gets the same answer as an unknown name.
constexpr TCommandOptions Commands[] = {
    {"build", BuildOptions},   {"project", ProjectOptions}, {"info", InfoOptions}, {"extract", {}},
    {"install", InstallOptions}, {"uninstall", {}},         {"decode", DecodeOptions}, {"render", RenderOptions},
};

}  // namespace

std::span<const TOption> CommandOptions(std::string_view Command) {
  for (const TCommandOptions& C : Commands)
    if (C.Command == Command) return C.Options;
  return {};
}

// False also for an unknown command or option, and for "--title=x": the name must come without its
// "=value".
bool OptionTakesValue(std::string_view Command, std::string_view Option) {
  const auto Options = CommandOptions(Command);
  return std::any_of(Options.begin(), Options.end(),
                     [&](const TOption& O) { return O.Name == Option && O.TakesValue; });
}
