/*
 * Turns a project into JSON text and back, and moves that text through files. Reading checks a
 * value's type before taking it and stops at the first bad one with an Exception that names its
 * key; relative paths come out joined to the base folder. Writing does the reverse, so both sides
 * must change together: a new setting needs its key in the OnlyKeys list, a read and a write. The
 * file functions work out the base folder and do the input and output.
 */
#include "ProjectFile.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "Builder.h"
#include "OutputFile.h"
#include "Paths.h"

namespace fs = std::filesystem;
using TJson = nlohmann::ordered_json;

namespace {

[[noreturn]] void Fail(const std::string& Key, const std::string& Message) {
  throw Exception(Key + ": " + Message);
}

// Where is empty at the top level, so a stray key there is reported by its bare name, and one
// inside settings as "settings.NAME".
void OnlyKeys(const TJson& Object, const std::string& Where, const std::set<std::string>& Known) {
  for (const auto& [Key, Value] : Object.items())
    if (!Known.count(Key)) Fail(Where.empty() ? Key : Where + "." + Key, "unknown key");
}

// The type is tested first because get would otherwise throw the library's own exception, which
// does not name the key.
std::string Str(const TJson& V, const std::string& Key) {
  if (!V.is_string()) Fail(Key, "must be a text");
  return V.get<std::string>();
}

bool Bool(const TJson& V, const std::string& Key) {
  if (!V.is_boolean()) Fail(Key, "must be true or false");
  return V.get<bool>();
}

std::string Resolve(const std::string& Path, const std::string& BaseDir, const std::string& Key) {
  if (Path.empty()) Fail(Key, "must not be empty");
  const fs::path P = PathFromUtf8(Path);
  // The join is by text alone, without touching the disk: "../a.jpg" in "shows/sea" becomes
  // "shows/a.jpg". An empty BaseDir leaves the path as given.
  return P.is_absolute() || BaseDir.empty() ? Path : Utf8FromPath((PathFromUtf8(BaseDir) / P).lexically_normal());
}

std::string Relative(const std::string& Path, const std::string& BaseDir) {
  if (Path.empty() || BaseDir.empty()) return Path;
  std::error_code Error;
  const fs::path Abs = fs::absolute(PathFromUtf8(Path), Error), Base = fs::absolute(PathFromUtf8(BaseDir), Error);
  // Rel is empty when the two share no root, such as paths on different drives. From the base
  // "/s", "/s/sea/a.jpg" gives "sea/a.jpg", while "/b.jpg" gives "../b.jpg" and is therefore kept
  // as given.
  const fs::path Rel = Abs.lexically_normal().lexically_relative(Base.lexically_normal());
  // Below the base only: a path out of it stays as it was given.
  if (Rel.empty() || *Rel.begin() == "..") return Path;
  return Utf8FromPath(fs::path(Rel.generic_u8string()));
}

std::string SizeName(std::uint8_t Stretch) { return SizeModeName(SizeModeFromStored(Stretch)); }

}  // namespace

TShowProject ProjectFromJson(const std::string& Text, const std::string& BaseDir) {
  TJson J;
  try {
    J = TJson::parse(Text);
  } catch (const nlohmann::json::parse_error& E) {
    throw Exception(std::string("not a show project (JSON): ") + E.what());
  }
  if (!J.is_object()) throw Exception("not a show project: the file must hold one JSON object");
  OnlyKeys(J, "", {"output", "settings", "pictures", "stub"});
  TShowProject P;
  if (J.contains("output")) P.Output = Resolve(Str(J["output"], "output"), BaseDir, "output");
  if (J.contains("stub")) P.Stub = Resolve(Str(J["stub"], "stub"), BaseDir, "stub");
  if (J.contains("settings")) {
    const TJson& S = J["settings"];
    if (!S.is_object()) Fail("settings", "must be an object");
    OnlyKeys(S, "settings", {"title", "description", "website", "seconds", "size", "fade", "shuffle",
                             "color_start", "color_stop", "texture", "sound", "loop", "mute"});
    // S is a const reference, and operator[] on a const object must not be asked for a missing
    // key, so each read stands behind a contains.
    if (S.contains("title")) P.Title = Str(S["title"], "settings.title");
    if (S.contains("description")) P.Description = Str(S["description"], "settings.description");
    if (S.contains("website")) P.Website = Str(S["website"], "settings.website");
    if (S.contains("seconds")) {
      if (!S["seconds"].is_number_integer()) Fail("settings.seconds", "must be a whole number of seconds");
      const auto V = S["seconds"].get<std::int64_t>();
      // The range is checked while V is still 64 bits wide: 4294967301 cast straight to int would
      // come out as 5. Here it becomes 0, as do -3 and 1001.
      P.Seconds = V < 0 || V > 1000 ? 0 : int(V);  // the build names what is out of range
    }
    if (S.contains("size")) {
      const std::string V = Str(S["size"], "settings.size");
      const auto Mode = SizeModeFromName(V);
      if (!Mode) Fail("settings.size", V + " is none of centre, stretch, fit, fill");
      P.Stretch = std::uint8_t(*Mode);
    }
    if (S.contains("fade")) {
      if (!S["fade"].is_number()) Fail("settings.fade", "must be a number of seconds");
      const double V = S["fade"].get<double>();
      if (!(V >= 0 && V <= 5)) Fail("settings.fade", "must be within 0..5 seconds");
      // Rounded, not cut off, because many decimal fractions are not exact in binary and the
      // product may land just under the whole millisecond; 2.5 gives 2500.
      P.FadeMs = std::int32_t(std::llround(V * 1000));
    }
    if (S.contains("shuffle")) P.Shuffle = Bool(S["shuffle"], "settings.shuffle");
    if (S.contains("loop")) P.Loop = Bool(S["loop"], "settings.loop");
    if (S.contains("mute")) P.Mute = Bool(S["mute"], "settings.mute");
    for (const char* Key : {"color_start", "color_stop"}) {
      if (!S.contains(Key)) continue;
      const std::string V = Str(S[Key], std::string("settings.") + Key);
      const auto C = ParseColor(V);
      if (!C) Fail(std::string("settings.") + Key, V + " is neither #RRGGBB nor a 32-bit colour value");
      (std::string(Key) == "color_start" ? P.ColorStart : P.ColorStop) = *C;
    }
    if (S.contains("texture")) P.Texture = Resolve(Str(S["texture"], "settings.texture"), BaseDir, "settings.texture");
    if (S.contains("sound")) P.Sound = Resolve(Str(S["sound"], "settings.sound"), BaseDir, "settings.sound");
  }
  if (J.contains("pictures")) {
    const TJson& L = J["pictures"];
    if (!L.is_array()) Fail("pictures", "must be a list");
    for (std::size_t I = 0; I < L.size(); ++I) {
      const std::string Key = "pictures[" + std::to_string(I) + "]";
      TProjectPicture Picture;
      // A plain string leaves Name empty, and ProjectToJson writes such a picture as a plain
      // string again.
      if (L[I].is_string()) {
        Picture.Path = Resolve(L[I].get<std::string>(), BaseDir, Key);
      } else if (L[I].is_object()) {
        OnlyKeys(L[I], Key, {"path", "name"});
        if (!L[I].contains("path")) Fail(Key + ".path", "is missing");
        Picture.Path = Resolve(Str(L[I]["path"], Key + ".path"), BaseDir, Key + ".path");
        if (L[I].contains("name")) Picture.Name = Str(L[I]["name"], Key + ".name");
      } else {
        Fail(Key, "must be a path or an object with a path");
      }
      P.Pictures.push_back(std::move(Picture));
    }
  }
  return P;
}

