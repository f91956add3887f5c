// sspack: builds, inspects and renders screen savers.
// Exit codes: 0 success, 1 bad input (one line on stderr), 2 usage error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "ArgExpand.h"
#include "Args.h"
#include "Builder.h"
#include "PictureInputs.h"
#include "ProjectFile.h"
#include "Codepage.h"
#include "Paths.h"
#include "Commands.h"
#include "Install.h"
#include "PackageInfo.h"
#include "PictureConvert.h"
#include "Version.h"
#include "package/SystemFiles.h"
#include "rtl/SysUtils.h"
#ifdef _WIN32
#include <io.h>
#include "win32/Console.h"
#include "win32/InstallSystem.h"
#include "win32/PendingFile.h"
#else
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fs = std::filesystem;

namespace {

// This text is a printf format, unlike the other usage texts: Run puts the lines of the extra
// commands in place of the one %s. A percent sign meant to be printed must be doubled here.
const char* const MainUsage =
    "usage: sspack COMMAND [ARGS...]\n"
    "\n"
    "commands:\n"
    "  build    build a screen saver from pictures, a texture and a sound\n"
    "  info     show the package of a screen saver and where its pieces lie\n"
    "  extract  write every piece of a screen saver's package as a file\n"
    "  project  write a project file for a folder of pictures\n"
#ifdef _WIN32
    "  install  make a screen saver yours, as Windows' Install does\n"
    "  uninstall remove a screen saver that install put in place\n"
#endif
    "%s"
    "\n"
    "'sspack COMMAND --help' tells more of each; 'sspack --version' names this release.\n";

// The ranges and defaults named here are plain text that nothing ties to the parser, so a change
// to an option in Build must be made here as well. SS_PROJECT is joined to its neighbours by the
// compiler and therefore has to be a string literal.
const char* const BuildUsage =
    "usage: sspack build -o OUT.scr [options] PICTURE|FOLDER...\n"
    "       sspack build --project SHOW.json [options] [PICTURE|FOLDER...]\n"
    "\n"
    "Copies the screen saver program (the stub) and appends a package with the pictures\n"
    "(.bmp .ico .wmf .emf .jpg .jpeg .gif .png), shown in the order given. A folder gives its\n"
    "pictures in name order (img2 before img10); its other files are listed as skipped. Every\n"
    "picture is checked and every problem reported before the build fails. A package already\n"
    "on the stub is replaced. The output appears complete or not at all; its folder must exist.\n"
    "Pictures the screen saver does not read (.webp .tif .tiff .heic .heif) are converted, turned\n"
    "upright by their orientation: to JPEG, or to PNG where they have transparent parts.\n"
    "\n"
  "options:\n"
    "  -o, --output FILE        the screen saver to write\n"
    "  --project FILE           the pictures, settings and output of a project file (see\n"
    "                           'sspack project --help'); options and pictures given beside\n"
    "                           it change or add to what it says\n"
    "  --stub FILE              the program to copy (default: stub/saver.scr beside sspack,\n"
    "                           else saver.scr beside it, in ../share/" SS_PROJECT "/ or in the\n"
    "                           build tree)\n"
    "  --title TEXT             title, at most 64 characters (default: OUT's name)\n"
    "  --description TEXT       about text, at most 400 characters\n"
    "  --website URL            address of the Website button, at most 101 characters\n"
    "  --seconds N              seconds per picture, 1..60 (default 5)\n"
    "  --size MODE              picture size: centre (as they are, centred), stretch (to the\n"
    "                           whole screen), fit (whole, as large as fits, proportions\n"
    "                           kept) or fill (the screen covered, the overflow cut evenly);\n"
    "                           default fit\n"
    "  --stretch, --no-stretch  the same as --size stretch and --size centre\n"
    "  --loop, --no-loop        repeat the sound (default: yes)\n"
    "  --mute, --no-mute        keep the sound silent (default: no)\n"
    "  --fade SECONDS           cross-fade between pictures, 0..5 in steps of 0.25 (default 1;\n"
    "                           0 cuts)\n"
    "  --shuffle, --no-shuffle  a new random order at each start (default: in order)\n"
    "  --no-notice              no \"Created with ...\" notice at the start of the show, and F1 ends\n"
    "                           it as any key does\n"
    "  --motion MODE            slow pan and zoom over each picture: off, gentle or lively\n"
    "                           (default off)\n"
    "  --transition KIND        how the next picture comes: fade, push, slide, wipe, zoom or\n"
    "                           random (another at each change); default fade; its length\n"
    "                           is --fade\n"
    "  --transition-side SIDE   where push, slide and wipe come from: left, right, top or\n"
    "                           bottom (default right)\n"
    "  --caption NAME=TEXT      the caption of the picture whose file name is NAME\n"
    "  --captions SOURCE        what the captions say: text (those given), name (the file\n"
    "                           name without its extension), date (when the photo was taken)\n"
    "                           or none; default text when a caption is given, else none\n"
    "  --caption-place PLACE    bottom, bottom-left, bottom-right or top (default bottom)\n"
    "  --color-start COLOR      gradient top, #RRGGBB or a raw value such as 0x8000000F\n"
    "  --color-stop COLOR       gradient bottom (default #000080)\n"
    "  --texture FILE           a picture tiled as the background\n"
    "  --sound FILE             .mid, .mp3 or .wav played while the saver runs\n"
    "  --fit-within WxH         reduce every photo (JPEG, PNG and the converted kinds) larger\n"
    "                           than W x H to fit within it, upright, and encode it again (a\n"
    "                           PNG stays PNG); smaller pictures and GIFs stay as they are\n"
    "  --quality N              JPEG quality of converted and reduced photos, 1..100\n"
    "                           (default 90)\n"
    "  -r, --recursive          take the pictures of folders' subfolders too\n"
    "  --sort ORDER             a folder's pictures by name (default), by date (when taken,\n"
    "                           from Exif, else the file's time) or none (as the folder lists)\n"
    "  --keep-going             leave out pictures that cannot be used, with a warning each\n"
    "  -q, --quiet              print nothing but errors (progress and the summary are shown\n"
    "                           only when standard error is a terminal)\n"
    "  --                       what follows are pictures, even a name starting with -\n"
#ifdef _WIN32
    "\n"
    "A picture's file name may hold the wildcards * and ? (C:\\Photos\\*.jpg: what matches, in\n"
    "natural name order); @LIST stands for the paths in the file LIST, one a line, in UTF-8\n"
    "(paths that are not absolute are taken from LIST's folder). Pictures or a folder dropped\n"
    "onto sspack.exe are built into a screen saver beside the first one, named after its folder.\n"
#endif
    ;

const char* const InfoUsage =
    "usage: sspack info [--json] FILE\n"
    "\n"
    "Shows the package's settings by name (size mode, order, colours as #RRGGBB), the image\n"
    "table with each picture's original name, kind and size as shown (upright, after its Exif\n"
    "orientation) and where each piece lies; pieces the package lacks are shown as none. For\n"
    "pictures that build converted or reduced, the size of the files they were made from.\n"
    "Exit code 1 when FILE carries no package or a piece lies outside it.\n";

const char* const ExtractUsage =
    "usage: sspack extract FILE DIR\n"
    "\n"
    "Writes every picture, the texture and the sound of FILE's package into DIR: each picture\n"
    "under the original name the package keeps for it (\"name (2).jpg\" for a second of one\n"
    "name), else picture-000.jpg, ...; texture.bmp, sound.wav.\n";

// One text serves both commands, as one function does. It is compiled on every platform, so that
// --help answers even where installing itself is refused.
const char* const InstallUsage =
    "usage: sspack install [--no-settings] FILE.scr\n"
    "       sspack uninstall NAME.scr\n"
    "\n"
    "install copies FILE.scr into your own folder of screen savers (Screen Savers in your local\n"
    "application data) and makes it your screen saver, as Windows' Install does, for you alone;\n"
    "then it opens the screen saver settings, where you set the wait or try it (not with\n"
    "--no-settings). uninstall removes that copy and, when it is still your screen saver, puts\n"
    "back the one it replaced. Both change nothing for other users and need no administrator.\n";

// Help that was asked for is a success: it goes to standard output, and the 0 lets a command
// return this call directly as its exit code. fputs takes the text literally, so a percent sign in
// it needs no care.
int Usage(const char* Text) {
  std::fputs(Text, stdout);
  return 0;
}

// The running tool's own file; argv[0] only when the system cannot tell it.
fs::path SelfPath(const std::string& Argv0) {
#ifdef _WIN32
  // The wide name: a folder that the ANSI code page cannot spell is found as well.
  if (const wchar_t* Module = _wpgmptr; Module && *Module) return fs::path(Module);
#else
  // An empty answer falls through to argv[0] below.
  if (const std::string Module = ProgramFileName(); !Module.empty()) return PathFromUtf8(Module);
#endif
  // canonical follows symbolic links, so that a link to the tool leads to the folder where it
  // really lies, with the stub near it. It fails for a bare name that the shell found through PATH
  // and the current folder lacks; the error code turns that into the plain argv[0] instead of an
  // exception.
  std::error_code Error;
  fs::path Self = fs::canonical(PathFromUtf8(Argv0), Error);
  return Error ? PathFromUtf8(Argv0) : Self;
}

// Where the stub lies: in stub/ beside the tool (the Windows zip, where the bare program is set
// apart so that nobody takes it for a screen saver), beside the tool, in the share directory of
// an installed or unpacked package (bin/sspack, share/<project>/saver.scr), in the build tree
// (out/native/bin beside out/win32/bin).
fs::path DefaultStub(const std::string& Argv0) {
  const fs::path Dir = SelfPath(Argv0).parent_path();
  // The order is the precedence: the first candidate that is a regular file wins, so a stub in
  // stub/ hides one beside the tool.
  const fs::path Candidates[] = {Dir / "stub" / "saver.scr", Dir / "saver.scr",
                                 Dir / ".." / "share" / SS_PROJECT / "saver.scr",
                                 Dir / ".." / ".." / "win32" / "bin" / "saver.scr"};
  // Needed only to choose the form of is_regular_file that does not throw. A candidate that is
  // missing or cannot be looked at counts as absent, and the search goes on. The chosen path is
  // then tidied as text: /opt/bin/../share becomes /opt/share.
  std::error_code Error;
  for (const fs::path& Candidate : Candidates)
    if (fs::is_regular_file(Candidate, Error)) return Candidate.lexically_normal();
  // Getting here means that no candidate exists. Build asks for the default only when neither the
  // options nor the project name a stub, so --stub avoids this error altogether.
  throw Exception("no saver.scr in stub/ or beside sspack, in ../share/" SS_PROJECT
                  "/ or in the build tree: give --stub FILE");
}

// Whether standard error is a terminal: progress is shown there only.
bool ErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(2) != 0;
#endif
}

