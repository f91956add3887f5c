// Builds a screen saver: the stub (without any package it already carries), the pictures, the
// image table, the texture, the sound and the trailer. Everything is checked before anything is
// written, and the output appears only complete (written to a temporary file, then renamed).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graphics/SizeMode.h"
#include "package/ShowSettings.h"
#include "rtl/Colors.h"

// What a picture decoder says of a file: nullopt when it decodes, otherwise its message. The
// build refuses such a file. Warning receives a note when the file could not be checked at all.
using TPictureChecker =
    std::function<std::optional<std::string>(const std::string& FileName, std::string& Warning)>;

struct TBuildOptions {
  std::string Output;
  std::string Stub;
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
  TMotion Motion = TMotion::Off;
  TTransition Transition = TTransition::Fade;
  TSide TransitionSide = TSide::Right;
  std::optional<TCaptionSource> Captions;  // unset: the given texts when there are any, else none
  TCaptionPlace CaptionPlace = TCaptionPlace::BottomCentre;
  // A picture's caption by its file name (without folders), UTF-8.
  std::vector<std::pair<std::string, std::string>> CaptionByName;
  TColor ColorStart = ColorFromRGB(0, 0, 0);
  TColor ColorStop = ColorFromRGB(0, 0, 0x80);
  std::string Texture;
  std::string Sound;
  std::vector<std::string> Pictures;
  TPictureChecker CheckPicture;  // optional
};

// The package's field limits, in Windows-1252 bytes.
constexpr std::size_t MaxTitle = 32, MaxDescription = 202, MaxWebsite = 101;

// Throws Exception with a one-line message naming the offending field or file. Warnings (one
// line each) are appended to Warnings.
void BuildScreenSaver(const TBuildOptions& Options, std::vector<std::string>& Warnings);

// Each picture's caption from the texts given by file name; Exception for a name that is none of
// the pictures' or a text that the package cannot hold.
std::vector<std::string> CaptionTexts(const std::vector<std::string>& Pictures,
                                      const std::vector<std::pair<std::string, std::string>>& CaptionByName);

// Where the program code of Stub ends: its size, or where the package it already carries begins.
std::int64_t StubCodeSize(const std::string& Stub);

// A fade given in seconds ("1", "0.25", "2.5"): whole milliseconds within 0..5000 in steps of
// 250, or nullopt.
std::optional<std::int32_t> ParseFadeSeconds(const std::string& Text);

// "#RRGGBB", or a raw 32-bit colour value ("0x8000000F", "255").
std::optional<TColor> ParseColor(const std::string& Text);

// ".JPG" -> ".jpg"; empty when the name has no extension.
std::string LowerExtension(const std::string& FileName);
