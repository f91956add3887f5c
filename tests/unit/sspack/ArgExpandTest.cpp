// The Windows command line's own expansion over a made-up file system of Windows paths:
// wildcards, list files, dropped pictures, and what stays as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "ArgExpand.h"
#include "rtl/SysUtils.h"

namespace {

// Folders as typed ("C:\p\") with their entries; files with their text.
class TFakeFs final : public TArgFileSystem {
 public:
  std::map<std::string, std::vector<TDirEntry>> Folders;
  std::map<std::string, std::string> Files;

  // An unknown folder gives nullopt, while a folder without entries would give an empty list;
  // Exists and IsFolder rest on that difference. Slashes are turned and a separator is added
  // before the lookup, so "C:/Urlaub 2024" finds the key "C:\Urlaub 2024\". Letter case must match
  // the key exactly.
  std::optional<std::vector<TDirEntry>> List(const std::string& Dir) const override {
    std::string Key = Dir;
    std::replace(Key.begin(), Key.end(), '/', '\\');
    // The empty string stands for the current folder and is left alone; with a separator added it
    // would look up "\" and miss the entry under "".
    if (!Key.empty() && Key.back() != '\\' && Key.back() != '/') Key += '\\';
    const auto It = Folders.find(Key);
    if (It == Folders.end()) return std::nullopt;
    return It->second;
  }
  // Unlike List, this takes the path exactly as spelled, without turning slashes. The nullopt is
  // what lets a missing list file be told from an empty one.
  std::optional<std::string> Read(const std::string& File) const override {
    const auto It = Files.find(File);
    if (It == Files.end()) return std::nullopt;
    return It->second;
  }
  // The folder half tests whether List found the folder at all, not whether it has entries, so an
  // empty folder would exist too.
  bool Exists(const std::string& Path) const override { return Files.count(Path) || List(Path); }
  bool IsFolder(const std::string& Path) const override { return List(Path).has_value(); }
};

// The shared file system of the expansion tests. It is returned by value, so a test can add files
// to its own copy without touching the others.
TFakeFs Photos() {
  TFakeFs Fs;
  // The entries stand out of order on purpose: img10 before IMG2 before img1, so the expected
  // order can come only from sorting. The second field marks a folder, the third an entry that
  // wildcards must pass over.
  Fs.Folders["C:\\Urlaub 2024\\"] = {{"img10.jpg"}, {"IMG2.JPG"}, {"img1.jpg"}, {"notes.txt"}, {"sub", true}, {"Straße.png"},
                                     {"Thumbs.db", false, true}, {"hidden.jpg", false, true}};
  Fs.Folders[""] = {{"a.bmp"}, {"b.bmp"}, {"list.txt"}};
  Fs.Folders["C:\\"] = {{"Urlaub 2024", true}, {"lists", true}};
  Fs.Folders["C:\\lists\\"] = {{"holiday.txt"}};
  // Files is filled from Folders, so that a listed file also exists under its full path. This has
  // to run before the two list texts are set below, as it would blank them again.
  for (const auto& [Dir, Entries] : Fs.Folders)
    for (const auto& E : Entries)
      if (!E.Directory) Fs.Files[Dir + E.Name] = "";
  // One list with several shapes at once: a mark, a blank line, an absolute path, a quoted path
  // and a rooted one between spaces. The literal is split after \xBF because the hex escape would
  // otherwise take in the "a" of "a.jpg".
  Fs.Files["C:\\lists\\holiday.txt"] = "\xEF\xBB\xBF" "a.jpg\r\n\r\nC:\\Urlaub 2024\\img1.jpg\r\n\"D:\\x y\\b.jpg\"\r\n  \\top.jpg  \n";
  Fs.Files["list.txt"] = "one.jpg\ntwo.jpg";
  return Fs;
}

// The callback that tells ExpandArguments whether the next argument belongs to an option.
// "--shuffle" is not in the set, so a "?.bmp" after it is expanded, while "*.bmp" after
// "--texture" stays as typed.
bool TakesValue(const std::string& Option) {
  static const std::set<std::string> Values = {"-o", "--title", "--texture"};
  return Values.count(Option) > 0;
}

// Runs the arguments as those of a build command and hands back what follows the program name and
// the command, so the tables need to list neither.
std::vector<std::string> Expand(const TFakeFs& Fs, std::vector<std::string> Args) {
  // With "build" in second place the arguments are not paths alone, which keeps a case with
  // absolute paths from being taken for dropped pictures.
  Args.insert(Args.begin(), {"sspack.exe", "build"});
  std::vector<std::string> Out = ExpandArguments(Args, Fs, TakesValue).Args;
  EXPECT_GE(Out.size(), 2u);
  return std::vector<std::string>(Out.begin() + 2, Out.end());
}

}  // namespace

