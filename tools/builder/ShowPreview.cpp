#include "ShowPreview.h"

#include <algorithm>
#include <utility>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>

#include "Paths.h"
#include "graphics/CaptionImage.h"
#include "graphics/Captions.h"
#include "graphics/Exif.h"
#include "graphics/SizeMode.h"
#include "package/SystemFiles.h"
#include "slideshow/pictureorder.h"
#include "slideshow/pictureworker.h"
#include "slideshow/settings.h"
#include "slideshow/textureload.h"

// The project's pictures as the worker reads them: each file whole, as its package piece would
// be. A file's place in the list names a metafile played from it: the shelf lives only as long
// as its list. For captions by date, the date is read with the picture, on the worker's thread.
class TProjectShelf final : public TPictureShelf {
 public:
  TProjectShelf(std::vector<std::string> Paths, bool ReadDates) : FPaths(std::move(Paths)), FReadDates(ReadDates) {}
  int Count() const override { return int(FPaths.size()); }
  bool ReadsDates() const { return FReadDates; }
  TPiece Piece(int Index) const override {
    const std::string& Path = FPaths.at(std::size_t(Index));
    const TReadFile File(Path);
    std::string Ext = TPicture::ExtensionOf(Path);
    for (char& C : Ext) C = char(std::tolower(static_cast<unsigned char>(C)));
    if (FReadDates && (Ext == "jpg" || Ext == "jpeg" || Ext == "jpe" || Ext == "jfif")) {
      // The Exif block lies in the first segment, within 64 KiB of the start.
      std::vector<std::uint8_t> Head(std::size_t(std::min<std::int64_t>(File.Size(), 70000)));
      std::optional<TExifDate> Date;
      try {
        File.ReadAt(0, Head.data(), Head.size());
        Date = ExifDateTaken(Head);
      } catch (const std::exception&) {
        // No date where it cannot be read: no caption, as for a photo without one.
      }
      std::lock_guard<std::mutex> Guard(FLock);
      FDates[Index] = Date;
    }
    return TPiece{TPictureBytes(Path, 0, File.Size()), Ext, Index, File.Size()};
  }
  // Known once the picture was read for the show.
  std::optional<TExifDate> DateTaken(int Index) const {
    std::lock_guard<std::mutex> Guard(FLock);
    const auto Found = FDates.find(Index);
    return Found == FDates.end() ? std::nullopt : Found->second;
  }

 private:
  std::vector<std::string> FPaths;
  bool FReadDates;
  mutable std::mutex FLock;
  mutable std::map<int, std::optional<TExifDate>> FDates;
};

struct TShowPreview::TWork {
  struct TAsked {
    std::uint64_t Generation = 0;
    bool Cut = false;  // starts the show again: shown at once, without a fade
  };
  std::shared_ptr<TProjectShelf> Shelf;
  std::unique_ptr<TPictureWorker> Worker;
  std::deque<TAsked> Asked;  // in the worker's order
  std::uint64_t Generation = 0;
  // A result AwaitNextPicture took, for the next tick.
  std::optional<TViewResult> Pending;
  bool PendingCut = false;
  std::unique_ptr<TTextureLoad> Texture;
  // The area the texture was decoded for, and whether the picture had more than that to show.
  int TextureW = 0, TextureH = 0;
  bool TextureCut = false;
};

// The picture control, told when its frame gives it another size.
class TShowPreview::TPicturePane : public TImage {
 public:
  TPicturePane(TComponent* Owner, TShowPreview* Preview) : TImage(Owner), FPreview(Preview) {}
  TShowPreview* FPreview;

 protected:
  void BoundsChanged() override {
    TImage::BoundsChanged();
    if (FPreview) FPreview->Resized();
  }
};