std::string MiBText(std::int64_t Bytes) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%.1f MiB", double(Bytes) / (1 << 20));
  return Buffer;
}

std::string SecondsText(double Seconds) {
  char Buffer[32];
  // From a minute on, the fraction is dropped and the seconds are padded to two digits: 125.7
  // gives "2 min 05 s".
  if (Seconds < 60) std::snprintf(Buffer, sizeof Buffer, "%.1f s", Seconds);
  else std::snprintf(Buffer, sizeof Buffer, "%d min %02d s", int(Seconds) / 60, int(Seconds) % 60);
  return Buffer;
}

// The build's one updating line on a terminal: pictures done of all, bytes, rate, time left.
class TProgressLine {
 public:
  // The clock starts at construction, not at the first Show. Build therefore creates the line only
  // after the arguments are read and the folders listed, and neither counts in the rate or the
  // total time.
  explicit TProgressLine(bool Shown) : FShown(Shown), FStart(std::chrono::steady_clock::now()) {}
  // An exception that leaves Build destroys the line before Run prints the message, so the message
  // does not land behind leftover progress text.
  ~TProgressLine() { Clear(); }
  void Show(const TBuildProgress& P) {
    if (!FShown) return;
    const auto Now = std::chrono::steady_clock::now();
    // At most about ten redraws a second, so that many small pictures do not spend their time on
    // the terminal. The call with Done equal to Count is exempt, and the last state is shown
    // however soon it follows the one before.
    if (P.Done < P.Count && Now - FLast < std::chrono::milliseconds(100)) return;
    FLast = Now;
    const double Seconds = std::chrono::duration<double>(Now - FStart).count();
    // The average since the start, not the speed of the moment; with no time passed it is 0, which
    // avoids the division and also hides the rate below.
    const double Rate = Seconds > 0 ? double(P.Bytes) / Seconds : 0;
    std::string Line = std::to_string(P.Done) + "/" + std::to_string(P.Count) + " pictures, " + MiBText(P.Bytes) +
                       " of " + MiBText(P.TotalBytes);
    // In the first fifth of a second the average says too little to be shown. Later, 30 of 90 MiB
    // done after 10 seconds gives "3.0 MiB/s" and, from the 60 MiB that remain, "20.0 s left". The
    // test for a rate above 0 also guards that second division.
    if (Seconds >= 0.2 && Rate > 0) {
      Line += ", " + MiBText(std::int64_t(Rate)) + "/s";
      if (P.Bytes < P.TotalBytes) Line += ", " + SecondsText(double(P.TotalBytes - P.Bytes) / Rate) + " left";
    }
    // Spaces over what a longer line before left, then back to the line's start.
    const std::size_t Width = std::max(Line.size(), FWidth);
    // After a line of 60 characters, one of 55 is followed by 5 spaces, which wipe out the old
    // end. There is no newline, so the next text on standard error would continue this line unless
    // Clear runs first.
    std::fprintf(stderr, "\r%s%s", Line.c_str(), std::string(Width - Line.size(), ' ').c_str());
    std::fflush(stderr);
    FWidth = Width;
  }
  // Does nothing when no line stands on the terminal, so Build may call it on several paths and
  // the destructor once more without writing anything further.
  void Clear() {
    if (!FShown || FWidth == 0) return;
    std::fprintf(stderr, "\r%s\r", std::string(FWidth, ' ').c_str());
    std::fflush(stderr);
    FWidth = 0;
  }
  // Depends on the start time alone, so it also works when the line is not shown and after it was
  // cleared; Build uses it for the closing summary.
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
  }

 private:
  bool FShown;
  // FLast begins at the clock's epoch rather than at FStart, so that the first Show is not held
  // back by the 100 ms limit.
  std::chrono::steady_clock::time_point FStart, FLast;
  // The characters to wipe out, 0 when nothing is shown. The line holds only ASCII, so its length
  // in bytes is its width in columns.
  std::size_t FWidth = 0;
};