// The pattern has to cover the whole name; "*" may stand for nothing, "?" for exactly one
// character. "*aab" against "aaaab" needs a second try: the star first takes too little, and
// matches only once it has taken "aa". "*.*" asks for a real dot, so "noext" fails.
TEST(Wildcard, MatchesAsWindowsFileNamesDo) {
  struct {
    const char* Pattern;
    const char* Name;
    bool Match;
  } Cases[] = {
      {"*.jpg", "a.jpg", true},          {"*.jpg", "A.JPG", true},          {"*.jpg", "a.jpeg", false},
      {"*.jp*g", "a.jpeg", true},        {"img?.jpg", "img1.jpg", true},    {"img?.jpg", "img10.jpg", false},
      {"img?.jpg", "img.jpg", false},    {"??????.png", "Straße.png", true},  // ß is one character of two bytes
      {"*", "", true},                   {"*", "anything", true},           {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},        {"**x", "x", true},                {"*.*", "noext", false},
      {"*aab", "aaaab", true},           {"", "", true},                    {"", "a", false},
      {"É*", "é.jpg", false},  // case is folded for ASCII letters only
  };
  for (const auto& C : Cases) EXPECT_EQ(WildcardMatch(C.Pattern, C.Name), C.Match) << C.Pattern << " / " << C.Name;
}

// Runs of digits compare as numbers: 1, then 02, 3 and 10, where plain text order would put 02
// first. IMG3 between img02 and img10 shows that case is set aside. No two names may compare equal
// here, since std::sort promises no order for those.
TEST(Wildcard, NaturalOrderPutsNumbersByValue) {
  std::vector<std::string> Names = {"img10.jpg", "IMG3.jpg", "img1.jpg", "img02.jpg", "b.jpg", "A.jpg", "img1b.jpg"};
  std::sort(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) { return NaturalLess(A, B); });
  const std::vector<std::string> Want = {"A.jpg", "b.jpg", "img1.jpg", "img1b.jpg", "img02.jpg", "IMG3.jpg", "img10.jpg"};
  EXPECT_EQ(Names, Want);
}

// ParseListFile returns the paths as the list has them, less the outer blanks and quotes. Relative
// names stay relative at this level: "a.jpg" comes back as "a.jpg", and ExpandArguments puts the
// list's folder in front.
TEST(ListFile, LinesInAnyOfTheUsualShapes) {
  struct {
    const char* Name;
    std::string Text;
    std::vector<std::string> Paths;
  } Cases[] = {
      {"LF", "a.jpg\nb.jpg\n", {"a.jpg", "b.jpg"}},
      {"CRLF without a last line end", "a.jpg\r\nb.jpg", {"a.jpg", "b.jpg"}},
      {"byte order mark", "\xEF\xBB\xBF" "C:\\x\\a.jpg\r\n", {"C:\\x\\a.jpg"}},
      {"empty and blank lines", "\n  \r\n\ta.jpg \t\r\n\n", {"a.jpg"}},
      {"quoted as Copy as path gives", "\"C:\\Urlaub 2024\\a b.jpg\"\r\n", {"C:\\Urlaub 2024\\a b.jpg"}},
      {"spaces inside a name kept", "my photo.jpg", {"my photo.jpg"}},
      {"UTF-8 names", "Straße\\Köln.jpg", {"Straße\\Köln.jpg"}},
      {"empty", "", {}},
  };
  for (const auto& C : Cases) EXPECT_EQ(ParseListFile(C.Text, "l.txt"), C.Paths) << C.Name;
}