namespace {

TCaptionSource CaptionsOf(const TShowProject& P) {
  const bool AnyText =
      std::any_of(P.Pictures.begin(), P.Pictures.end(), [](const TProjectPicture& Picture) { return !Picture.Caption.empty(); });
  return P.Captions.value_or(AnyText ? TCaptionSource::Text : TCaptionSource::None);
}

// The small preview scales every picture; fit and fill are shown as chosen.
TSizeMode PreviewMode(const TShowProject& P) {
  const TSizeMode Mode = SizeModeFromStored(P.Stretch);
  return Mode == smFit || Mode == smFill ? Mode : smStretch;
}

bool SamePaths(const TShowProject& A, const TShowProject& B) {
  return std::equal(A.Pictures.begin(), A.Pictures.end(), B.Pictures.begin(), B.Pictures.end(),
                    [](const TProjectPicture& X, const TProjectPicture& Y) { return X.Path == Y.Path; });
}

// Whether the pictures would show otherwise: anything but the background and what the preview
// does not show (texts of the package, the sound, the build's own choices).
bool SameShow(const TShowProject& A, const TShowProject& B) {
  const auto Shown = [](const TShowProject& P) {
    return std::make_tuple(P.Seconds, PreviewMode(P), FadeDuration(P.FadeMs), P.Shuffle, P.Motion, P.Transition,
                           P.TransitionSide, CaptionsOf(P), P.CaptionPlace);
  };
  return Shown(A) == Shown(B) && SamePaths(A, B) &&
         std::equal(A.Pictures.begin(), A.Pictures.end(), B.Pictures.begin(), B.Pictures.end(),
                    [](const TProjectPicture& X, const TProjectPicture& Y) {
                      return X.Caption == Y.Caption && X.Name == Y.Name;
                    });
}

}  // namespace

TShowPreview::TShowPreview(TComponent* Owner, TWinControl* Frame) : F(std::make_unique<TWork>()) {
  Timer = new TTimer(Owner);
  Timer->SetEnabled(false);
  Timer->OnTimer = [this](TObject*) { Tick(); };
  AnimationTimer = new TTimer(Owner);
  AnimationTimer->SetEnabled(false);
  AnimationTimer->OnTimer = [this](TObject*) {
    Picture->Animate(ElapsedMs());
    ScheduleAnimation();
  };
  TextureTimer = new TTimer(Owner);
  TextureTimer->SetEnabled(false);
  TextureTimer->SetInterval(50);
  TextureTimer->OnTimer = [this](TObject*) { TakeTexture(); };

  Background = new TGradientBackground(Owner);
  Background->SetName("PreviewBackground");
  Background->SetParent(Frame);
  Background->SetAlign(alClient);
  Picture = new TPicturePane(Owner, this);
  Picture->SetName("PreviewPicture");
  Picture->SetParent(Frame);
  Picture->SetAlign(alClient);
  Picture->Underneath = Background;
}

TShowPreview::~TShowPreview() {
  static_cast<TPicturePane*>(Picture)->FPreview = nullptr;
  for (TTimer* T : {Timer, AnimationTimer, TextureTimer}) {
    T->SetEnabled(false);
    T->OnTimer = nullptr;
  }
  F->Worker.reset();
}

void TShowPreview::Show(const TShowProject& Project, std::optional<std::size_t> Selected) {
  Background->SetGradientColorStart(Project.ColorStart);
  Background->SetGradientColorStop(Project.ColorStop);
  const bool First = !FHaveProject;
  if (First || Project.Texture != FProject.Texture) LoadTexture(Project.Texture);
  const bool SelectionMoved = Selected != FSelected;
  FSelected = Selected;
  const bool Changed = First || !SameShow(Project, FProject);
  const bool NewPictures = First || !SamePaths(Project, FProject) || Project.Shuffle != FProject.Shuffle ||
                           (CaptionsOf(Project) == TCaptionSource::Date) != (F->Shelf && F->Shelf->ReadsDates());
  if (!Changed && !SelectionMoved) {
    FProject = Project;
    return;
  }
  const TShowProject Before = std::exchange(FProject, Project);
  FHaveProject = true;
  Picture->SetSizeMode(PreviewMode(Project));
  Picture->SetFadeMs(FadeDuration(Project.FadeMs));
  Picture->SetShow(Project.Transition, Project.TransitionSide, Project.Motion,
                   int(std::min<std::uint32_t>(PictureInterval(Project.Seconds), 1u << 30)) + FadeDuration(Project.FadeMs),
                   Project.CaptionPlace);
  const int Count = int(Project.Pictures.size());
  if (NewPictures) {
    F->Worker.reset();
    F->Asked.clear();
    F->Shelf.reset();
    if (Count > 0) {
      std::vector<std::string> Paths;
      Paths.reserve(Project.Pictures.size());
      for (const TProjectPicture& P : Project.Pictures) Paths.push_back(P.Path);
      F->Shelf = std::make_shared<TProjectShelf>(std::move(Paths), CaptionsOf(Project) == TCaptionSource::Date);
      // In the list's order from wherever the show starts again; shuffled, a new order from there.
      F->Worker = std::make_unique<TPictureWorker>(
          F->Shelf, Project.Shuffle ? TPictureRotation(Count, TPictureOrder(Count, true, StartSeed())) : TPictureRotation(Count));
    }
  }
  const bool NewTexts = !std::equal(Project.Pictures.begin(), Project.Pictures.end(), Before.Pictures.begin(),
                                    Before.Pictures.end(), [](const TProjectPicture& X, const TProjectPicture& Y) {
                                      return X.Caption == Y.Caption && X.Name == Y.Name;
                                    });
  int From = FShownIndex >= 0 && !NewPictures ? FShownIndex : 0;
  // The picture chosen, or whose caption was typed, comes first.
  if ((SelectionMoved || NewPictures || NewTexts) && Selected) From = int(*Selected);
  Restart(Count > 0 ? std::clamp(From, 0, Count - 1) : 0);
}