// The value of a show option by its name; Exception naming the choices otherwise.
template <class TFromName, std::size_t N>
auto ShowValue(const std::string& Option, const std::string& Value, TFromName FromName,
               const std::string_view (&Names)[N]) {
  // FromName gives something that tests false for an unknown name and is otherwise dereferenced;
  // the return type follows from it, so one template serves every enumeration.
  if (const auto V = FromName(Value)) return *V;
  std::string Choices;
  for (std::size_t I = 0; I < N; ++I) Choices += (I ? ", " : "") + std::string(Names[I]);
  // Cutting two characters removes the leading "--", so Option must be a long option: "--motion"
  // with the value "fast" gives "motion: fast is none of" and the list of names.
  throw Exception(Option.substr(2) + ": " + Value + " is none of " + Choices);
}

// Settings are gathered in O from three sources, each over the one before: its own defaults, the
// project file, the options. Then the stub and title are filled in, the inputs become pictures,
// and BuildScreenSaver does the work. The function returns 0 or throws; Run turns a
// TCommandUsageError into exit code 2 and other exceptions into 1.
int Build(const std::vector<std::string>& Args, const std::string& Argv0) {
  if (WantsHelp(Args)) return Usage(BuildUsage);
  TShowProject O;
  std::vector<std::string> Inputs;
  // Kept aside because a caption may come before its picture on the command line, and the pictures
  // of folders are not known until the inputs are collected.
  std::vector<std::pair<std::string, std::string>> CaptionByName;  // a caption by its picture's file name
  bool TitleGiven = false, Recursive = false, KeepGoing = false, Quiet = false;
  TPictureOrder Order = TPictureOrder::Name;
  // A project file gives everything first; the options given beside it change what it says.
  {
    // A separate first pass, since --project may stand anywhere among the options. With several of
    // them the last one counts, and what follows the end of the options is not searched.
    TArgReader P(Args, "build");
    std::string Project;
    while (P.Next() && !P.EndOfOptions())
      if (P.Name() == "--project") Project = P.Value();
      else if (P.TakesValue()) (void)P.Value();  // a value that looks like --project is not it
    if (!Project.empty()) {
      // This replaces the whole of O, so it must happen before any option is stored. That is why
      // "--seconds 8 --project show.json" still shows each picture for 8 seconds.
      O = ReadProjectFile(Project);
      // A title from the project counts as given, or the output's name would replace it below.
      TitleGiven = !O.Title.empty();
    }
  }
  TArgReader R(Args, "build");
  while (R.Next()) {
    const std::string& A = R.Name();
    const auto Flag = [&](bool& Target, bool On) {
      R.NoValue();
      Target = On;
    };
    // From here the names are taken without asking whether they look like options, which is how a
    // picture called -1.jpg gets in. The inner loop uses up the reader, so nothing is left for the
    // outer one.
    if (R.EndOfOptions()) {
      while (R.Next()) Inputs.push_back(R.Name());
      break;
    }
    // The project file was read in the first pass; its branch here only consumes the value, so
    // that the option is not refused as unknown and the file name is not taken for a picture.
    if (A == "-o" || A == "--output") O.Output = R.Value();
    else if (A == "--project") (void)R.Value();
    else if (A == "--stub") O.Stub = R.Value();
    else if (A == "--title") O.Title = R.Value(), TitleGiven = true;
    else if (A == "--description") O.Description = R.Value();
    else if (A == "--website") O.Website = R.Value();
    else if (A == "--seconds") {
      const std::string V = R.Value();
      // Digits only and at most nine of them: 999999999 still fits an int, so std::stoi cannot
      // throw. This tests the form alone; the number goes into O as it is.
      if (V.empty() || V.size() > 9 || V.find_first_not_of("0123456789") != std::string::npos)
        throw Exception("seconds: " + V + " is not a whole number within 1..60");
      O.Seconds = std::stoi(V);
    } else if (A == "--fade") {
      const std::string V = R.Value();
      const auto Ms = ParseFadeSeconds(V);
      if (!Ms) throw Exception("fade: " + V + " is not a number of seconds from 0 to 5 in steps of 0.25");
      O.FadeMs = *Ms;
    } else if (A == "--motion") O.Motion = ShowValue(A, R.Value(), MotionFromName, ShowNames::Motion);
    else if (A == "--transition") O.Transition = ShowValue(A, R.Value(), TransitionFromName, ShowNames::Transition);
    else if (A == "--transition-side") O.TransitionSide = ShowValue(A, R.Value(), SideFromName, ShowNames::Side);
    else if (A == "--captions") O.Captions = ShowValue(A, R.Value(), CaptionSourceFromName, ShowNames::CaptionSource);
    else if (A == "--caption-place") O.CaptionPlace = ShowValue(A, R.Value(), CaptionPlaceFromName, ShowNames::CaptionPlace);
    else if (A == "--caption") {
      const std::string V = R.Value();
      // The first equals sign divides: "a.jpg=x=y" gives the name "a.jpg" and the text "x=y". The
      // text may be empty, the name may not.
      const std::size_t Equals = V.find('=');
      if (Equals == std::string::npos || Equals == 0) throw Exception("caption: " + V + " is not NAME=TEXT");
      CaptionByName.emplace_back(V.substr(0, Equals), V.substr(Equals + 1));
    } else if (A == "--shuffle") Flag(O.Shuffle, true);
    else if (A == "--no-shuffle") Flag(O.Shuffle, false);
    else if (A == "--no-notice") Flag(O.Notice, false);
    else if (A == "--stretch" || A == "--no-stretch") {
      R.NoValue();
      // The same field that --size writes, so whichever of these options comes last decides:
      // "--size fit --stretch" stretches.
      O.Stretch = A == "--stretch" ? smStretch : smCentre;
    } else if (A == "--size") {
      const std::string V = R.Value();
      const auto Mode = SizeModeFromName(V);
      if (!Mode) throw Exception("size: " + V + " is none of centre, stretch, fit, fill");
      O.Stretch = std::uint8_t(*Mode);
    }
    else if (A == "--loop") Flag(O.Loop, true);
    else if (A == "--no-loop") Flag(O.Loop, false);
    else if (A == "--mute") Flag(O.Mute, true);
    else if (A == "--no-mute") Flag(O.Mute, false);
    else if (A == "--color-start" || A == "--color-stop") {
      const std::string V = R.Value();
      const auto C = ParseColor(V);
      if (!C) throw Exception(A.substr(2) + ": " + V + " is neither #RRGGBB nor a 32-bit colour value");
      (A == "--color-start" ? O.ColorStart : O.ColorStop) = *C;
    } else if (A == "--fit-within") {
      const std::string V = R.Value();
      if (!ParseFitSize(V, O.FitWidth, O.FitHeight))
        throw Exception("fit-within: " + V + " is not WIDTHxHEIGHT, such as 3840x2160");
    } else if (A == "--quality") {
      const std::string V = R.Value();
      // The order of the tests matters: std::stoi throws on an empty or non-numeric text and on a
      // number too large for an int, so it runs only once the text is known to be one to three
      // digits.
      if (V.empty() || V.size() > 3 || V.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(V) < 1 || std::stoi(V) > 100)
        throw Exception("quality: " + V + " is not a whole number within 1..100");
      O.Quality = std::stoi(V);
    } else if (A == "--texture") O.Texture = R.Value();
    else if (A == "--sound") O.Sound = R.Value();
    else if (A == "-r" || A == "--recursive") Flag(Recursive, true);
    else if (A == "--sort") {
      const std::string V = R.Value();
      // Ends with exit code 2 and a pointer to the help, whereas a bad value of --seconds or
      // --quality ends with 1.
      if (!PictureOrderFromName(V, Order)) throw TCommandUsageError{"--sort takes name, date or none, not " + V};
    } else if (A == "--keep-going") Flag(KeepGoing, true);
    else if (A == "-q" || A == "--quiet") Flag(Quiet, true);
    else if (R.IsOption()) R.Unknown();
    else Inputs.push_back(A);
  }
  // Tested only now because the output may come from the project as well as from -o.
  if (O.Output.empty()) throw TCommandUsageError{"build needs -o OUT.scr (or a project that names its output)"};
  // DefaultStub throws when it finds nothing, so it is asked only if no stub was named.
  if (O.Stub.empty()) O.Stub = Utf8FromPath(DefaultStub(Argv0));
  // The name without folder and extension: "shows/Summer.scr" gives "Summer". An empty --title
  // counts as given and is not replaced.
  if (!TitleGiven) O.Title = Utf8FromPath(PathFromUtf8(O.Output).stem());
  const auto Warn = [&](const std::string& W) {
    if (!Quiet) std::cerr << "sspack: warning: " << W << "\n";
  };
  // Problems found while collecting come back in the result and are reported further down,
  // together with those of the project.
  const TCollectedPictures Collected = CollectPictures(Inputs, Recursive, Order);
  for (const auto& S : Collected.Skipped) Warn("skipped " + S);
  // Added behind the pictures of the project file, which therefore come first in the show.
  for (const auto& P : Collected.Pictures) O.Pictures.push_back(P);
  // Must follow the line above, so that a caption can find pictures from the project and from the
  // command line alike.
  for (const auto& [Name, Text] : CaptionByName) SetCaptionByName(O, Name, Text);
  std::error_code Error;
  // The warning is meant for something that can be a file name. A path ending in a separator has
  // none, and an existing folder is not an output lacking its extension, so both go without it.
  if (LowerExtension(O.Output) != ".scr" && PathFromUtf8(O.Output).has_filename() &&
      !fs::is_directory(PathFromUtf8(O.Output), Error))
    Warn("output " + QuotedName(O.Output) + " does not end in .scr: Windows lists only .scr files as screen savers");

  TBuildControl Control;
  Control.CheckPicture = PictureChecker();
  Control.KeepGoing = KeepGoing;
  // The progress callback below holds a reference to this object, which must therefore outlive the
  // build. Its clock starts here.
  TProgressLine Line(!Quiet && ErrorIsTerminal());
  Control.Progress = [&](const TBuildProgress& P) { Line.Show(P); };
  TBuildSummary Summary;
  try {
    // With inputs that could not be collected, no build is started. The project is still
    // validated, so that the user sees both kinds of problem in one run, and the same exception
    // type leads them into the handler below.
    if (!Collected.Problems.empty()) {
      std::vector<std::string> Problems = Collected.Problems;
      for (const auto& P : ValidateProject(O)) Problems.push_back(P.Message);
      throw EBuildFailed(Problems);
    }
    Summary = BuildScreenSaver(O, Control);
  } catch (const EBuildFailed& E) {
    // Errors and progress share standard error, so the line has to go before the first message.
    Line.Clear();
    const auto& Problems = E.Problems();
    // A single problem is passed on unchanged, and Run prints it as the one error line. Several
    // are printed here, one line each, and the exception thrown below adds the closing line with
    // their number.
    if (Problems.size() <= 1) throw;
    for (const auto& P : Problems) std::cerr << "sspack: " << P << "\n";
    // Recognises problems of pictures by the beginning of their message, so the hint about
    // --keep-going depends on that wording staying "picture ".
    const bool OfPictures = std::any_of(Problems.begin(), Problems.end(),
                                        [](const std::string& P) { return P.rfind("picture ", 0) == 0; });
    throw Exception(std::to_string(Problems.size()) + " problems; nothing was written" +
                    (OfPictures && !KeepGoing ? " (--keep-going leaves out the pictures that cannot be used)" : ""));
  }
  Line.Clear();
  for (const auto& W : Summary.Warnings) Warn(W);
  // Shown also when standard error is not a terminal, unlike the summary of the finished file
  // below; --quiet silences both.
  if (Summary.Converted > 0 && !Quiet)
    std::cerr << "sspack: " << Summary.Converted << (Summary.Converted == 1 ? " picture" : " pictures")
              << " converted or reduced: " << MiBText(Summary.OriginalBytes) << " stored as "
              << MiBText(Summary.StoredBytes) << "\n";
  if (!Quiet && ErrorIsTerminal())
    std::cerr << "sspack: wrote " << QuotedName(O.Output) << ": " << Summary.Pictures
              << (Summary.Pictures == 1 ? " picture, " : " pictures, ") << MiBText(Summary.Size) << ", in "
              << SecondsText(Line.Seconds()) << "\n";
  return 0;
}

