// The few file-system services the package reader needs, with one implementation per system:
// a program file opened for reading at given positions, a temporary file written in one go,
// the user's temporary directory, the running program's own path, and deletion that never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A file opened for reading while other writers are denied (where the system can deny them).
class TReadFile {
 public:
  explicit TReadFile(const std::string& FileName);  // EFOpenError
  ~TReadFile();
  TReadFile(const TReadFile&) = delete;
  TReadFile& operator=(const TReadFile&) = delete;

  std::int64_t Size() const { return FSize; }
  // Reads exactly Count bytes at Position or fails with "Stream read error".
  void ReadAt(std::int64_t Position, void* Buffer, std::size_t Count) const;

 private:
  struct THandle;
  std::unique_ptr<THandle> FHandle;
  std::int64_t FSize = 0;
};

// A whole file mapped read-only into memory: the system pages it in as it is read and may drop
// those pages again, so even a file of gigabytes costs no memory of its own to look at.
class TMappedFile {
 public:
  explicit TMappedFile(const std::string& FileName);  // EFOpenError, also when it cannot be mapped
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  const std::uint8_t* Data() const { return FData; }
  std::size_t Size() const { return FSize; }

 private:
  const std::uint8_t* FData = nullptr;
  std::size_t FSize = 0;
  void* FMapping = nullptr;
};

// A file created (or truncated) for writing.
class TWriteFile {
 public:
  explicit TWriteFile(const std::string& FileName);  // EFCreateError
  ~TWriteFile();
  TWriteFile(const TWriteFile&) = delete;
  TWriteFile& operator=(const TWriteFile&) = delete;

  void Write(const void* Buffer, std::size_t Count);  // EWriteError
  void Close();                                        // EWriteError when the data did not land

 private:
  struct THandle;
  std::unique_ptr<THandle> FHandle;
  std::string FFileName;
};

// The user's temporary directory, ending with the path separator. Fails when the system cannot
// tell it, rather than letting temporary files land in whatever the current directory is.
std::string GetTempDirectory();
// The full path of the running program's file.
std::string ProgramFileName();
// Deletes a file; a failure (no such file, file in use) is ignored.
void DeleteTempFile(const std::string& FileName);