void TShowPreview::Restart(int From) {
  ++F->Generation;
  F->Pending.reset();
  FNext = From;
  if (!F->Worker) {
    // Nothing to show: the background alone.
    Timer->SetEnabled(false);
    Picture->View().Present(TPreparedView{});
    Picture->StopFade();  // and repainted
    FLastImage = TBitmap();
    FShownIndex = -1;
    return;
  }
  Ask(From, true);
  FLate = true;
  Timer->SetInterval(15);
  Timer->SetEnabled(true);
}

void TShowPreview::Ask(int Index, bool Cut) {
  if (!F->Worker) return;
  const TRect View = Picture->ViewRect(0);
  F->Worker->Request(TViewRequest{Index, View.Width(), View.Height(), PreviewMode(FProject), Picture->View().Display(), true});
  F->Asked.push_back(TWork::TAsked{F->Generation, Cut});
}

void TShowPreview::Tick() {
  std::optional<TViewResult> Ready = std::move(F->Pending);
  bool Cut = F->PendingCut;
  F->Pending.reset();
  while (F->Worker && !F->Asked.empty()) {
    std::optional<TViewResult> Result = F->Worker->Take();
    if (!Result) break;
    const TWork::TAsked Asked = F->Asked.front();
    F->Asked.pop_front();
    // What was asked for before the show started again is let go unseen.
    if (Asked.Generation != F->Generation) continue;
    Ready = std::move(Result);
    Cut = Asked.Cut;
  }
  if (!Ready) {
    if (!F->Worker) {
      Timer->SetEnabled(false);
      return;
    }
    if (F->Asked.empty()) Ask(FNext, false);
    if (!FLate) {
      // The picture is late: looked for soon, then the interval resumes.
      FLate = true;
      Timer->SetInterval(15);
    }
    return;
  }
  FNext = Ready->Next;
  Present(*Ready, Cut);
  FLate = false;
  Timer->SetInterval(PictureInterval(FProject.Seconds));
  Ask(FNext, false);
}

void TShowPreview::Present(TViewResult& Result, bool Cut) {
  if (!Result.Shown && !Cut) return;
  const int Fade = Picture->FadeMs();
  if (Cut) {
    // The show starts again at once: no fade from what showed before.
    Picture->StopFade();
    Picture->SetFadeMs(0);
  }
  if (!Result.Shown) {
    // None of the pictures can be shown: the background alone.
    Picture->View().Present(TPreparedView{});
    Picture->StopFade();
    FLastImage = TBitmap();
    FShownIndex = -1;
  } else {
    Picture->SetPictureNumber(0, Result.Index, CaptionFor(Result.Index));
    FLastImage = Result.Prepared.View.Image;
    if (Result.Animation)
      Picture->PresentAnimation(0, std::move(Result.Animation), std::move(Result.Prepared), ElapsedMs());
    else
      Picture->Present(0, std::move(Result.Prepared));
    FShownIndex = Result.Index;
  }
  if (Cut) Picture->SetFadeMs(Fade);
  ScheduleAnimation();
  if (OnPresented) OnPresented(FShownIndex);
}