const char* const ProjectUsage =
    "usage: sspack project init [-o SHOW.json] [-r] [--sort name|date|none] [--force] FOLDER\n"
    "\n"
    "Writes a project file for the pictures of FOLDER (default FOLDER/show.json): the pictures\n"
    "in order, every setting at its default, the output FOLDER/NAME.scr and the title NAME,\n"
    "the folder's name. Edit it, then build with 'sspack build --project SHOW.json'. Paths in it\n"
    "are relative to its own folder. An existing file is kept unless --force is given.\n";

// Lists one folder and writes its pictures, with default settings, as a project file that build
// can read. All refusals come before WriteProjectFile, so a failed check leaves an existing
// project file as it was.
int Project(const std::vector<std::string>& Args) {
  if (WantsHelp(Args)) return Usage(ProjectUsage);
  TArgReader R(Args, "project");
  // The word init has to come first, before any option; a bare "sspack project" is a usage error
  // too.
  if (!R.Next() || R.Name() != "init") throw TCommandUsageError{"project needs init"};
  std::string Output, Folder;
  bool Recursive = false, Force = false;
  TPictureOrder Order = TPictureOrder::Name;
  while (R.Next()) {
    const std::string& A = R.Name();
    if (A == "-o" || A == "--output") Output = R.Value();
    else if (A == "-r" || A == "--recursive") R.NoValue(), Recursive = true;
    else if (A == "--force") R.NoValue(), Force = true;
    else if (A == "--sort") {
      const std::string V = R.Value();
      if (!PictureOrderFromName(V, Order)) throw TCommandUsageError{"--sort takes name, date or none, not " + V};
    } else if (R.IsOption()) R.Unknown();
    else if (Folder.empty()) Folder = A;
    else throw TCommandUsageError{"project init takes one folder"};
  }
  if (Folder.empty()) throw TCommandUsageError{"project init needs a folder"};
  const fs::path Dir = PathFromUtf8(Folder);
  std::error_code Error;
  if (!fs::is_directory(Dir, Error)) throw Exception("folder " + QuotedName(Folder) + ": not a folder");
  if (Output.empty()) Output = Utf8FromPath(Dir / "show.json");
  // Checked before the folder is listed, so that a refusal comes at once. The default name must
  // already be in place here, or an existing show.json would not be noticed.
  if (!Force && fs::exists(PathFromUtf8(Output), Error))
    throw Exception("project " + QuotedName(Output) + ": exists already (--force writes over it)");
  const TCollectedPictures Collected = CollectPictures({Folder}, Recursive, Order);
  for (const auto& S : Collected.Skipped) std::cerr << "sspack: warning: skipped " << S << "\n";
  // Only the first problem is named, and nothing has been written yet.
  if (!Collected.Problems.empty()) throw Exception(Collected.Problems.front());
  TShowProject P;
  // The path is made absolute because "." says nothing of the folder's name. For /home/Pics/ or
  // /home/Pics/. the tidied path ends in a separator and its file name is empty; the next line
  // then takes "Pics" from the parent path. A root folder has no name either way and becomes
  // "Pictures".
  std::string Name = Utf8FromPath(fs::absolute(Dir, Error).lexically_normal().filename());
  if (Name.empty()) Name = Utf8FromPath(fs::absolute(Dir, Error).lexically_normal().parent_path().filename());
  if (Name.empty()) Name = "Pictures";
  P.Title = Name;
  P.Output = Utf8FromPath(Dir / PathFromUtf8(Name + ".scr"));
  for (const auto& Picture : Collected.Pictures) P.Pictures.push_back(Picture);
  WriteProjectFile(P, Output);
  // The path alone goes to standard output and warnings to standard error, so a script can pick up
  // the name of the project.
  std::cout << Output << "\n";
  return 0;
}

