/*
 * Rewrites an argument list before the command is carried out. ExpandArguments first asks whether
 * the arguments are a drop and, if so, returns a ready build command; otherwise it walks them once
 * and decides for each whether it is copied, read as a list or matched against a folder. The
 * helpers keep no state and reach the disk only through the TArgFileSystem passed in. Failures
 * leave as an Exception, without a partial result.
 */
#include "ArgExpand.h"

#include <algorithm>

#include "rtl/SysUtils.h"

namespace {

bool IsSeparator(char C) { return C == '\\' || C == '/'; }

// Only A to Z are folded, so "É" and "é" stay different.
char Lower(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }

// The length of the UTF-8 sequence that starts with Lead (1 for a stray byte, so that matching
// still moves on).
std::size_t SequenceLength(unsigned char Lead) {
  if (Lead >= 0xF0 && Lead < 0xF8) return 4;
  if (Lead >= 0xE0) return Lead < 0xF0 ? 3 : 1;
  if (Lead >= 0xC0) return 2;
  return 1;
}

std::size_t NextChar(std::string_view S, std::size_t I) {
  return std::min(S.size(), I + SequenceLength(static_cast<unsigned char>(S[I])));
}

// The offset of the first byte that is not valid UTF-8, or npos.
std::size_t InvalidUtf8At(std::string_view S) {
  for (std::size_t I = 0; I < S.size();) {
    const auto Lead = static_cast<unsigned char>(S[I]);
    if (Lead < 0x80) {
      ++I;
      continue;
    }
    std::size_t Length = 0;
    std::uint32_t Code = 0, Min = 0;
    if (Lead >= 0xC2 && Lead <= 0xDF) Length = 2, Code = Lead & 0x1F, Min = 0x80;
    else if (Lead >= 0xE0 && Lead <= 0xEF) Length = 3, Code = Lead & 0x0F, Min = 0x800;
    else if (Lead >= 0xF0 && Lead <= 0xF4) Length = 4, Code = Lead & 0x07, Min = 0x10000;
    else return I;
    if (I + Length > S.size()) return I;
    for (std::size_t K = 1; K < Length; ++K) {
      const auto C = static_cast<unsigned char>(S[I + K]);
      if ((C & 0xC0) != 0x80) return I;
      Code = (Code << 6) | (C & 0x3F);
    }
    // Min turns away codes written longer than needed: E0 80 AF is formed like three bytes but
    // gives 0x2F, below 0x800. Surrogates are refused too, such as ED A0 80, which gives 0xD800.
    if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return I;
    I += Length;
  }
  return std::string_view::npos;
}

std::string_view Trim(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.remove_suffix(1);
  return S;
}

// Where the last part of a path starts: after its last separator or its drive ("C:").
std::size_t LastPartAt(std::string_view Path) {
  // "C:\pics\a.jpg" gives 8, "C:a.jpg" 2 and "a.jpg" 0; a path ending in a separator gives its
  // length, hence an empty last part.
  std::size_t At = 0;
  if (Path.size() >= 2 && Path[1] == ':') At = 2;
  for (std::size_t I = 0; I < Path.size(); ++I)
    if (IsSeparator(Path[I])) At = I + 1;
  return At;
}

bool HasWildcard(std::string_view S) { return S.find_first_of("*?") != std::string_view::npos; }

std::vector<std::string> ExpandWildcard(const std::string& Arg, const TArgFileSystem& Fs) {
  const std::size_t At = LastPartAt(Arg);
  const std::string Dir = Arg.substr(0, At), Pattern = Arg.substr(At);
  if (HasWildcard(Dir)) throw Exception(Arg + ": wildcards are taken in file names only, not in folders");
  // A folder that cannot be listed counts as empty and ends in the same "no file matches".
  std::vector<TDirEntry> Entries = Fs.List(Dir).value_or(std::vector<TDirEntry>{});
  std::vector<std::string> Names;
  for (const auto& E : Entries)
    if (!E.Hidden && WildcardMatch(Pattern, E.Name)) Names.push_back(E.Name);
  if (Names.empty()) throw Exception(Arg + ": no file matches");
  std::sort(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) { return NaturalLess(A, B); });
  for (auto& N : Names) N = Dir + N;
  return Names;
}

std::vector<std::string> ExpandList(const std::string& List, const TArgFileSystem& Fs) {
  const std::optional<std::string> Text = Fs.Read(List);
  if (!Text) throw Exception("list " + List + ": cannot be read");
  const std::string Dir = List.substr(0, LastPartAt(List));
  std::vector<std::string> Paths = ParseListFile(*Text, List);
  // P[0] exists because ParseListFile drops empty lines. A path that starts with a separator or a
  // drive is kept as well; "sea\a.jpg" in "D:\x\list.txt" becomes "D:\x\sea\a.jpg".
  for (auto& P : Paths)
    if (!IsAbsoluteWindowsPath(P) && !IsSeparator(P[0]) && !(P.size() >= 2 && P[1] == ':')) P = Dir + P;
  return Paths;
}

std::string WithoutTrailingSeparators(std::string Path) {
  while (Path.size() > 3 && IsSeparator(Path.back())) Path.pop_back();  // "C:\" stays
  return Path;
}