void TShowPreview::Resized() {
  if (!FHaveProject) return;
  const TRect View = Picture->ViewRect(0);
  if (View.Width() <= 0 || View.Height() <= 0) return;
  // A texture cut to a smaller preview is decoded again for this one.
  if ((F->TextureCut || F->Texture) && (View.Width() > F->TextureW || View.Height() > F->TextureH))
    LoadTexture(FProject.Texture);
  // Until the picture comes again at this size, what showed is scaled to it: nothing of the
  // picture itself is decoded here.
  Picture->View().Present(FLastImage.Empty() ? TPreparedView{}
                                             : TPreparedView{TDisplayBitmap::OfPixels(FLastImage), TViewImage{}, nullptr});
  Picture->StopFade();  // and repainted
  if (F->Worker) Restart(FShownIndex >= 0 ? FShownIndex : FNext);
}

void TShowPreview::AwaitNextPicture() {
  if (!F->Worker || F->Asked.empty()) return;
  // Results before the last one asked for are taken by the next tick.
  while (F->Asked.size() > 1) {
    F->Worker->Wait();
    F->Asked.pop_front();
  }
  TViewResult Last = F->Worker->Wait();
  const TWork::TAsked Asked = F->Asked.front();
  F->Asked.pop_front();
  if (Asked.Generation != F->Generation) return;
  F->Pending = std::move(Last);
  F->PendingCut = Asked.Cut;
}

std::string TShowPreview::CaptionFor(int Index) const {
  const TCaptionSource Source = CaptionsOf(FProject);
  if (Source == TCaptionSource::None || Index < 0 || Index >= int(FProject.Pictures.size())) return {};
  const TProjectPicture& P = FProject.Pictures[std::size_t(Index)];
  const std::optional<TExifDate> Date = Source == TCaptionSource::Date && F->Shelf ? F->Shelf->DateTaken(Index) : std::nullopt;
  // The name the list shows: the one given, else the file's.
  const std::string Name = P.Name.empty() ? Utf8FromPath(PathFromUtf8(P.Path).filename()) : P.Name;
  return CaptionText(Source, P.Caption, Name, Date, FormatDateTaken);
}

void TShowPreview::LoadTexture(const std::string& File) {
  F->Texture.reset();
  F->TextureCut = false;
  TextureTimer->SetEnabled(false);
  Background->SetShowTexture(false);
  std::error_code Error;
  const auto Size = File.empty() ? 0 : std::filesystem::file_size(PathFromUtf8(File), Error);
  // A texture that cannot be read leaves the gradient; the list and the build name it.
  if (File.empty() || Error) return;
  // Tiled from the top-left as far as the preview shows it, whatever its own size.
  const TRect View = Picture->ViewRect(0);
  F->TextureW = std::max(1, View.Width()), F->TextureH = std::max(1, View.Height());
  F->Texture = std::make_unique<TTextureLoad>(File, 0, std::int64_t(Size), TPicture::ExtensionOf(File), F->TextureW,
                                              F->TextureH);
  TextureTimer->SetEnabled(true);
}

void TShowPreview::TakeTexture() {
  if (!F->Texture) {
    TextureTimer->SetEnabled(false);
    return;
  }
  const TTextureLoad::TState State = F->Texture->Wait(std::chrono::milliseconds(0));
  if (State == TTextureLoad::TState::Decoding) return;
  TextureTimer->SetEnabled(false);
  if (State == TTextureLoad::TState::Ready) {
    F->TextureCut = F->Texture->Cut();
    Background->SetTexture(F->Texture->TakeTile());
    Background->SetShowTexture(true);
  }
  F->Texture.reset();
}

void TShowPreview::ScheduleAnimation() {
  AnimationTimer->SetEnabled(false);
  const std::int64_t Due = Picture->NextFrameDueMs();
  if (Due < 0) return;
  // A view that fades holds its animation's first frame until the fade ends: no busy wait.
  const std::int64_t Wait = std::clamp<std::int64_t>(Due - ElapsedMs(), Picture->Fading() ? 15 : 1, 0x7FFFFFFF);
  AnimationTimer->SetInterval(std::uint32_t(Wait));
  AnimationTimer->SetEnabled(true);
}

std::int64_t TShowPreview::ElapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FAnimationStart).count();
}