// Inspects the package once and prints it as text or JSON. Damage is reported by an exception
// after the output, so a caller can get a full listing and exit code 1 together.
int Info(const std::vector<std::string>& Args) {
  if (WantsHelp(Args)) return Usage(InfoUsage);
  bool Json = false;
  std::string File;
  TArgReader R(Args, "info");
  while (R.Next()) {
    if (R.Name() == "--json") R.NoValue(), Json = true;
    else if (R.IsOption()) R.Unknown();
    else if (File.empty()) File = R.Name();
    else throw TCommandUsageError{"info takes one file"};
  }
  if (File.empty()) throw TCommandUsageError{"info needs a file"};
  TPackageInfo P = InspectPackage(File);
  // The pictures are looked into only when the package is valid and no problem was found;
  // otherwise the output has to do with what InspectPackage gave.
  if (P.Valid && P.Problems.empty()) DescribePictures(File, P);
  // JSON is written before the validity test, so a program reading it gets a document even for a
  // file without a package. The text form is written only after that test.
  if (Json) std::cout << InfoJson(P);
  if (!P.Valid) throw Exception(File + " carries no screen saver package");
  if (!Json) std::cout << InfoText(P);
  if (!P.Problems.empty()) throw Exception(P.Problems.front());
  return 0;
}

