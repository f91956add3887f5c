/*
 * Provides the file services on POSIX descriptors, with failures turned into the exceptions the
 * package code expects. Each reader or writer holds its descriptor in a THandle, whose destructor
 * closes it even when the constructor throws halfway. Reads and writes loop until the full count
 * is done, because the system may transfer less than asked.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "package/SystemFiles.h"
#include "rtl/SysUtils.h"

struct TReadFile::THandle {
  int Fd = -1;
  ~THandle() {
    if (Fd >= 0) ::close(Fd);
  }
};

TReadFile::TReadFile(const std::string& FileName) : FHandle(std::make_unique<THandle>()) {
  FHandle->Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat St {};
  // Opening a directory for reading succeeds, so the type is checked too; only a regular file has
  // a size that ReadAt can rely on.
  if (FHandle->Fd < 0 || ::fstat(FHandle->Fd, &St) != 0 || !S_ISREG(St.st_mode))
    throw EFOpenError::ForFile(FileName);
  FSize = St.st_size;
}

TReadFile::~TReadFile() = default;

void TReadFile::ReadAt(std::int64_t Position, void* Buffer, std::size_t Count) const {
  // Subtracting from FSize avoids the overflow that Position + Count could cause.
  if (Position < 0 || Position > FSize || std::int64_t(Count) > FSize - Position) throw EReadError();
  auto* P = static_cast<char*>(Buffer);
  while (Count > 0) {
    // pread leaves the descriptor's own position alone, so calls do not depend on each other. A
    // result of 0 means the file has shrunk since it was opened.
    const ssize_t N = ::pread(FHandle->Fd, P, Count, Position);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) throw EReadError();
    P += N;
    Position += N;
    Count -= std::size_t(N);
  }
}

TMappedFile::TMappedFile(const std::string& FileName) {
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat St {};
  if (Fd < 0 || ::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) || std::uint64_t(St.st_size) > SIZE_MAX) {
    if (Fd >= 0) ::close(Fd);
    throw EFOpenError::ForFile(FileName);
  }
  FSize = std::size_t(St.st_size);
  // mmap rejects a length of 0, so an empty file keeps a null Data() and Size() 0. A mapping
  // outlives its descriptor, which is closed in either case.
  if (FSize > 0) {
    void* P = ::mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, Fd, 0);
    if (P == MAP_FAILED) {
      ::close(Fd);
      throw EFOpenError::ForFile(FileName);
    }
    FMapping = P;
    FData = static_cast<const std::uint8_t*>(P);
  }
  ::close(Fd);
}

TMappedFile::~TMappedFile() {
  if (FMapping) ::munmap(FMapping, FSize);
}

struct TWriteFile::THandle {
  int Fd = -1;
  ~THandle() {
    if (Fd >= 0) ::close(Fd);
  }
};

TWriteFile::TWriteFile(const std::string& FileName)
    : FHandle(std::make_unique<THandle>()), FFileName(FileName) {
  FHandle->Fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (FHandle->Fd < 0) throw EFCreateError::ForFile(FileName);
}

TWriteFile::~TWriteFile() = default;

void TWriteFile::Write(const void* Buffer, std::size_t Count) {
  const auto* P = static_cast<const char*>(Buffer);
  while (Count > 0) {
    const ssize_t N = ::write(FHandle->Fd, P, Count);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) throw EWriteError();
    P += N;
    Count -= std::size_t(N);
  }
}

void TWriteFile::Close() {
  const int Fd = FHandle->Fd;
  // Cleared before closing so that the destructor cannot close the same number again; a second
  // Close does nothing.
  FHandle->Fd = -1;
  if (Fd >= 0 && ::close(Fd) != 0) throw EWriteError();
}

std::string GetTempDirectory() {
  const char* Dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps back() below valid.
  std::string Result = Dir && *Dir ? Dir : "/tmp";
  if (Result.back() != '/') Result += '/';
  return Result;
}

std::string ProgramFileName() {
  char Buffer[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t N = ::readlink("/proc/self/exe", Buffer, sizeof Buffer);
  return N > 0 ? std::string(Buffer, std::size_t(N)) : std::string();
}

void DeleteTempFile(const std::string& FileName) { ::unlink(FileName.c_str()); }
