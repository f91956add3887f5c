// Installing and uninstalling screen savers over a made-up Windows: the user's desktop values
// and files each sequence of steps leaves.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "Install.h"
#include "rtl/SysUtils.h"

namespace {

// The spaces in this path matter: they make the long form differ from the short one, so the tests
// can tell which of the two was written to the registry and which was used for the file.
const std::string Folder = "E:\\Profiles\\Ann Lee\\AppData\\Local\\Screen Savers";

class TFakeWindows final : public TInstallSystem {
 public:
  // From a folded key and a value name to the value's text. The value name is not folded, so it
  // has to be spelled the same way when written and when read.
  std::map<std::pair<std::string, std::string>, std::string> Registry;
  // Both hold full paths in the long form. A path in Busy stands for a running saver, which Remove
  // refuses to delete.
  std::set<std::string> Files, Busy;
  int Changes = 0;

  // Keys as Windows compares them, without regard to case.
  static std::string Fold(std::string Key) {
    // The cast is needed because tolower is undefined for negative values, which a plain char may
    // hold for bytes above 127.
    for (char& C : Key) C = char(std::tolower(static_cast<unsigned char>(C)));
    return Key;
  }
  // A missing value is nullopt and not an empty text, so a test can see whether uninstalling
  // deleted a value or merely emptied it.
  std::optional<std::string> Value(const std::string& Key, const std::string& Name) const override {
    const auto It = Registry.find({Fold(Key), Name});
    if (It == Registry.end()) return std::nullopt;
    return It->second;
  }
  void SetValue(const std::string& Key, const std::string& Name, const std::string& Text) override {
    Registry[{Fold(Key), Name}] = Text;
  }
  void DeleteValue(const std::string& Key, const std::string& Name) override { Registry.erase({Fold(Key), Name}); }
  void DeleteKey(const std::string& Key) override {
    // Erasing returns the next position, so the iterator is advanced by hand only where nothing
    // was erased. Values go only when their key matches in full; those of subkeys stay.
    for (auto It = Registry.begin(); It != Registry.end();) It = It->first.first == Fold(Key) ? Registry.erase(It) : ++It;
  }
  std::string SaverFolder() override { return Folder; }
  // The registry holds the short form and Files the long one, so the path is turned back first; a
  // saver read from the registry would otherwise seem to be missing.
  bool Exists(const std::string& Path) const override { return Files.count(Long(Path)) > 0; }
  // Copying over an existing file succeeds, and copying a file onto itself leaves the set as it
  // is, which the case of installing from the folder itself can rely on.
  void Copy(const std::string& From, const std::string& To) override {
    EXPECT_TRUE(Files.count(From)) << From;
    Files.insert(To);
  }
  // The throw comes before the erase, so a refused removal leaves Files untouched. Removing a path
  // that is not there is no error.
  void Remove(const std::string& Path) override {
    if (Busy.count(Path)) throw Exception("cannot remove " + Path);
    Files.erase(Path);
  }
  // The folder's short form, as Windows makes one up.
  std::string SaverPath(const std::string& Path) const override {
    // rfind with position 0 is a test for a prefix. Only paths that begin with Folder are
    // shortened; the system's own savers pass through unchanged. Long is the inverse, and the
    // short folder is spelled out in both and again in the helper Short, so the three must agree.
    return Path.rfind(Folder, 0) == 0 ? "E:\\Profiles\\ANNLEE~1\\AppData\\Local\\SCREEN~1" + Path.substr(Folder.size()) : Path;
  }
  void SettingsChanged() override { ++Changes; }

  static std::string Long(const std::string& Path) {
    const std::string Short = "E:\\Profiles\\ANNLEE~1\\AppData\\Local\\SCREEN~1";
    return Path.rfind(Short, 0) == 0 ? Folder + Path.substr(Short.size()) : Path;
  }
};

const std::string Mystify = "C:\\Windows\\system32\\Mystify.scr";
std::string Copied(const std::string& Name) { return Folder + "\\" + Name; }
std::string Short(const std::string& Name) { return "E:\\Profiles\\ANNLEE~1\\AppData\\Local\\SCREEN~1\\" + Name; }

}  // namespace