int Extract(const std::vector<std::string>& Args) {
  if (WantsHelp(Args)) return Usage(ExtractUsage);
  std::vector<std::string> Positional;
  TArgReader R(Args, "extract");
  while (R.Next()) {
    if (R.IsOption()) R.Unknown();
    Positional.push_back(R.Name());
  }
  if (Positional.size() != 2) throw TCommandUsageError{"extract needs FILE and DIR"};
  // The loop starts once ExtractPackage has returned its whole list, so when it throws, no names
  // are printed at all.
  for (const auto& Name : ExtractPackage(Positional[0], Positional[1])) std::cout << Name << "\n";
  return 0;
}

// Both commands take a single file and differ in one option, so they share the parsing, and the
// flag Uninstall chooses the words and the action.
int Install(const std::vector<std::string>& Args, bool Uninstall) {
  if (WantsHelp(Args)) return Usage(InstallUsage);
  bool OpenSettings = true;
  std::string File;
  TArgReader R(Args, Uninstall ? "uninstall" : "install");
  while (R.Next()) {
    // For uninstall this option is not recognised and falls to the unknown ones.
    if (!Uninstall && R.Name() == "--no-settings") R.NoValue(), OpenSettings = false;
    else if (R.IsOption()) R.Unknown();
    else if (File.empty()) File = R.Name();
    else throw TCommandUsageError{"install and uninstall take one screen saver"};
  }
  if (File.empty()) throw TCommandUsageError{Uninstall ? "uninstall needs NAME.scr" : "install needs FILE.scr"};
#ifdef _WIN32
  // Uninstalling takes a name and does not look for a package, so a copy that has since been
  // damaged can still be removed.
  if (Uninstall) {
    const std::string Removed = UninstallScreenSaver(File, WindowsInstallSystem());
    std::cout << "Removed " << Removed << ".\n";
    return 0;
  }
  // Lets a path that is missing or is no regular file pass over the package test without an
  // exception; InstallScreenSaver then deals with it.
  std::error_code Error;
  // Without a package, the copy would only tell the user that it is damaged whenever it starts.
  if (fs::is_regular_file(PathFromUtf8(File), Error) && !InspectPackage(File).Valid)
    throw Exception(File + " carries no screen saver package: build one with sspack build first");
  const std::string Installed = InstallScreenSaver(File, WindowsInstallSystem());
  std::cout << "Installed " << Installed << " as your screen saver.\n";
  // By now the screen saver is installed, so settings that do not open are worth a warning but
  // leave the exit code at 0.
  if (OpenSettings && !OpenScreenSaverSettings())
    std::cerr << "sspack: warning: the screen saver settings did not open\n";
  return 0;
#else
  (void)OpenSettings;
  // Thrown after the arguments were read, so --help and usage errors behave here as they do on
  // Windows.
  throw Exception("install and uninstall are for Windows: run sspack.exe there, or right-click the .scr and choose Install");
#endif
}

