/*
 * Edits a project's picture list in memory and rebuilds a project from a finished screen saver.
 * Selections pass through Normalized first, so the code after it can rely on ascending, distinct
 * indices inside the list. Inserting and moving hand back the indices the pictures now hold; older
 * ones are stale after such a change, so the caller must go on with those returned. Only the
 * read-back puts files on disk.
 */
#include "ProjectEditing.h"

#include <algorithm>
#include <set>

#include "PackageInfo.h"
#include "Paths.h"
#include "package/common.h"
#include "rtl/SysUtils.h"

namespace {

// The distinct selected indices inside the list, in ascending order.
std::vector<std::size_t> Normalized(const std::vector<std::size_t>& Selected, std::size_t Count) {
  std::set<std::size_t> Set;
  for (std::size_t I : Selected)
    if (I < Count) Set.insert(I);
  return {Set.begin(), Set.end()};
}

}  // namespace

std::string PictureShownName(const TProjectPicture& Picture) {
  if (!Picture.Name.empty()) return Picture.Name;
  return Utf8FromPath(PathFromUtf8(Picture.Path).filename());
}

std::vector<std::size_t> InsertPictures(TShowProject& Project, std::size_t At, const std::vector<std::string>& Paths) {
  At = std::min(At, Project.Pictures.size());
  // Each path becomes a picture with an empty Name, so the list shows the file's own name.
  std::vector<TProjectPicture> New(Paths.begin(), Paths.end());
  Project.Pictures.insert(Project.Pictures.begin() + std::ptrdiff_t(At), New.begin(), New.end());
  std::vector<std::size_t> Taken;
  for (std::size_t I = 0; I < Paths.size(); ++I) Taken.push_back(At + I);
  return Taken;
}

void RemovePictures(TShowProject& Project, const std::vector<std::size_t>& Selected) {
  const std::vector<std::size_t> Gone = Normalized(Selected, Project.Pictures.size());
  // Erasing from the highest index down keeps the lower ones valid: with 1 and 3 to go, erasing 1
  // first would put old 4 at index 3 and remove the wrong picture.
  for (auto It = Gone.rbegin(); It != Gone.rend(); ++It) Project.Pictures.erase(Project.Pictures.begin() + std::ptrdiff_t(*It));
}

std::vector<std::size_t> MovePicturesBefore(TShowProject& Project, const std::vector<std::size_t>& Selected,
                                            std::size_t Before) {
  auto& List = Project.Pictures;
  const std::vector<std::size_t> Moved = Normalized(Selected, List.size());
  std::vector<TProjectPicture> Taken, Rest;
  std::size_t InsertAt = 0;
  for (std::size_t I = 0, S = 0; I < List.size(); ++I) {
    // Before counts in the old list, InsertAt among the pictures that stay. For A B C D E with B
    // and D selected and Before 4, Rest holds A and C by then, so InsertAt is 2 and the result A C
    // B D E.
    if (I == Before) InsertAt = Rest.size();
    if (S < Moved.size() && Moved[S] == I) {
      Taken.push_back(std::move(List[I]));
      ++S;
    } else {
      Rest.push_back(std::move(List[I]));
    }
  }
  if (Before >= List.size()) InsertAt = Rest.size();
  Rest.insert(Rest.begin() + std::ptrdiff_t(InsertAt), std::make_move_iterator(Taken.begin()),
              std::make_move_iterator(Taken.end()));
  List = std::move(Rest);
  std::vector<std::size_t> Now;
  for (std::size_t I = 0; I < Taken.size(); ++I) Now.push_back(InsertAt + I);
  return Now;
}

std::vector<std::size_t> ShiftPictures(TShowProject& Project, const std::vector<std::size_t>& Selected, int Delta) {
  auto& List = Project.Pictures;
  std::vector<std::size_t> Now = Normalized(Selected, List.size());
  const int Steps = Delta < 0 ? -Delta : Delta;
  std::vector<bool> IsSelected(List.size(), false);
  for (std::size_t I : Now) IsSelected[I] = true;
  for (int Step = 0; Step < Steps; ++Step) {
    // One place at a time, the pictures nearest the direction first, so that a block moves whole.
    const auto MoveOne = [&](std::size_t& I) {
      const std::size_t To = Delta < 0 ? I - 1 : I + 1;
      // The bounds come before IsSelected[To], since To wraps round when index 0 moves up. With 0
      // and 2 selected and Delta -2, 0 stays, 2 goes to 1 and stops there behind 0.
      if ((Delta < 0 && I == 0) || (Delta > 0 && I + 1 >= List.size()) || IsSelected[To]) return;
      std::swap(List[I], List[To]);
      IsSelected[I] = false;
      IsSelected[To] = true;
      I = To;
    };
    if (Delta < 0)
      for (std::size_t& I : Now) MoveOne(I);
    else
      for (auto It = Now.rbegin(); It != Now.rend(); ++It) MoveOne(*It);
  }
  return Now;
}

void SortPictures(TShowProject& Project, TPictureOrder Order) {
  if (Order == TPictureOrder::None) return;
  struct TKeyed {
    std::string Date, Name;
    TProjectPicture Picture;
  };
  std::vector<TKeyed> Keyed;
  // Date and name are worked out once per picture, not in each comparison. The braces evaluate
  // from left to right, so both are read before P is moved away.
  for (auto& P : Project.Pictures)
    Keyed.push_back({Order == TPictureOrder::Date ? PictureDate(P.Path) : std::string(), PictureShownName(P), std::move(P)});
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const TKeyed& A, const TKeyed& B) {
    if (A.Date != B.Date) return A.Date < B.Date;
    return NaturalLess(A.Name, B.Name);
  });
  for (std::size_t I = 0; I < Keyed.size(); ++I) Project.Pictures[I] = std::move(Keyed[I].Picture);
}

TShowProject ProjectFromScreenSaver(const std::string& FileName, const std::string& Folder) {
  const TPackageInfo Info = InspectPackage(FileName);
  if (!Info.Valid) throw Exception(FileName + " carries no screen saver package");
  const std::vector<std::string> Written = ExtractPackage(FileName, Folder);
  TShowProject Project;
  Project.Output = FileName;
  const TPackageHeader& H = Info.Header;
  const TPackageExtension& E = Info.Extension;
  // Next walks the written files, taken as pictures, then texture, then sound: after three
  // pictures the texture is Written[3] and the sound Written[4], or Written[3] when there is no
  // texture. A list too short makes at() throw.
  std::size_t Next = 0;
  for (std::size_t I = 0; I < Info.Images.size(); ++I, ++Next) {
    TProjectPicture Picture(Written.at(Next));
    if (I < E.PictureNames.size()) Picture.Name = E.PictureNames[I];
    Project.Pictures.push_back(std::move(Picture));
  }
  if (Info.Texture) Project.Texture = Written.at(Next++);
  if (Info.Sound) Project.Sound = Written.at(Next++);
  Project.Title = PackageTitle(H, E);
  Project.Description = PackageDescription(H, E);
  Project.Website = PackageWebsite(H, E);
  Project.Seconds = H.Seconds;
  Project.Stretch = H.Stretch;
  Project.Loop = H.Loop != 0;
  Project.Mute = H.Mute != 0;
  // Without an extension record, 0 and false must replace the project's defaults, or FadeMs would
  // stay at 1000.
  Project.FadeMs = Info.ExtensionRecord ? E.FadeMs : 0;
  Project.Shuffle = Info.ExtensionRecord && E.Shuffle != 0;
  Project.ColorStart = H.ColorStart;
  Project.ColorStop = H.ColorStop;
  return Project;
}
