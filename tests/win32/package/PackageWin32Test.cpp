// The reader's system side on Windows: the temporary directory, the program's own file, pieces
// written under their fixed names, and writers kept out while the program file is read.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "package/PackageReader.h"
#include "package/common.h"
#include "package/SystemFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Unicode.h"

namespace {

// Windows looks at TMP first and then TEMP on each call, so after the environment's SetUp this
// returns the private directory. The returned length leaves out the final zero, which is why it
// can size the string directly.
std::string SystemTempPath() {
  char Buffer[MAX_PATH + 1];
  const DWORD N = GetTempPathA(sizeof Buffer, Buffer);
  return std::string(Buffer, N);
}

std::string Slurp(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& Name) { return GetFileAttributesA(Name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The tests' pieces go to a temporary directory of their own, removed with whatever a failing
// test left in it, so that nothing lands in the system's temporary directory.
class TPrivateTempDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    // This has to be read before the variables change, or the private directory would be recorded
    // as the old one.
    const std::string System = SystemTempPath();
    FOld = System;
    // The process id keeps test programs that run at the same time out of each other's directory.
    FDir = System + "pkgtest-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(FDir.c_str(), nullptr);
    // The change affects this process and the children it starts, not the user's settings.
    SetEnvironmentVariableA("TMP", FDir.c_str());
    SetEnvironmentVariableA("TEMP", FDir.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA("TMP", FOld.c_str());
    SetEnvironmentVariableA("TEMP", FOld.c_str());
    // RemoveDirectory takes only empty directories, so the shell removes the whole tree. The
    // quotes allow for spaces in the path.
    const std::string Command = "cmd /c rmdir /s /q \"" + FDir + "\" >nul 2>nul";
    (void)std::system(Command.c_str());
  }

 private:
  std::string FOld, FDir;
};
::testing::Environment* const PrivateTemp = ::testing::AddGlobalTestEnvironment(new TPrivateTempDirectory);

// code, one picture, table, texture, sound, trailer
std::string PackageFile(const std::string& Picture, const std::string& Texture, const std::string& Sound) {
  // These 64 bytes stand in for the program's code, so the picture starts at offset 64 rather than
  // 0.
  std::string File(64, 'C');
  TImageEntry Entry;
  // The picture's offset counts from the start of the file, so it is taken before the picture is
  // appended.
  Entry.Offset = std::int32_t(File.size());
  Entry.Size = std::int32_t(Picture.size());
  SetFieldText(Entry.Ext, ".gif");
  File += Picture;
  // The table starts where the picture ends: a picture of 14 bytes puts it at 64 + 14 = 78.
  const std::size_t T = File.size();
  // One buffer serves the table entry first and the header later, so it has the header's size and
  // the entry uses only its beginning.
  std::uint8_t Raw[HeaderSize];
  EncodeImageEntry(Entry, std::span<std::uint8_t, ImageEntrySize>(Raw, ImageEntrySize));
  File.append(reinterpret_cast<char*>(Raw), ImageEntrySize);
  File += Texture + Sound;
  TPackageHeader H;
  H.ImageCount = 1;
  // The texture's offset counts from the table, not from the start of the file. With one entry,
  // the texture follows right after it.
  H.TextureOffset = ImageEntrySize;
  H.TextureSize = std::int32_t(Texture.size());
  // Only a size is stored for the sound, which lies directly behind the texture.
  H.SoundSize = std::int32_t(Sound.size());
  SetFieldText(H.TextureExt, ".bmp");
  SetFieldText(H.SoundExt, ".wav");
  // This is the distance from the table to the end of the finished file, trailer included. It must
  // be worked out before the header is appended. With a texture and a sound of 10 bytes each it is
  // ImageEntrySize + 20 + TrailerSize, and subtracting it from the file size leads back to the
  // table.
  H.DataOffset = std::int32_t(File.size() + TrailerSize - T);
  EncodeHeader(H, Raw);
  File.append(reinterpret_cast<char*>(Raw), HeaderSize);
  // The magic goes last, so the trailer can be found from the end of the file whatever the size of
  // the code before it.
  return File + std::string(PackageMagic);
}

}  // namespace

TEST(Win32Package, TemporaryDirectoryIsTheSystemsWithItsBackslash) {
  const std::string Dir = GetTempDirectory();
  EXPECT_EQ(Dir, SystemTempPath());
  ASSERT_FALSE(Dir.empty());
  // File names are joined to the directory without a separator, here and in the other tests, so
  // the backslash has to be there.
  EXPECT_EQ(Dir.back(), '\\');
  EXPECT_EQ(TempFileName(PictureStem, ".jpeg"), Dir + "SSIMG.jpeg");
}

TEST(Win32Package, ProgramFileIsTheRunningModule) {
  char Buffer[MAX_PATH + 1];
  const DWORD N = GetModuleFileNameA(nullptr, Buffer, sizeof Buffer);
  EXPECT_EQ(ProgramFileName(), std::string(Buffer, N));
  // The test program itself opens as a program file without a package.
  const TPackageReader Reader(ProgramFileName());
  TPackageHeader H;
  // A missing package is an ordinary answer, false, and not an exception.
  EXPECT_FALSE(Reader.ReadTrailer(H));
}

TEST(Win32Package, PiecesAreExtractedUnderTheirNamesAndRemoved) {
  const std::string Package = GetTempDirectory() + "pkgtest.scr";
  const std::string Picture = "GIF89a-picture", Texture = "BM-texture", Sound = "RIFF-sound";
  // The stream is a temporary that closes at the end of this statement, so the whole package is on
  // disk before the reader opens it. Binary mode keeps line-end translation from shifting the
  // offsets.
  std::ofstream(Package, std::ios::binary) << PackageFile(Picture, Texture, Sound);

  const TPackageReader Reader(Package);
  TPackageHeader H;
  ASSERT_TRUE(Reader.ReadTrailer(H));
  const auto Table = Reader.ReadTable(H);
  ASSERT_EQ(Table.size(), 1u);
  // Each name is a fixed stem plus the extension stored in the package. The three ranges are found
  // differently: the picture's from its table entry, the others from the header and the file size.
  const std::string Files[] = {
      Reader.ExtractPiece(PictureRange(Table[0]), PictureStem, FieldText(Table[0].Ext)),
      Reader.ExtractPiece(TextureRange(H, Reader.FileSize()), TextureStem, FieldText(H.TextureExt)),
      Reader.ExtractPiece(SoundRange(H, Reader.FileSize()), SoundStem, FieldText(H.SoundExt))};
  EXPECT_EQ(Files[0], GetTempDirectory() + "SSIMG.gif");
  EXPECT_EQ(Files[1], GetTempDirectory() + "SSBG.bmp");
  EXPECT_EQ(Files[2], GetTempDirectory() + "SSSND.wav");
  // The pieces differ and lie close together, so a range that is off by even one byte would show
  // in the contents.
  EXPECT_EQ(Slurp(Files[0]), Picture);
  EXPECT_EQ(Slurp(Files[1]), Texture);
  EXPECT_EQ(Slurp(Files[2]), Sound);

  // An existing file of the same name is overwritten, not appended to.
  Reader.ExtractPiece(SoundRange(H, Reader.FileSize()), SoundStem, ".wav");
  EXPECT_EQ(Slurp(Files[2]), Sound);

  for (const auto& F : Files) {
    DeleteTempFile(F);
    EXPECT_FALSE(Exists(F)) << F;
    DeleteTempFile(F);  // silent when already gone
  }
  DeleteFileA(Package.c_str());
}

TEST(Win32Package, WritersAreDeniedWhileTheProgramFileIsOpen) {
  const std::string Package = GetTempDirectory() + "pkgshare.scr";
  // Texture and sound are empty here, which must still make a readable package.
  std::ofstream(Package, std::ios::binary) << PackageFile("p", "", "");
  {
    const TPackageReader Reader(Package);
    // This open shares both reading and writing, so its own share mode cannot cause the refusal.
    // It must come from the way the reader holds the file.
    HANDLE Writer = CreateFileA(Package.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(Writer, INVALID_HANDLE_VALUE);
    // If the open did succeed, the handle must not stay behind and make the delete below fail as
    // well.
    if (Writer != INVALID_HANDLE_VALUE) CloseHandle(Writer);
    // Other readers are welcome.
    const TPackageReader Second(Package);
    TPackageHeader H;
    EXPECT_TRUE(Second.ReadTrailer(H));
  }
  // Both readers ended with the block, so the delete also shows that they released the file.
  EXPECT_TRUE(DeleteFileA(Package.c_str()));
}

TEST(Win32Package, UncreatablePieceFileNamesTheFile) {
  const std::string Package = GetTempDirectory() + "pkgcreate.scr";
  std::ofstream(Package, std::ios::binary) << PackageFile("picture", "", "");
  const TPackageReader Reader(Package);
  TPackageHeader H;
  ASSERT_TRUE(Reader.ReadTrailer(H));
  // The missing directory makes creating the file fail, while the package itself is readable.
  const std::string Target = GetTempDirectory() + "no-such-dir\\SSIMG.gif";
  try {
    // Any other exception type would escape the handler below and fail the test.
    Reader.CopyPieceToFile(PictureRange(Reader.ReadTable(H)[0]), Target);
    ADD_FAILURE();
  } catch (const EFCreateError& E) {
    EXPECT_EQ(std::string(E.what()), "Cannot create file " + Target);
  }
  DeleteFileA(Package.c_str());
}

// Names are UTF-8 and reach the wide file API: what is written under a name in any script is
// read, mapped and deleted under the same name, and Windows lists it under that name.
TEST(Win32Package, FileNamesInAnyScript) {
  // The names are spelled as UTF-8 bytes, so they do not depend on the encoding the compiler
  // assumes for the source.
  const char* const Names[] = {"text_\xC3\xB6.jpg", "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.gif",
                               "\xCE\xB5\xCE\xB9\xCE\xBA\xCF\x8C\xCE\xBD\xCE\xB1.png",
                               "\xE5\x86\x99\xE7\x9C\x9F.bmp", "beach_\xF0\x9F\x8F\x96.jpg"};
  for (const char* Name : Names) {
    const std::string File = GetTempDirectory() + Name;
    // Each file contains its own name, so two names that ended up as one file would not go
    // unnoticed.
    const std::string Content = std::string("content of ") + Name;
    {
      TWriteFile Out(File);
      Out.Write(Content.data(), Content.size());
      // The file is closed before it is looked up and read back, so the complete content is there.
      Out.Close();
    }
    // The check calls Windows directly instead of the classes under test, which could agree with
    // each other on a wrong name. The cast works because wchar_t has 16 bits on Windows.
    const std::u16string Wide = Utf8ToUtf16(File);
    EXPECT_NE(GetFileAttributesW(reinterpret_cast<const wchar_t*>(Wide.c_str())), INVALID_FILE_ATTRIBUTES) << Name;
    {
      const TReadFile In(File);
      // The size is settled first because the buffer below is made for exactly that many bytes.
      ASSERT_EQ(In.Size(), std::int64_t(Content.size())) << Name;
      std::string Back(Content.size(), '\0');
      In.ReadAt(0, Back.data(), Back.size());
      EXPECT_EQ(Back, Content) << Name;
      // The mapping is made while In still has the file open, so the two must be able to share it.
      // Both end with this block, before the file is deleted.
      const TMappedFile Mapped(File);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(Mapped.Data()), Mapped.Size()), Content) << Name;
    }
    DeleteTempFile(File);
    EXPECT_EQ(GetFileAttributesW(reinterpret_cast<const wchar_t*>(Wide.c_str())), INVALID_FILE_ATTRIBUTES) << Name;
  }
  // The private directory never gets this file, so mapping it must throw and not return an empty
  // view.
  EXPECT_THROW(TMappedFile(GetTempDirectory() + "no_such_\xC3\xB6.jpg"), EFOpenError);
}
