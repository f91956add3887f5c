#include "Commands.h"

const std::vector<TCommand>& ExtraCommands() {
  static const std::vector<TCommand> Commands;
  return Commands;
}

TPictureChecker PictureChecker() { return {}; }