// Chooses the command and is the one place where its exceptions become exit codes. Argv holds the
// program's name first, as the system gives it, because Build needs it to find the stub.
int Run(const std::vector<std::string>& Argv) {
  std::string Extra;
  // Names are padded to nine columns to line up with the fixed lines of MainUsage: a name of four
  // letters gets five spaces. One of eight or more gets a single space, so the subtraction cannot
  // go below zero.
  for (const auto& C : ExtraCommands()) Extra += "  " + C.Name + std::string(9 - std::min<std::size_t>(8, C.Name.size()), ' ') + C.Summary + "\n";
  // Asking for nothing is an error, so the same text that --help prints to standard output goes to
  // standard error with exit code 2. The test also guards Argv[1] and the start of Args below.
  if (Argv.size() < 2) {
    std::fprintf(stderr, MainUsage, Extra.c_str());
    return 2;
  }
  const std::string& Command = Argv[1];
  const std::vector<std::string> Args(Argv.begin() + 2, Argv.end());
  try {
    if (Command == "--help" || Command == "-h" || Command == "help") {
      std::printf(MainUsage, Extra.c_str());
      return 0;
    }
    if (Command == "--version") {
      std::printf("sspack %s\n", SS_VERSION);
      return 0;
    }
    if (Command == "build") return Build(Args, Argv[0]);
    if (Command == "info") return Info(Args);
    if (Command == "extract") return Extract(Args);
    if (Command == "install" || Command == "uninstall") return Install(Args, Command == "uninstall");
    if (Command == "project") return Project(Args);
    // Searched after the built-in commands, so an extra command of the same name as one of those
    // would not be reached.
    for (const auto& C : ExtraCommands())
      if (C.Name == Command) return C.Run(Args);
    throw TCommandUsageError{"unknown command " + Command};
  } catch (const TCommandUsageError& E) {
    // The hint names the command whose help applies: "(see sspack build --help)". A first argument
    // that starts with a dash is no command and is left out, giving "(see sspack --help)".
    std::cerr << "sspack: " << E.Message << " (see sspack " << (Command.rfind("-", 0) == 0 ? "" : Command + " ")
              << "--help)\n";
    return 2;
  } catch (const std::exception& E) {
    // Catches errors of the standard library too, such as running out of memory, so that they end
    // in one line and exit code 1 instead of ending the program abruptly.
    std::cerr << "sspack: " << E.what() << "\n";
    return 1;
  }
}

}  // namespace