// The hardest case installs One, then Two, and uninstalls One first. What stood before Two was
// One's copy, which is gone by the time Two is uninstalled, so the saver value must end up absent
// instead of naming a deleted file, while the active value stays "1".
TEST(Install, EachSequenceLeavesWhatWindowsWould) {
  struct {
    const char* Name;
    // An empty optional means that the value does not exist, before the steps here and after them
    // in Saver and Active.
    std::optional<std::string> SaverBefore, ActiveBefore;
    std::vector<std::string> Steps;  // "install FILE", "uninstall NAME", "choose FILE" (in the settings)
    std::optional<std::string> Saver, Active;
    std::set<std::string> Installed;  // files in the folder afterwards
  } Cases[] = {
      {"install on a fresh account", {}, {}, {"install D:\\Downloads\\Holiday.scr"}, Short("Holiday.scr"), "1", {"Holiday.scr"}},
      {"install over the system's own", Mystify, "0", {"install D:\\Downloads\\Holiday.scr"}, Short("Holiday.scr"), "1", {"Holiday.scr"}},
      {"uninstall puts nothing back when nothing was there",
       {}, {}, {"install D:\\Downloads\\Holiday.scr", "uninstall Holiday.scr"}, {}, {}, {}},
      {"uninstall puts back what was there",
       Mystify, "0", {"install D:\\Downloads\\Holiday.scr", "uninstall Holiday.scr"}, Mystify, "0", {}},
      {"uninstall by the path it was installed from",
       Mystify, "1", {"install D:\\Downloads\\Holiday.scr", "uninstall D:\\Downloads\\Holiday.scr"}, Mystify, "1", {}},
      {"installed twice, uninstall still puts back the first state",
       Mystify, "0",
       {"install D:\\Downloads\\Holiday.scr", "install D:\\Downloads\\Holiday.scr", "uninstall holiday.SCR"}, Mystify, "0", {}},
      {"chosen otherwise since: uninstall leaves the choice",
       Mystify, "1", {"install D:\\Downloads\\Holiday.scr", "choose C:\\Windows\\system32\\Bubbles.scr", "uninstall Holiday.scr"},
       "C:\\Windows\\system32\\Bubbles.scr", "1", {}},
      {"two installed, the later uninstalled: the earlier is back",
       Mystify, "1", {"install D:\\a\\One.scr", "install D:\\a\\Two.scr", "uninstall Two.scr"}, Short("One.scr"), "1", {"One.scr"}},
      {"two installed, both uninstalled in the order installed: none left",
       {}, "1", {"install D:\\a\\One.scr", "install D:\\a\\Two.scr", "uninstall One.scr", "uninstall Two.scr"}, {}, "1", {}},
      {"two installed, uninstalled last first: what was there before both",
       Mystify, "0", {"install D:\\a\\One.scr", "install D:\\a\\Two.scr", "uninstall Two.scr", "uninstall One.scr"}, Mystify, "0", {}},
      {"installed again from the folder itself", {}, {}, {"install D:\\Downloads\\Holiday.scr", "install " + Copied("Holiday.scr")},
       Short("Holiday.scr"), "1", {"Holiday.scr"}},
  };
  for (const auto& C : Cases) {
    TFakeWindows W;
    W.Files = {Mystify, "C:\\Windows\\system32\\Bubbles.scr", "D:\\Downloads\\Holiday.scr", "D:\\a\\One.scr", "D:\\a\\Two.scr"};
    if (C.SaverBefore) W.SetValue(DesktopKey, SaverValue, *C.SaverBefore);
    if (C.ActiveBefore) W.SetValue(DesktopKey, ActiveValue, *C.ActiveBefore);
    for (const auto& Step : C.Steps) {
      // The step is cut at its first space only, so a path with spaces, such as the copy under
      // "Ann Lee", stays whole.
      const std::string Arg = Step.substr(Step.find(' ') + 1);
      // The function returns the long path of the copy, while the saver value checked after the
      // steps holds the short one. The last branch, "choose", writes the registry directly, as a
      // change made behind the installer's back.
      if (Step.rfind("install ", 0) == 0) EXPECT_EQ(InstallScreenSaver(Arg, W), Copied(Arg.substr(Arg.rfind('\\') + 1))) << C.Name;
      else if (Step.rfind("uninstall ", 0) == 0) UninstallScreenSaver(Arg, W);
      else W.SetValue(DesktopKey, SaverValue, Arg);
    }
    EXPECT_EQ(W.Value(DesktopKey, SaverValue), C.Saver) << C.Name;
    EXPECT_EQ(W.Value(DesktopKey, ActiveValue), C.Active) << C.Name;
    std::set<std::string> Installed;
    for (const auto& F : W.Files)
      if (F.rfind(Folder + "\\", 0) == 0) Installed.insert(F.substr(Folder.size() + 1));
    EXPECT_EQ(Installed, C.Installed) << C.Name;
    if (C.Installed.empty()) {
      // Once nothing is installed, no notes about earlier settings may be left under the tool's
      // own key. The prefix is in lower case because the fake stores its keys folded.
      for (const auto& [Where, Text] : W.Registry) EXPECT_NE(Where.first.rfind("software\\sspack", 0), 0u) << C.Name << ": " << Where.first;
    }
    EXPECT_GT(W.Changes, 0) << C.Name;
  }
}

