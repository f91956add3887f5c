#include "package/PackageReader.h"

#include <algorithm>
#include <array>
#include <memory>

#include "rtl/SysUtils.h"

TPackageReader::TPackageReader(const std::string& FileName) : FFile(FileName) {}

bool TPackageReader::ReadTrailer(TPackageHeader& Header) const {
  if (FFile.Size() < TrailerSize) {
    Header = TPackageHeader{};
    return false;
  }
  std::array<std::uint8_t, TrailerSize> Trailer;
  FFile.ReadAt(FFile.Size() - TrailerSize, Trailer.data(), Trailer.size());
  Header = DecodeHeader(std::span<const std::uint8_t, HeaderSize>(Trailer.data(), HeaderSize));
  return IsMagic(std::span<const std::uint8_t, MagicSize>(Trailer.data() + HeaderSize, MagicSize));
}

void TPackageReader::CheckRange(const TPieceRange& Range) const {
  if (!RangeInPackage(Range, FFile.Size())) throw EReadError();
}

std::vector<TImageEntry> TPackageReader::ReadTable(const TPackageHeader& Header) const {
  if (Header.ImageCount < 0) throw EReadError();
  const TPieceRange Range = TableRange(Header, FFile.Size());
  CheckRange(Range);
  // The size comes from the file's own header, so this allocation relies on CheckRange having
  // bounded it by the file size. A count of 0 gives an empty table.
  std::vector<std::uint8_t> Bytes(std::size_t(Range.Size));
  FFile.ReadAt(Range.Offset, Bytes.data(), Bytes.size());
  std::vector<TImageEntry> Table;
  Table.reserve(std::size_t(Header.ImageCount));
  for (std::size_t I = 0; I < Bytes.size(); I += ImageEntrySize)
    Table.push_back(
        DecodeImageEntry(std::span<const std::uint8_t, ImageEntrySize>(Bytes.data() + I, ImageEntrySize)));
  return Table;
}

std::optional<TPieceRange> TPackageReader::FindExtension(const TPackageHeader& Header) const {
  const std::int64_t Size = FFile.Size();
  // The tail first: only a length behind a matching magic is believed.
  const TPieceRange Tail = ExtensionRange(Header, Size, ExtensionTailSize);
  if (!RangeInPackage(Tail, Size)) return std::nullopt;
  std::array<std::uint8_t, ExtensionTailSize> TailBytes;
  FFile.ReadAt(Tail.Offset, TailBytes.data(), TailBytes.size());
  const std::optional<std::int32_t> Length = ExtensionLength(TailBytes);
  // A shorter record would let ReadExtension's fixed-size read run past the record's end into the
  // image table.
  if (!Length || *Length < ExtensionSize) return std::nullopt;
  const TPieceRange Record = ExtensionRange(Header, Size, *Length);
  if (!RangeInPackage(Record, Size)) return std::nullopt;
  return Record;
}

std::optional<TPackageExtension> TPackageReader::ReadExtension(const TPackageHeader& Header) const {
  const std::optional<TPieceRange> Record = FindExtension(Header);
  if (!Record) return std::nullopt;
  // A record too long to hold in memory keeps only its fixed fields (its item area left empty).
  const bool WithItems = Record->Size <= MaxExtensionLength;
  std::vector<std::uint8_t> Bytes(std::size_t(WithItems ? Record->Size : ExtensionSize), 0);
  FFile.ReadAt(Record->Offset, Bytes.data(), WithItems ? Bytes.size() : std::size_t(ExtensionFixedSize));
  return DecodeExtension(Bytes);
}

std::vector<std::uint8_t> TPackageReader::ReadPiece(const TPieceRange& Range) const {
  CheckRange(Range);
  std::vector<std::uint8_t> Bytes(std::size_t(Range.Size));
  FFile.ReadAt(Range.Offset, Bytes.data(), Bytes.size());
  return Bytes;
}

void TPackageReader::CopyPieceToFile(const TPieceRange& Range, const std::string& FileName) const {
  CheckRange(Range);
  // A file that cannot be created may be another instance's, in use: it is not ours to remove.
  auto Out = std::make_unique<TWriteFile>(FileName);
  try {
    constexpr std::int64_t ChunkSize = 1 << 16;
    // The buffer is no bigger than the piece: 150000 bytes go out as 65536, 65536 and 18928. An
    // empty piece skips the loop and leaves an empty file.
    std::vector<std::uint8_t> Chunk(std::size_t(std::min(ChunkSize, std::max<std::int64_t>(Range.Size, 1))));
    for (std::int64_t Done = 0; Done < Range.Size;) {
      const std::size_t N = std::size_t(std::min<std::int64_t>(ChunkSize, Range.Size - Done));
      FFile.ReadAt(Range.Offset + Done, Chunk.data(), N);
      Out->Write(Chunk.data(), N);
      Done += std::int64_t(N);
    }
    // Closing inside the try means a failure reported only at close also removes the file.
    Out->Close();
  } catch (...) {
    // The handle must go first, because Windows refuses to delete a file that is still open
    // without sharing.
    Out.reset();
    DeleteTempFile(FileName);
    throw;
  }
}

std::string TPackageReader::ExtractPiece(const TPieceRange& Range, const std::string& Stem,
                                         const std::string& Ext) const {
  CheckRange(Range);
  // The same stem and extension give the same name, so a later piece overwrites an earlier one.
  // After success the caller has to delete the file, for instance through TTempFile.
  const std::string FileName = TempFileName(Stem, Ext);
  CopyPieceToFile(Range, FileName);
  return FileName;
}

bool IsPlainExtension(const std::string& Ext) {
  // A lone dot is too short; ".jpg" passes, "jpg" and ".tar.gz" do not.
  if (Ext.size() < 2 || Ext[0] != '.') return false;
  for (std::size_t I = 1; I < Ext.size(); ++I) {
    const char C = Ext[I];
    if (!((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9'))) return false;
  }
  return true;
}

std::string TempFileName(const std::string& Stem, const std::string& Ext) {
  if (!IsPlainExtension(Ext)) throw EReadError();
  return GetTempDirectory() + Stem + Ext;
}
