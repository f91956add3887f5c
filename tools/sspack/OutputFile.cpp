#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

#include "Paths.h"
#include "rtl/SysUtils.h"

#ifdef _WIN32
#include <io.h>
#include <share.h>

#include "win32/PendingFile.h"
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& Message) { throw Exception(Message); }

// Twelve random letters and digits: 62^12 names, none guessable from the output's name.
std::string RandomPart() {
  static const char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device Device;
  std::uniform_int_distribution<int> Pick(0, 61);
  std::string Text;
  for (int I = 0; I < 12; ++I) Text += Alphabet[Pick(Device)];
  return Text;
}

#ifndef _WIN32
// The named temporary file, for the signal handler: a fixed buffer, since a handler may only
// call what is async-signal-safe.
char GPendingName[4096];
volatile std::sig_atomic_t GPending = 0;

extern "C" void RemovePendingAndDie(int Signal) {
  if (GPending) ::unlink(GPendingName);
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}

void Watch(const fs::path& Temp) {
  const std::string Name = Temp.string();
  if (Name.size() >= sizeof GPendingName) return;
  std::memcpy(GPendingName, Name.c_str(), Name.size() + 1);
  GPending = 1;
  // A signal the build was started to ignore (a background job, nohup) stays ignored.
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP})
    if (std::signal(Signal, RemovePendingAndDie) == SIG_IGN) std::signal(Signal, SIG_IGN);
}

void Unwatch() { GPending = 0; }
#else
void Watch(const fs::path& Temp, int Fd) { WatchPendingFile(Temp, Fd); }
void Unwatch() { UnwatchPendingFile(); }
#endif

#if defined(O_TMPFILE)
// The tests' way to reach the named file where the file system would give an unnamed one.
bool UnnamedAllowed() { return std::getenv("SSPACK_TEST_NAMED_TEMP") == nullptr; }
#endif

fs::path DirectoryOf(const fs::path& Output) {
  const fs::path Dir = Output.parent_path();
  return Dir.empty() ? fs::path(".") : Dir;
}

}  // namespace

TOutputFile::TOutputFile(const fs::path& Output) : FOutput(Output) {
  const fs::path Dir = DirectoryOf(Output);
#if defined(O_TMPFILE)
  if (UnnamedAllowed()) FFd = ::open(Dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (FFd >= 0) {
    FUnnamed = true;
    return;
  }
#endif
  // A fresh name each try; O_EXCL (with O_NOFOLLOW) never opens what is already there, be it a
  // file or a planted link.
  const std::string Stem = "." + Utf8FromPath(Output.filename()) + ".";
  for (int Try = 0; Try < 16 && FFd < 0; ++Try) {
    FTemp = Dir / PathFromUtf8(Stem + RandomPart() + ".sspack-tmp");
#ifdef _WIN32
    _wsopen_s(&FFd, FTemp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYRW,
              _S_IREAD | _S_IWRITE);
#else
    FFd = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
    if (FFd < 0 && errno != EEXIST) break;
  }
  if (FFd < 0)
    Fail("cannot create a temporary file beside " + Utf8FromPath(Output) + ": " + std::strerror(errno));
#ifdef _WIN32
  Watch(FTemp, FFd);
#else
  Watch(FTemp);
#endif
}

TOutputFile::~TOutputFile() {
#ifdef _WIN32
  Unwatch();  // the handler closes the descriptor it was given
  if (FFd >= 0) _close(FFd);
#else
  if (FFd >= 0) ::close(FFd);
#endif
  if (!FCommitted && !FTemp.empty()) {
    std::error_code Ignored;
    fs::remove(FTemp, Ignored);
  }
#ifndef _WIN32
  Unwatch();
#endif
}

void TOutputFile::Write(const void* Data, std::size_t Count) {
  const auto* P = static_cast<const char*>(Data);
  while (Count > 0) {
    const unsigned Chunk = Count > (1u << 30) ? (1u << 30) : unsigned(Count);
#ifdef _WIN32
    const int N = _write(FFd, P, Chunk);
#else
    const ssize_t N = ::write(FFd, P, Chunk);
    if (N < 0 && errno == EINTR) continue;
#endif
    if (N <= 0) Fail("cannot write " + Utf8FromPath(FOutput) + " (disk full?)");
    P += N;
    Count -= std::size_t(N);
    FWritten += N;
  }
#if defined(SYNC_FILE_RANGE_WRITE)
  // The disk gets what is written while the rest is still being made, so that the sync before
  // the rename has little left to wait for.
  constexpr std::int64_t FlushBytes = std::int64_t(32) << 20;
  if (FWritten - FFlushed >= FlushBytes) {
    ::sync_file_range(FFd, FFlushed, FWritten - FFlushed, SYNC_FILE_RANGE_WRITE);
    FFlushed = FWritten;
  }
#endif
}

std::int64_t TOutputFile::Size() const {
#ifdef _WIN32
  return _lseeki64(FFd, 0, SEEK_END);
#else
  struct stat St {};
  return ::fstat(FFd, &St) == 0 ? std::int64_t(St.st_size) : -1;
#endif
}

void TOutputFile::Commit(fs::perms Permissions) {
  const std::string Out = Utf8FromPath(FOutput);
#ifdef _WIN32
  (void)Permissions;
  Unwatch();
  if (_close(FFd) != 0) Fail("cannot write " + Out + " (disk full?)");
  FFd = -1;
#else
  ::fchmod(FFd, mode_t(Permissions) & 07777);
  if (::fsync(FFd) != 0 && errno != EINVAL) Fail("cannot write " + Out + " (disk full?)");
  if (FUnnamed) {
    // The file gets a name of its own only now, complete; the rename then replaces the output.
    const std::string Proc = "/proc/self/fd/" + std::to_string(FFd);
    const fs::path Stem = DirectoryOf(FOutput) / ("." + FOutput.filename().string() + ".");
    for (int Try = 0; Try < 16; ++Try) {
      FTemp = Stem.string() + RandomPart() + ".sspack-tmp";
      if (::linkat(AT_FDCWD, Proc.c_str(), AT_FDCWD, FTemp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      // Without /proc, the descriptor itself (which wants more privilege).
      if (errno == ENOENT && ::linkat(FFd, "", AT_FDCWD, FTemp.c_str(), AT_EMPTY_PATH) == 0) break;
      const int Error = errno;
      FTemp.clear();
      if (Error != EEXIST) Fail("cannot write " + Out + ": " + std::strerror(Error));
    }
    if (FTemp.empty()) Fail("cannot write " + Out + ": no free temporary name");
    Watch(FTemp);
  }
  if (::close(FFd) != 0) {
    FFd = -1;
    Fail("cannot write " + Out + " (disk full?)");
  }
  FFd = -1;
#endif
  std::error_code Error;
  fs::rename(FTemp, FOutput, Error);
  if (Error) Fail("cannot write " + Out + ": " + Error.message());
  FCommitted = true;
}
