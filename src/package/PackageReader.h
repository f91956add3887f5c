// Reads the package out of a program file. Only what is asked for is read, each piece with one
// seek and one read: the trailer, the image table, or one piece, so that the cost of a picture
// does not grow with the size of the package. Every range is checked against the file before
// anything is allocated or copied; a range outside the package fails with "Stream read error".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/SystemFiles.h"
#include "package/common.h"

// Temporary file stems.
constexpr const char* PictureStem = "SSIMG";
constexpr const char* TextureStem = "SSBG";
constexpr const char* SoundStem = "SSSND";

class TPackageReader {
 public:
  explicit TPackageReader(const std::string& FileName);  // EFOpenError

  std::int64_t FileSize() const { return FFile.Size(); }

  // Reads the 384-byte header and the magic behind it. Returns whether the magic matched; a file
  // too short to hold a trailer has none. Header receives the bytes read either way.
  bool ReadTrailer(TPackageHeader& Header) const;

  // ImageCount entries from T = FileSize - DataOffset.
  std::vector<TImageEntry> ReadTable(const TPackageHeader& Header) const;

  // Where the extension record before the image table lies: nullopt when the bytes there are no
  // such record (a package from an older builder; a wrong magic, a length too short or reaching
  // outside the package).
  std::optional<TPieceRange> FindExtension(const TPackageHeader& Header) const;
  // The record's settings; nullopt when there is none or a value is out of range. A bad record
  // never makes it fail.
  std::optional<TPackageExtension> ReadExtension(const TPackageHeader& Header) const;

  // Reads a piece into memory (for tools; the program extracts to files instead).
  std::vector<std::uint8_t> ReadPiece(const TPieceRange& Range) const;

  // Copies a piece into FileName (created or truncated) in bounded chunks; a copy that fails
  // removes what it wrote.
  void CopyPieceToFile(const TPieceRange& Range, const std::string& FileName) const;

  // Writes the piece to GetTempDirectory() + Stem + Ext and returns that name.
  std::string ExtractPiece(const TPieceRange& Range, const std::string& Stem,
                           const std::string& Ext) const;

 private:
  void CheckRange(const TPieceRange& Range) const;
  TReadFile FFile;
};

// Deletes the temporary file it names when it goes out of scope, whether what used it succeeded
// or not: a piece that failed to load leaves nothing behind.
class TTempFile {
 public:
  explicit TTempFile(std::string FileName) : FFileName(std::move(FileName)) {}
  ~TTempFile() { DeleteTempFile(FFileName); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};

// The temporary file name of a piece: temporary directory + stem + extension text. The extension
// comes from the package, so it must be a dot and ASCII letters and digits, nothing else (no
// path separator, no second dot, no drive colon): anything else fails with EReadError rather
// than name a file outside the fixed stem.
std::string TempFileName(const std::string& Stem, const std::string& Ext);
bool IsPlainExtension(const std::string& Ext);
