#include <windows.h>

#include "package/SystemFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Unicode.h"

namespace {

// File names are UTF-8 inside; the wide API reaches any name the file system holds.
std::wstring WideName(const std::string& FileName) {
  const std::u16string Text = Utf8ToUtf16(FileName);
  return std::wstring(Text.begin(), Text.end());
}

std::string Utf8Name(const wchar_t* Text, std::size_t Length) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(Text), Length));
}

}  // namespace

struct TReadFile::THandle {
  HANDLE H = INVALID_HANDLE_VALUE;
  ~THandle() {
    if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
  }
};

TReadFile::TReadFile(const std::string& FileName) : FHandle(std::make_unique<THandle>()) {
  // Readers may share the file; writers are denied while it is open.
  FHandle->H = CreateFileW(WideName(FileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER Size{};
  if (FHandle->H == INVALID_HANDLE_VALUE || !GetFileSizeEx(FHandle->H, &Size))
    throw EFOpenError::ForFile(FileName);
  FSize = Size.QuadPart;
}

TReadFile::~TReadFile() = default;

void TReadFile::ReadAt(std::int64_t Position, void* Buffer, std::size_t Count) const {
  if (Position < 0 || Position > FSize || std::int64_t(Count) > FSize - Position) throw EReadError();
  auto* P = static_cast<char*>(Buffer);
  while (Count > 0) {
    // The position travels with each call, so no separate seek is needed. It is split into two
    // halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
    OVERLAPPED At{};
    At.Offset = DWORD(std::uint64_t(Position));
    At.OffsetHigh = DWORD(std::uint64_t(Position) >> 32);
    // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB; 2.5 GiB takes at least
    // three calls.
    const DWORD Want = Count > 0x40000000u ? 0x40000000u : DWORD(Count);
    DWORD Got = 0;
    // Zero bytes without an error would otherwise repeat this loop forever.
    if (!ReadFile(FHandle->H, P, Want, &Got, &At) || Got == 0) throw EReadError();
    P += Got;
    Position += Got;
    Count -= Got;
  }
}

TMappedFile::TMappedFile(const std::string& FileName) {
  const HANDLE File = CreateFileW(WideName(FileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER Size{};
  if (File == INVALID_HANDLE_VALUE || !GetFileSizeEx(File, &Size) || std::uint64_t(Size.QuadPart) > SIZE_MAX) {
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    throw EFOpenError::ForFile(FileName);
  }
  FSize = std::size_t(Size.QuadPart);
  if (FSize > 0) {
    const HANDLE Mapping = CreateFileMappingW(File, nullptr, PAGE_READONLY, 0, 0, nullptr);
    void* View = Mapping ? MapViewOfFile(Mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (Mapping) CloseHandle(Mapping);
    if (!View) {
      CloseHandle(File);
      throw EFOpenError::ForFile(FileName);
    }
    FMapping = View;
    FData = static_cast<const std::uint8_t*>(View);
  }
  CloseHandle(File);
}

TMappedFile::~TMappedFile() {
  if (FMapping) UnmapViewOfFile(FMapping);
}

struct TWriteFile::THandle {
  HANDLE H = INVALID_HANDLE_VALUE;
  ~THandle() {
    if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
  }
};

TWriteFile::TWriteFile(const std::string& FileName)
    : FHandle(std::make_unique<THandle>()), FFileName(FileName) {
  FHandle->H = CreateFileW(WideName(FileName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FHandle->H == INVALID_HANDLE_VALUE) throw EFCreateError::ForFile(FileName);
}

TWriteFile::~TWriteFile() = default;

void TWriteFile::Write(const void* Buffer, std::size_t Count) {
  const auto* P = static_cast<const char*>(Buffer);
  while (Count > 0) {
    const DWORD Want = Count > 0x40000000u ? 0x40000000u : DWORD(Count);
    DWORD Done = 0;
    if (!WriteFile(FHandle->H, P, Want, &Done, nullptr) || Done == 0) throw EWriteError();
    P += Done;
    Count -= Done;
  }
}

void TWriteFile::Close() {
  const HANDLE H = FHandle->H;
  // Cleared first so that the destructor does not close the handle a second time, even when
  // CloseHandle fails.
  FHandle->H = INVALID_HANDLE_VALUE;
  if (H != INVALID_HANDLE_VALUE && !CloseHandle(H)) throw EWriteError();
}

std::string GetTempDirectory() {
  wchar_t Buffer[MAX_PATH + 1] = {};
  const DWORD N = GetTempPathW(MAX_PATH + 1, Buffer);
  if (N == 0 || N > MAX_PATH) throw Exception("The temporary directory cannot be determined");
  std::string Result = Utf8Name(Buffer, N);
  if (Result.back() != '\\') Result += '\\';
  return Result;
}

std::string ProgramFileName() {
  // Long paths are allowed: the buffer grows until the whole name fits.
  std::wstring Buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD N = GetModuleFileNameW(nullptr, Buffer.data(), DWORD(Buffer.size()));
    if (N == 0) return std::string();
    if (N < Buffer.size()) return Utf8Name(Buffer.data(), N);
    if (Buffer.size() >= 32768) return std::string();
    Buffer.resize(Buffer.size() * 2);
  }
}

void DeleteTempFile(const std::string& FileName) { DeleteFileW(WideName(FileName).c_str()); }