std::string ProjectToJson(const TShowProject& P, const std::string& BaseDir) {
  TJson J = TJson::object();
  // Empty paths are left out because Resolve refuses them, so a file holding one could not be read
  // back. The same goes for stub, texture and sound.
  if (!P.Output.empty()) J["output"] = Relative(P.Output, BaseDir);
  if (!P.Stub.empty()) J["stub"] = Relative(P.Stub, BaseDir);
  TJson S = TJson::object();
  S["title"] = P.Title;
  S["description"] = P.Description;
  S["website"] = P.Website;
  S["seconds"] = P.Seconds;
  S["size"] = SizeName(P.Stretch);
  // Whole seconds are written as integers, others as fractions: 2000 gives 2 and 1500 gives 1.5,
  // which reading turns back into the same milliseconds.
  S["fade"] = P.FadeMs % 1000 == 0 ? TJson(P.FadeMs / 1000) : TJson(P.FadeMs / 1000.0);
  S["shuffle"] = P.Shuffle;
  S["color_start"] = ColorText(P.ColorStart);
  S["color_stop"] = ColorText(P.ColorStop);
  if (!P.Texture.empty()) S["texture"] = Relative(P.Texture, BaseDir);
  if (!P.Sound.empty()) S["sound"] = Relative(P.Sound, BaseDir);
  S["loop"] = P.Loop;
  S["mute"] = P.Mute;
  J["settings"] = S;
  TJson L = TJson::array();
  for (const TProjectPicture& Picture : P.Pictures) {
    if (Picture.Name.empty()) {
      L.push_back(Relative(Picture.Path, BaseDir));
    } else {
      TJson O = TJson::object();
      O["path"] = Relative(Picture.Path, BaseDir);
      O["name"] = Picture.Name;
      L.push_back(O);
    }
  }
  J["pictures"] = L;
  // Names that are not valid UTF-8 (possible on Linux) are written with U+FFFD, not refused.
  return J.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

TShowProject ReadProjectFile(const std::string& FileName) {
  std::ifstream In(PathFromUtf8(FileName), std::ios::binary);
  if (!In) throw Exception("project " + QuotedName(FileName) + ": cannot open it");
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // A bare file name has an empty parent, and an empty base would switch off the joining in
  // Resolve; "." stands for the current folder instead.
  const std::string Base = Utf8FromPath(PathFromUtf8(FileName).parent_path());
  try {
    return ProjectFromJson(Text, Base.empty() ? "." : Base);
  } catch (const Exception& E) {
    throw Exception("project " + QuotedName(FileName) + ": " + E.what());
  }
}

void WriteProjectFile(const TShowProject& Project, const std::string& FileName) {
  const std::string Base = Utf8FromPath(PathFromUtf8(FileName).parent_path());
  // The text is finished before the output is opened, so an error while making it leaves an
  // existing file alone. Base falls back to "." because Relative changes nothing when it is empty.
  const std::string Text = ProjectToJson(Project, Base.empty() ? "." : Base);
  TOutputFile Out(PathFromUtf8(FileName));
  Out.Write(Text.data(), Text.size());
  Out.Commit(fs::perms(0644));
}
