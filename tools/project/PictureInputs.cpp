/*
 * Turns a list of inputs into one flat list of picture paths. CollectPictures passes anything that
 * is not a folder straight through and hands each folder to Walk, which fills Found and notes what
 * it left out in the result. The pictures found are sorted within their own folder input only,
 * then appended, so the inputs keep the order they were given in. Sorting by date opens each JPEG
 * found to look for its Exif date.
 */
#include "PictureInputs.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "Builder.h"
#include "Paths.h"
#include "ShowProject.h"
#include "graphics/Exif.h"

namespace fs = std::filesystem;

namespace {

bool IsPictureName(const std::string& Name) {
  const auto& Exts = PictureExtensions();
  return std::find(Exts.begin(), Exts.end(), LowerExtension(Name)) != Exts.end();
}

struct TFound {
  std::string Path;    // UTF-8
  std::string Order;   // the key it is sorted by: its path below the folder, or its date
};

// Reads Dir's pictures into Found, and its subfolders' with Recursive. Visited holds the folders
// read so far, by their canonical path.
void Walk(const fs::path& Dir, const fs::path& Root, bool Recursive, std::set<fs::path>& Visited,
          std::vector<TFound>& Found, TCollectedPictures& Out) {
  std::error_code Error;
  const fs::path Canonical = fs::canonical(Dir, Error);
  // The folder is marked before its entries are read, so a link leading back to it or to a parent
  // ends here instead of recursing forever.
  if (Error || !Visited.insert(Canonical).second) return;
  std::vector<fs::directory_entry> Entries;
  // The whole listing is taken first: if it fails part way, none of this folder's pictures are
  // added, only the problem.
  for (fs::directory_iterator It(Dir, Error), End; !Error && It != End; It.increment(Error)) Entries.push_back(*It);
  if (Error) {
    Out.Problems.push_back("folder " + QuotedName(Utf8FromPath(Dir)) + ": cannot read it: " + Error.message());
    return;
  }
  for (const fs::directory_entry& Entry : Entries) {
    const std::string Name = Utf8FromPath(Entry.path().filename());
    const std::string Path = Utf8FromPath(Entry.path());
    if (Name.empty() || Name[0] == '.') continue;
    std::error_code E;
    // The status follows links, so a link to a picture counts as a file and a link to a folder is
    // walked like a folder.
    const fs::file_status Status = Entry.status(E);
    if (fs::is_directory(Status)) {
      if (!Recursive) continue;
      const fs::path Sub = fs::canonical(Entry.path(), E);
      // Walk would return silently for a visited folder; testing here lets the skip be reported.
      if (!E && Visited.count(Sub))
        Out.Skipped.push_back(QuotedName(Path) + ": a link to a folder already read");
      else
        Walk(Entry.path(), Root, Recursive, Visited, Found, Out);
    } else if (!fs::exists(Status)) {
      Out.Skipped.push_back(QuotedName(Path) + ": a link to no file");
    } else if (!fs::is_regular_file(Status)) {
      Out.Skipped.push_back(QuotedName(Path) + ": not a regular file");
    } else if (!IsPictureName(Name)) {
      Out.Skipped.push_back(QuotedName(Path) + ": not a kind of picture a screen saver takes");
    } else {
      // The key is relative to the top folder, not to Dir, so a subfolder's pictures carry its
      // name: "b/1.jpg", not "1.jpg".
      Found.push_back({Path, Utf8FromPath(fs::path(Entry.path().lexically_relative(Root).generic_u8string()))});
    }
  }
}

}  // namespace

// An unknown name returns false and leaves Order untouched.
bool PictureOrderFromName(const std::string& Name, TPictureOrder& Order) {
  if (Name == "name") Order = TPictureOrder::Name;
  else if (Name == "date") Order = TPictureOrder::Date;
  else if (Name == "none") Order = TPictureOrder::None;
  else return false;
  return true;
}

// Both sources give the same fixed-width text, such as "2024:05:01 10:00:00", so Exif dates and
// file times can be compared with each other. The result is empty when neither is available.
std::string PictureDate(const std::string& FileName) {
  const std::string Ext = LowerExtension(FileName);
  if (Ext == ".jpg" || Ext == ".jpeg") {
    // The Exif block is within the first 64 KiB segment after the start of the file.
    std::ifstream In(PathFromUtf8(FileName), std::ios::binary);
    std::vector<std::uint8_t> Head(128 << 10);
    In.read(reinterpret_cast<char*>(Head.data()), std::streamsize(Head.size()));
    Head.resize(std::size_t(In.gcount()));
    if (const auto D = ExifDateTaken(Head)) {
      char Date[32];
      std::snprintf(Date, sizeof Date, "%04d:%02d:%02d %02d:%02d:%02d", D->Year, D->Month, D->Day, D->Hour, D->Minute,
                    D->Second);
      return Date;
    }
  }
  std::error_code Error;
  const auto Time = fs::last_write_time(PathFromUtf8(FileName), Error);
  if (Error) return std::string();
  // The file clock may have another epoch than the system clock, so the time is carried over by
  // its distance from now: a file written 60 seconds ago becomes system now minus 60 seconds.
  const auto System = std::chrono::time_point_cast<std::chrono::seconds>(
      Time - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  const std::time_t T = std::chrono::system_clock::to_time_t(System);
  // Dates are taken before any thread starts: localtime's shared result is safe here.
  const std::tm* Local = std::localtime(&T);
  if (!Local) return std::string();
  char Buffer[32];
  std::strftime(Buffer, sizeof Buffer, "%Y:%m:%d %H:%M:%S", Local);
  return Buffer;
}

TCollectedPictures CollectPictures(const std::vector<std::string>& Inputs, bool Recursive, TPictureOrder Order) {
  TCollectedPictures Out;
  for (const std::string& Input : Inputs) {
    const fs::path Path = PathFromUtf8(Input);
    std::error_code Error;
    // A path that is missing or has another extension also goes through here unchecked.
    if (!fs::is_directory(Path, Error)) {
      Out.Pictures.push_back(Input);
      continue;
    }
    // Visited starts empty for each input, so a folder given twice contributes its pictures twice.
    std::set<fs::path> Visited;
    std::vector<TFound> Found;
    Walk(Path, Path, Recursive, Visited, Found, Out);
    // The path stays behind the date in the key, so pictures taken in the same second are ordered
    // by path.
    if (Order == TPictureOrder::Date)
      for (TFound& F : Found) F.Order = PictureDate(F.Path) + "\n" + F.Order;
    if (Order != TPictureOrder::None)
      std::stable_sort(Found.begin(), Found.end(), [](const TFound& A, const TFound& B) {
        return NaturalLess(A.Order, B.Order);
      });
    if (Found.empty()) Out.Problems.push_back("folder " + QuotedName(Input) + ": holds no pictures");
    for (TFound& F : Found) Out.Pictures.push_back(std::move(F.Path));
  }
  return Out;
}