TEST(ListFile, TextThatIsNotUtf8IsRefusedWithItsLine) {
  struct {
    const char* Name;
    // A std::string and not a char pointer, since the UTF-16 texts contain zero bytes; they are
    // built with explicit lengths (8 and 6), without which they would end at the first zero.
    std::string Text;
    const char* Message;
  } Cases[] = {
      {"UTF-16 with its mark", std::string("\xFF\xFE" "a\0.\0j\0", 8), "list l.txt: UTF-16 text; save it as UTF-8"},
      {"UTF-16 without a mark", std::string("a\0.\0j\0", 6), "list l.txt: UTF-16 text; save it as UTF-8"},
      {"Windows-1252", "a.jpg\nK\xF6ln.jpg\n", "list l.txt: line 2 is not UTF-8 text; save the list as UTF-8"},
      {"a cut sequence", "a\xC3", "list l.txt: line 1 is not UTF-8 text; save the list as UTF-8"},
      {"an encoded surrogate", "\xED\xA0\x80", "list l.txt: line 1 is not UTF-8 text; save the list as UTF-8"},
      {"an overlong slash", "\xC0\xAF", "list l.txt: line 1 is not UTF-8 text; save the list as UTF-8"},
  };
  for (const auto& C : Cases) {
    try {
      ParseListFile(C.Text, "l.txt");
      ADD_FAILURE() << C.Name << ": accepted";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message) << C.Name;
    }
  }
}

// Matches keep the folder part as it was typed, so "C:/Urlaub 2024/img?.jpg" yields paths with
// forward slashes. After "--" an argument is a name even when it begins with a dash: "-o" there
// takes no value, and the "?.bmp" behind it is expanded.
TEST(ExpandArguments, WildcardsAndListsBecomePaths) {
  const TFakeFs Fs = Photos();
  struct {
    const char* Name;
    std::vector<std::string> Args, Want;
  } Cases[] = {
      {"a folder's wildcard in natural order, case aside",
       {"-o", "x.scr", "C:\\Urlaub 2024\\*.jpg"},
       {"-o", "x.scr", "C:\\Urlaub 2024\\img1.jpg", "C:\\Urlaub 2024\\IMG2.JPG", "C:\\Urlaub 2024\\img10.jpg"}},
      {"forward slashes", {"C:/Urlaub 2024/img?.jpg"}, {"C:/Urlaub 2024/img1.jpg", "C:/Urlaub 2024/IMG2.JPG"}},
      {"folders match too", {"C:\\Urlaub*"}, {"C:\\Urlaub 2024"}},
      {"hidden and system files do not", {"C:\\Urlaub 2024\\*"},
       {"C:\\Urlaub 2024\\img1.jpg", "C:\\Urlaub 2024\\IMG2.JPG", "C:\\Urlaub 2024\\img10.jpg",
        "C:\\Urlaub 2024\\notes.txt", "C:\\Urlaub 2024\\Straße.png", "C:\\Urlaub 2024\\sub"}},
      {"the current folder", {"?.bmp"}, {"a.bmp", "b.bmp"}},
      {"a list, relative lines from its folder",
       {"@C:\\lists\\holiday.txt"},
       {"C:\\lists\\a.jpg", "C:\\Urlaub 2024\\img1.jpg", "D:\\x y\\b.jpg", "\\top.jpg"}},
      {"a list in the current folder", {"@list.txt", "c.bmp"}, {"one.jpg", "two.jpg", "c.bmp"}},
      {"option values stay", {"--title", "Why?", "--texture", "*.bmp", "a.bmp"}, {"--title", "Why?", "--texture", "*.bmp", "a.bmp"}},
      {"an option's value after = stays", {"--title=Why?"}, {"--title=Why?"}},
      {"a flag takes no value", {"--shuffle", "?.bmp"}, {"--shuffle", "a.bmp", "b.bmp"}},
      {"after --, names that look like options", {"--", "-o", "?.bmp"}, {"--", "-o", "a.bmp", "b.bmp"}},
      {"names without wildcards as typed", {"C:\\nothere.jpg", "@"}, {"C:\\nothere.jpg", "@"}},
  };
  for (const auto& C : Cases) EXPECT_EQ(Expand(Fs, C.Args), C.Want) << C.Name;
}