// Where the screen saver of dropped items goes (the folder that holds the first, with its
// separator) and the name it takes: a dropped folder's own name, else that of the first
// picture's folder.
std::pair<std::string, std::string> DropPlace(const TArgFileSystem& Fs, const std::string& First) {
  // Trailing separators go first, else a folder's last part would be empty. The folder
  // "C:\pics\Sea\" gives "C:\pics\" and "Sea"; the file "C:\pics\Sea\a.jpg" gives "C:\pics\Sea\"
  // and "Sea".
  const std::string Item = WithoutTrailingSeparators(First);
  const std::size_t At = LastPartAt(Item);
  const std::string Where = Item.substr(0, At);
  const std::string Named = Fs.IsFolder(Item) ? Item : WithoutTrailingSeparators(Where);
  std::string Name = Named.substr(LastPartAt(Named));
  if (Name.empty()) Name = "Slideshow";  // the root of a drive
  return {Where, Name};
}

}  // namespace

bool WildcardMatch(std::string_view Pattern, std::string_view Name) {
  // The usual backtracking over the last '*': linear apart from retries after it.
  std::size_t P = 0, N = 0, StarP = std::string_view::npos, StarN = 0;
  while (N < Name.size()) {
    if (P < Pattern.size() && Pattern[P] == '*') {
      StarP = ++P;
      StarN = N;
    } else if (P < Pattern.size() && Pattern[P] == '?') {
      ++P;
      N = NextChar(Name, N);
    } else if (P < Pattern.size() && Lower(Pattern[P]) == Lower(Name[N])) {
      ++P, ++N;
    } else if (StarP != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes after it. With
      // "*.jpg" and "a.b.jpg" the first dot matches, "j" fails on "b", and the star grows until it
      // covers "a.b".
      P = StarP;
      N = StarN = NextChar(Name, StarN);
    } else {
      return false;
    }
  }
  while (P < Pattern.size() && Pattern[P] == '*') ++P;
  return P == Pattern.size();
}

std::vector<std::string> ParseListFile(std::string_view Text, const std::string& ListName) {
  // The search for a zero byte finds UTF-16 without a byte order mark, where ASCII characters
  // carry one.
  if (Text.starts_with("\xFF\xFE") || Text.starts_with("\xFE\xFF") ||
      Text.find('\0') != std::string_view::npos)
    throw Exception("list " + ListName + ": UTF-16 text; save it as UTF-8");
  if (Text.starts_with("\xEF\xBB\xBF")) Text.remove_prefix(3);
  std::vector<std::string> Paths;
  int Line = 0;
  while (!Text.empty()) {
    ++Line;
    const std::size_t End = Text.find('\n');
    std::string_view L = Text.substr(0, End);
    Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
    // The CR must go before the trimming and the quotes, or it would hide blanks and a closing
    // quote at the line's end.
    if (!L.empty() && L.back() == '\r') L.remove_suffix(1);
    if (InvalidUtf8At(L) != std::string_view::npos)
      throw Exception("list " + ListName + ": line " + std::to_string(Line) + " is not UTF-8 text; save the list as UTF-8");
    L = Trim(L);
    // The length test keeps a lone quote from counting as both ends.
    if (L.size() >= 2 && L.front() == '"' && L.back() == '"') L = Trim(L.substr(1, L.size() - 2));
    if (!L.empty()) Paths.emplace_back(L);
  }
  return Paths;
}

bool IsAbsoluteWindowsPath(std::string_view Path) {
  if (Path.size() >= 3 && Path[1] == ':' && IsSeparator(Path[2]) &&
      ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z')))
    return true;
  return Path.size() >= 3 && IsSeparator(Path[0]) && IsSeparator(Path[1]) && !IsSeparator(Path[2]);
}

TExpandedArgs ExpandArguments(const std::vector<std::string>& Argv, const TArgFileSystem& Fs,
                              const std::function<bool(const std::string&)>& TakesValue) {
  TExpandedArgs Out;
  // The size test is needed because all_of holds for an empty range, and Argv[1] is read next. A
  // command word such as "build" is not an absolute path and so ends the test.
  if (Argv.size() >= 2 && std::all_of(Argv.begin() + 1, Argv.end(), [&](const std::string& A) {
        return IsAbsoluteWindowsPath(A) && Fs.Exists(A);
      })) {
    const auto [Dir, Name] = DropPlace(Fs, Argv[1]);
    std::string Output = Dir + Name + ".scr";
    for (int N = 2; Fs.Exists(Output); ++N) Output = Dir + Name + " (" + std::to_string(N) + ").scr";
    Out.Dropped = true;
    Out.Output = Output;
    Out.Args = {Argv[0], "build", "-o", Output};
    Out.Args.insert(Out.Args.end(), Argv.begin() + 1, Argv.end());
    return Out;
  }
  bool Positional = false, ValueNext = false;
  for (std::size_t I = 0; I < Argv.size(); ++I) {
    const std::string& A = Argv[I];
    // ValueNext holds for one argument only, so that a value such as "*.scr" passes unexpanded
    // after an option that takes one.
    if (I < 2 || ValueNext) {
      ValueNext = false;
      Out.Args.push_back(A);
    } else if (!Positional && A == "--") {
      Positional = true;
      Out.Args.push_back(A);
    } else if (!Positional && A.size() > 1 && A[0] == '-') {
      // An option with "=" brings its own value, so the argument after it is judged by itself.
      ValueNext = A.find('=') == std::string::npos && TakesValue(A);
      Out.Args.push_back(A);
    } else if (A.size() > 1 && A[0] == '@') {
      // Paths from a list are not expanded again: a "*" or "@" in one stays as it stands.
      for (auto& P : ExpandList(A.substr(1), Fs)) Out.Args.push_back(std::move(P));
    } else if (HasWildcard(A.substr(LastPartAt(A)))) {
      for (auto& P : ExpandWildcard(A, Fs)) Out.Args.push_back(std::move(P));
    } else {
      Out.Args.push_back(A);
    }
  }
  return Out;
}
