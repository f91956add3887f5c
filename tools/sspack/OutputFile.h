// The file a build writes: created exclusively, under a name nobody can guess or plant in
// advance, in the output's own directory (so that the final rename stays on one file system),
// and put in place by that one rename only once complete. On Linux, where the file system
// allows, the file has no name at all until then (O_TMPFILE), so that even a killed build
// leaves nothing; otherwise SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and the
// console's closing) remove the unfinished file before the build ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class TOutputFile {
 public:
  // Exception "cannot create a temporary file beside OUT: ..." when the directory refuses one.
  explicit TOutputFile(const std::filesystem::path& Output);
  ~TOutputFile();  // removes the unfinished file
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  void Write(const void* Data, std::size_t Count);  // Exception "cannot write ... (disk full?)"
  // What the file holds now, asked of the open file itself.
  std::int64_t Size() const;
  // Gives the file Permissions and puts it in place of the output.
  void Commit(std::filesystem::perms Permissions);

  // Whether this file has no name until Commit.
  bool Unnamed() const { return FUnnamed; }

 private:
  std::filesystem::path FOutput;
  std::filesystem::path FTemp;  // empty while the file is unnamed
  int FFd = -1;
  std::int64_t FWritten = 0, FFlushed = 0;  // bytes written, and handed to the disk so far
  bool FUnnamed = false;
  bool FCommitted = false;
};
