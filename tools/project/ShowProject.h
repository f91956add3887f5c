// A show project: what a screen saver is built from. The command line fills one from its
// options and inputs, a project file holds one, and the builder window edits one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/SizeMode.h"
#include "rtl/Colors.h"

struct TProjectPicture {
  TProjectPicture() = default;
  TProjectPicture(std::string Path) : Path(std::move(Path)) {}  // NOLINT: a path is a picture
  std::string Path;  // UTF-8
  // The name the package keeps for it (info shows it, extract writes it); empty: the file's name.
  std::string Name;
};

struct TShowProject {
  std::vector<TProjectPicture> Pictures;  // in the order shown
  std::string Output;
  std::string Stub;  // the program the package is appended to
  std::string Title;        // UTF-8
  std::string Description;  // UTF-8
  std::string Website;      // UTF-8
  int Seconds = 5;
  std::uint8_t Stretch = smFit;  // the picture size mode (TSizeMode), stored in Stretch
  bool Loop = true;
  bool Mute = false;
  // Written in the package's extension record: new screen savers fade by default.
  std::int32_t FadeMs = 1000;
  bool Shuffle = false;
  TColor ColorStart = ColorFromRGB(0, 0, 0);
  TColor ColorStop = ColorFromRGB(0, 0, 0x80);
  std::string Texture;
  std::string Sound;
};

// The extensions of the pictures a build takes (".jpg", ...), and of the sounds.
const std::vector<std::string>& PictureExtensions();
const std::vector<std::string>& SoundExtensions();