// Each case starts from a finished install of Holiday.scr, so there is a state that a refused call
// could damage. Holiday.exe exists, which makes its name the sole ground for the refusal.
TEST(Install, RefusalsChangeNothing) {
  struct {
    const char* Name;
    bool Install;
    std::string Arg;
    bool BusyCopy;
    const char* Message;
  } Cases[] = {
      {"not a screen saver's name", true, "D:\\Downloads\\Holiday.exe", false, "D:\\Downloads\\Holiday.exe: a screen saver's name ends in .scr"},
      {"no such file", true, "D:\\Downloads\\Gone.scr", false, "D:\\Downloads\\Gone.scr: no such file"},
      {"uninstall of one never installed", false, "Gone.scr", false, "Gone.scr is not installed"},
      {"uninstall of one running", false, "Holiday.scr", true, "cannot remove E:\\Profiles\\Ann Lee\\AppData\\Local\\Screen Savers\\Holiday.scr"},
  };
  for (const auto& C : Cases) {
    TFakeWindows W;
    W.Files = {Mystify, "D:\\Downloads\\Holiday.exe", "D:\\Downloads\\Holiday.scr"};
    W.SetValue(DesktopKey, SaverValue, Mystify);
    InstallScreenSaver("D:\\Downloads\\Holiday.scr", W);
    // Marked busy only after the install. Remove compares the path as it is given, so the
    // uninstall has to ask for the long form, which the expected message shows too.
    if (C.BusyCopy) W.Busy.insert(Copied("Holiday.scr"));
    // The snapshots are taken after the preparation and just before the call under test, so they
    // hold the state that the refusal must preserve.
    const auto Registry = W.Registry;
    const auto Files = W.Files;
    try {
      if (C.Install) InstallScreenSaver(C.Arg, W);
      else UninstallScreenSaver(C.Arg, W);
      ADD_FAILURE() << C.Name << ": accepted";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message) << C.Name;
    }
    // For the running saver this fixes the order of work: when the file cannot be removed, the
    // earlier saver must not have been put back in the registry already.
    EXPECT_EQ(W.Registry, Registry) << C.Name;
    EXPECT_EQ(W.Files, Files) << C.Name;
  }
}
