// Builds a screen saver from a show project: the stub (without any package it already carries),
// the pictures, the image table, the texture, the sound and the trailer. Every input is checked
// and every problem reported before the build fails; each picture is read once, and the bytes
// that were checked are the bytes written. The output appears only complete (written to a
// temporary file, then renamed).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ShowProject.h"
#include "package/common.h"
#include "Texts.h"
#include "rtl/SysUtils.h"

// What a picture decoder says of a picture's bytes (Ext: ".jpg", ...): nullopt when it decodes,
// otherwise its message. The build refuses such a picture. Warning receives a note when the
// bytes could not be checked at all; Facts what the picture's header says, as the package keeps
// it (left not known when the decoder cannot tell). Called from several threads at once.
using TPictureChecker = std::function<std::optional<std::string>(
    std::span<const std::uint8_t> Bytes, const std::string& Ext, std::string& Warning, TPictureFacts& Facts)>;

// How far a build is, after each picture written.
struct TBuildProgress {
  std::size_t Done = 0, Count = 0;         // pictures
  std::int64_t Bytes = 0, TotalBytes = 0;  // of the pictures
};

struct TBuildControl {
  TPictureChecker CheckPicture;  // optional
  // Pictures that cannot be used are left out with a warning each instead of failing the build.
  bool KeepGoing = false;
  std::function<void(const TBuildProgress&)> Progress;  // optional
  const std::atomic<bool>* Cancel = nullptr;            // optional; the build ends with EBuildCancelled
  unsigned Threads = 0;                                 // 0: every core
  // A picture larger than this is not held in memory: it is copied once into a private
  // temporary file and checked and written from there.
  std::int64_t InMemoryBytes = std::int64_t(256) << 20;
};

// What a build wrote.
struct TBuildSummary {
  std::size_t Pictures = 0;
  std::int64_t Size = 0;
  // The pictures converted or reduced, the size of the files they were made from and stored.
  std::size_t Converted = 0;
  std::int64_t OriginalBytes = 0, StoredBytes = 0;
  std::vector<std::string> Warnings;  // one line each
};

// Every problem found, one line each, naming its file; what() is the first.
class EBuildFailed : public Exception {
 public:
  explicit EBuildFailed(std::vector<std::string> Problems)
      : Exception(Problems.empty() ? std::string("the build failed") : Problems.front()),
        FProblems(std::move(Problems)) {}
  const std::vector<std::string>& Problems() const { return FProblems; }

 private:
  std::vector<std::string> FProblems;
};

class EBuildCancelled : public Exception {
 public:
  EBuildCancelled() : Exception("the build was cancelled; nothing was written") {}
};

// A problem of the project and whether it belongs to one picture (that --keep-going may leave
// out) or to the whole build.
struct TProjectProblem {
  std::string Message;
  int Picture = -1;  // the index in the project's pictures, or -1
};

// Everything that can be checked without reading a picture's contents: the settings, the
// output, each input's existence, kind, extension and size, and the total size. Every problem
// is listed.
std::vector<TProjectProblem> ValidateProject(const TShowProject& Project);

// Throws EBuildFailed with every problem (or EBuildCancelled); on success the output is in place.
TBuildSummary BuildScreenSaver(const TShowProject& Project, const TBuildControl& Control = {});

// Where the program code of Stub ends: its size, or where the package it already carries begins.
std::int64_t StubCodeSize(const std::string& Stub);

// A fade given in seconds ("1", "0.25", "2.5"): whole milliseconds within 0..5000 in steps of
// 250, or nullopt.
std::optional<std::int32_t> ParseFadeSeconds(const std::string& Text);

// "#RRGGBB", or a raw 32-bit colour value ("0x8000000F", "255").
std::optional<TColor> ParseColor(const std::string& Text);

// ".JPG" -> ".jpg"; empty when the name has no extension.
std::string LowerExtension(const std::string& FileName);


// The header's field limits, in Windows-1252 bytes. A text may be longer (up to the record's
// limits in characters, MaxTitleChars and the others): the header then holds as much of it as
// fits, and the record the whole text.
constexpr std::size_t MaxTitle = 32, MaxDescription = 202, MaxWebsite = 101;