#ifdef _WIN32
namespace {

// What Windows' shells leave to the program, then the command; after a drop, what became of it
// stays on screen until a key when the console closes with the program.
int RunExpanded(const std::vector<std::string>& Args) {
  TExpandedArgs Expanded;
  try {
    // A value of an option is never taken for a file name: which options have one, the
    // command's parser says.
    const std::string Command = Args.size() > 1 ? Args[1] : std::string();
    // Runs outside the try block of Run, so its errors need the handler here, which prints them in
    // the same form and with the same code.
    Expanded = ExpandArguments(Args, SystemArgFileSystem(),
                               [&](const std::string& Option) { return OptionTakesValue(Command, Option); });
  } catch (const std::exception& E) {
    std::cerr << "sspack: " << E.what() << "\n";
    return 1;
  }
  const int Code = Run(Expanded.Args);
  // After a drop there is no shell to return to, so a success is spelled out with the next step.
  // The wait below follows a failure too, so that the errors Run printed can be read.
  if (Expanded.Dropped) {
    if (Code == 0)
      std::cout << "Made " << Expanded.Output << ".\n"
                << "Right-click it and choose Test to try it, or Install to make it your screen saver.\n";
    // Waiting for a key need not flush the stream, and the text has to be visible before the wait
    // begins.
    std::cout.flush();
    if (ConsoleIsOwnOnly()) WaitForKey();
  }
  return Code;
}

}  // namespace

// The wide command line as UTF-8 arguments, so that texts and names reach the tool as typed
// whatever the ANSI code page.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  // The program's own name is kept as the first element, which Run and SelfPath expect. On Windows
  // wchar_t holds 16-bit UTF-16 units, so reading it as char16_t changes no value.
  std::vector<std::string> Args;
  for (int I = 0; I < argc; ++I)
    Args.push_back(Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(argv[I]))));
  return Args;
}

// The console is prepared before the arguments are expanded, since that step can already print an
// error with a file name in it.
int wmain(int argc, wchar_t** argv) {
  EndOnInterrupt();
  UseUtf8Console();
  return RunExpanded(Utf8Arguments(argc, argv));
}
#else
// The two settings come before any thread or large buffer exists. Setting them also stops glibc
// from raising its mmap threshold by itself when large blocks are freed, which would otherwise
// bring such buffers back into the arenas.
int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A build decodes and encodes photos on every core. glibc's allocator would keep the freed
  // buffers of up to 32 MiB (a photo's bytes, a reduced bitmap) in each thread's arena, which
  // over a build of many photos grows to gigabytes; from 4 MiB up they go back to the system.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
  // The arguments are passed on byte for byte; the rest of the tool treats them as UTF-8.
  return Run(std::vector<std::string>(argv, argv + argc));
}
#endif
