// The subcommands beyond build, info and extract, and the picture check that build applies;
// each comes from the part of the tool that knows how to decode pictures.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Builder.h"

struct TCommand {
  std::string Name;
  std::string Summary;  // one line for the main usage text
  std::function<int(const std::vector<std::string>& Args)> Run;
};

// Thrown by a command for a malformed command line (exit code 2).
struct TCommandUsageError {
  std::string Message;
};

const std::vector<TCommand>& ExtraCommands();
struct TPackageInfo;
// Fills Info.Pictures: each picture's kind and upright size, or why it cannot be shown.
void DescribePictures(const std::string& FileName, TPackageInfo& Info);
// The decoder check for build (of a picture's bytes); empty when this build of the tool has none.
TPictureChecker PictureChecker();