// A pattern without a match is an error and is not passed on as a literal name. A folder that does
// not exist gives the same message as one where nothing matches.
TEST(ExpandArguments, WhatCannotBeExpandedIsNamed) {
  const TFakeFs Fs = Photos();
  struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"C:\\Urlaub 2024\\*.gif"}, "C:\\Urlaub 2024\\*.gif: no file matches"},
      {{"C:\\nowhere\\*.jpg"}, "C:\\nowhere\\*.jpg: no file matches"},
      {{"C:\\Url*\\*.jpg"}, "C:\\Url*\\*.jpg: wildcards are taken in file names only, not in folders"},
      {{"@C:\\lists\\none.txt"}, "list C:\\lists\\none.txt: cannot be read"},
  };
  for (const auto& C : Cases) {
    try {
      Expand(Fs, C.Args);
      ADD_FAILURE() << C.Message << ": accepted";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

// The output name comes from the first dropped path. A picture takes its folder's name and is
// built inside that folder; a folder gets the file next to it; at a drive's root there is no
// folder name to take, so "Slideshow" is used.
TEST(ExpandArguments, DroppedPicturesBecomeABuildBesideTheFirst) {
  TFakeFs Fs = Photos();
  struct {
    const char* Name;
    std::vector<std::string> Dropped;
    const char* Output;
  } Cases[] = {
      {"pictures", {"C:\\Urlaub 2024\\img1.jpg", "C:\\Urlaub 2024\\IMG2.JPG"}, "C:\\Urlaub 2024\\Urlaub 2024.scr"},
      {"a folder", {"C:\\Urlaub 2024"}, "C:\\Urlaub 2024.scr"},
      {"a folder with a separator", {"C:\\Urlaub 2024\\"}, "C:\\Urlaub 2024.scr"},
      {"a picture at a drive's root", {"C:\\a.jpg"}, "C:\\Slideshow.scr"},
  };
  // Photos has no picture at the root, and a path that does not exist would keep the last case
  // from being a drop.
  Fs.Files["C:\\a.jpg"] = "";
  for (const auto& C : Cases) {
    std::vector<std::string> Argv = {"sspack.exe"};
    Argv.insert(Argv.end(), C.Dropped.begin(), C.Dropped.end());
    const TExpandedArgs Got = ExpandArguments(Argv, Fs, TakesValue);
    EXPECT_TRUE(Got.Dropped) << C.Name;
    EXPECT_EQ(Got.Output, C.Output) << C.Name;
    // The dropped paths follow in their order and as given: the folder typed with a trailing
    // separator keeps it here, though the output name is formed without it.
    std::vector<std::string> Want = {"sspack.exe", "build", "-o", C.Output};
    Want.insert(Want.end(), C.Dropped.begin(), C.Dropped.end());
    EXPECT_EQ(Got.Args, Want) << C.Name;
  }

  // A name already taken is never overwritten.
  Fs.Files["C:\\Urlaub 2024.scr"] = "";
  Fs.Files["C:\\Urlaub 2024 (2).scr"] = "";
  // Both the plain name and "(2)" are taken, so the count has to go on to "(3)".
  EXPECT_EQ(ExpandArguments({"sspack.exe", "C:\\Urlaub 2024"}, Fs, TakesValue).Output, "C:\\Urlaub 2024 (3).scr");
}

// The program name alone is no drop either. The arguments must come back unchanged in these cases,
// which holds because none of them contains a wildcard or a list.
TEST(ExpandArguments, OnlyExistingAbsolutePathsAloneAreADrop) {
  const TFakeFs Fs = Photos();
  const std::vector<std::vector<std::string>> NotDrops = {
      {"sspack.exe"},
      {"sspack.exe", "a.bmp"},                                 // relative: typed, not dropped
      {"sspack.exe", "C:\\Urlaub 2024\\img1.jpg", "C:\\gone.jpg"},  // one does not exist
      {"sspack.exe", "info", "C:\\Urlaub 2024\\img1.jpg"},
      {"sspack.exe", "--help"},
  };
  for (const auto& Argv : NotDrops) {
    const TExpandedArgs Got = ExpandArguments(Argv, Fs, TakesValue);
    EXPECT_FALSE(Got.Dropped) << Argv.back();
    EXPECT_EQ(Got.Args, Argv);
  }
}

// Absolute means a letter, a colon and a separator of either kind, or two leading backslashes
// before a server name. "C:x" depends on the current folder of drive C and "\x" on the current
// drive, so neither counts.
TEST(ExpandArguments, AbsoluteWindowsPaths) {
  struct {
    const char* Path;
    bool Absolute;
  } Cases[] = {{"C:\\x", true},   {"c:/x", true},   {"\\\\server\\share\\x", true}, {"C:x", false},
               {"\\x", false},    {"x\\y", false},  {"\\\\\\x", false},             {"1:\\x", false},
               {"C:", false}};
  for (const auto& C : Cases) EXPECT_EQ(IsAbsoluteWindowsPath(C.Path), C.Absolute) << C.Path;
}
