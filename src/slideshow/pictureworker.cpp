#include "slideshow/pictureworker.h"

#include <algorithm>
#include <chrono>

#include "graphics/Metafile.h"
#include "package/PackageReader.h"

namespace {

// The picture of the piece as kept from an earlier showing at the shown size, or loaded now
// (and kept when its source says it is worth keeping).
TPictureFile KeptOrLoaded(TPlayedMetafiles* Kept, std::int64_t Offset, std::int64_t Size, TPictureBytes Bytes,
                          const std::string& Ext) {
  TPlayedKey Key{Offset, Size, 0, 0};
  GetMetafileShownSize(Key.ShownW, Key.ShownH);
  if (Kept)
    if (std::shared_ptr<const TGraphic> Graphic = Kept->Find(Key)) return PictureFileOf(std::move(Graphic));
  TPictureFile Picture = LoadPictureFile(std::move(Bytes), Ext);
  if (Kept && Picture.Source->WorthKeeping()) Kept->Keep(Key, Picture.Source->Graphic());
  return Picture;
}

// Two bitmaps of the size metafiles are shown at (none without one).
std::int64_t PlayedBound() {
  int W = 0, H = 0;
  GetMetafileShownSize(W, H);
  return 2 * std::int64_t(W) * H;
}

}  // namespace

std::vector<int> ShareRequests(std::vector<TViewRequest>& Requests) {
  std::vector<int> SlotOfView;
  std::vector<TViewRequest> Distinct;
  for (TViewRequest& Request : Requests) {
    auto Same = std::find_if(Distinct.begin(), Distinct.end(), [&](const TViewRequest& R) {
      return R.Index == Request.Index && R.ViewW == Request.ViewW && R.ViewH == Request.ViewH &&
             R.Mode == Request.Mode && R.Before == Request.Before && R.Moving == Request.Moving;
    });
    SlotOfView.push_back(int(Same - Distinct.begin()));
    if (Same == Distinct.end()) {
      Distinct.push_back(std::move(Request));
      Distinct.back().Views = 1;
    } else {
      ++Same->Views;
    }
  }
  Requests = std::move(Distinct);
  return SlotOfView;
}

TPictureShelf::TPiece TPackageShelf::Piece(int Index) const {
  const TPieceRange Range = PictureRange(FTable.at(std::size_t(Index)));
  if (!RangeInPackage(Range, TReadFile(FPackageFile).Size())) throw EReadError();
  return TPiece{TPictureBytes(FPackageFile, Range.Offset, Range.Size),
                TPicture::ExtensionOf(FieldText(FTable[std::size_t(Index)].Ext)), Range.Offset, Range.Size};
}

TViewResult PrepareNextView(const std::string& PackageFile, const std::vector<TImageEntry>& Table,
                            TPictureRotation& Rotation, const TViewRequest& Request,
                            const std::atomic<bool>* Cancel, TPlayedMetafiles* Played) {
  return PrepareNextView(TPackageShelf(PackageFile, Table), Rotation, Request, Cancel, Played);
}

TViewResult PrepareNextView(const TPictureShelf& Shelf, TPictureRotation& Rotation, const TViewRequest& Request,
                            const std::atomic<bool>* Cancel, TPlayedMetafiles* Played) {
  TViewResult R;
  const int Count = Shelf.Count();
  R.Prepared.Display = Request.Before;
  if (Count == 0 || Rotation.Count() != Count) return R;
  // The first picture from Request.Index on that has not failed.
  const int From = ((Request.Index % Count) + Count) % Count;
  std::optional<int> Next = Rotation.FirstGood(From);
  R.Next = Next.value_or(From);
  const TRotationBudget Budget;
  const auto Start = std::chrono::steady_clock::now();
  for (int Tries = 0; Next && Tries < Budget.MaxTries; ++Tries) {
    const int Index = *Next;
    TDisplayBitmap::TPtr Failed;
    try {
      TPictureShelf::TPiece Piece = Shelf.Piece(Index);
      const TPictureFile Picture = KeptOrLoaded(Played, Piece.Offset, Piece.Size, std::move(Piece.Bytes), Piece.Ext);
      if (std::unique_ptr<TAnimation> Animation = Picture.Source->Animation()) {
        // Its first frame composed here over the display bitmap before, into the canvas that
        // then is the display bitmap (at the size the view shows it, when that is smaller); the
        // frames after it on the GUI thread, as they fall due.
        const int W = Animation->Width(), H = Animation->Height();
        const TCanvasPlace Place = TPictureView::AnimationPlace(W, H, Request.ViewW, Request.ViewH, Request.Mode);
        const auto Origin = TPictureView::AnimationOrigin(R.Prepared.Display, W, H, Place);
        auto Canvas = std::make_shared<TBitmap>(Origin->Region(Bounds(0, 0, Place.Window.Width(), Place.Window.Height())));
        Animation->SetPlace(Place);
        Animation->Start(*Canvas, Origin);
        R.Prepared.Under = R.Prepared.Display;
        R.Prepared.Display = TDisplayBitmap::OfCanvas(std::move(Canvas), W, H, Place);
        R.Prepared.View = MakeViewImage(*R.Prepared.Display, Request.ViewW, Request.ViewH,
                                        Request.Mode, Cancel);
        for (int View = 1; View < Request.Views; ++View) R.MoreAnimations.push_back(Animation->Clone());
        R.Animation = std::move(Animation);
      } else {
        R.Prepared = PrepareView(R.Prepared.Display, Picture, Request.ViewW, Request.ViewH,
                                 Request.Mode, &Failed, Cancel, Request.Moving);
      }
      if (Request.Leads) Rotation.Shown(Index);
      R.Shown = true;
      R.Index = Index;
      R.Next = Request.Leads ? Rotation.Next().value_or(Index) : Index;
      return R;
    } catch (const EPictureCancelled&) {
      throw;
    } catch (const std::exception&) {
      // Drawn as far as it got: a picture that failed at the draw leaves the bitmap resized.
      if (Failed) R.Prepared.Display = Failed;
      Rotation.Failed(Index);
    }
    Next = Request.Leads ? Rotation.Next() : Rotation.FirstGood((Index + 1) % Count);
    R.Next = Next.value_or(Index);
    if (std::chrono::steady_clock::now() - Start >= Budget.MaxTime) break;
  }
  R.Prepared.View = TViewImage();
  return R;
}

TPictureWorker::TPictureWorker(std::string PackageFile, std::vector<TImageEntry> Table,
                               TPictureRotation Rotation)
    : TPictureWorker(std::make_shared<TPackageShelf>(std::move(PackageFile), std::move(Table)), std::move(Rotation)) {}

TPictureWorker::TPictureWorker(std::shared_ptr<const TPictureShelf> Shelf, TPictureRotation Rotation)
    : FShelf(std::move(Shelf)),
      FRotation(Rotation.Count() == FShelf->Count() ? std::move(Rotation) : TPictureRotation(FShelf->Count())),
      FPlayed(PlayedBound()),
      FThread([this] { Run(); }) {}

TPictureWorker::~TPictureWorker() { Stop(); }

void TPictureWorker::Request(TViewRequest Request) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FQueue.push_back(std::move(Request));
  }
  FChanged.notify_all();
}

std::optional<TViewResult> TPictureWorker::Take() {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FDone.empty()) return std::nullopt;
  TViewResult R = std::move(FDone.front());
  FDone.pop_front();
  return R;
}

TViewResult TPictureWorker::Wait() {
  std::unique_lock<std::mutex> Guard(FLock);
  FChanged.wait(Guard, [this] { return !FDone.empty() || FExited; });
  if (FDone.empty()) return TViewResult();
  TViewResult R = std::move(FDone.front());
  FDone.pop_front();
  return R;
}

bool TPictureWorker::Busy() {
  std::lock_guard<std::mutex> Guard(FLock);
  return !FQueue.empty();
}

void TPictureWorker::Stop() {
  {
    // Under the lock: a worker between its test of the flag and its wait would otherwise miss
    // the wake-up and the join would wait for ever.
    std::lock_guard<std::mutex> Guard(FLock);
    FStop.store(true);
  }
  FChanged.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TPictureWorker::Run() {
  struct TExit {
    TPictureWorker* W;
    ~TExit() {
      {
        std::lock_guard<std::mutex> Guard(W->FLock);
        W->FExited = true;
      }
      W->FChanged.notify_all();
    }
  } Exit{this};
  for (;;) {
    TViewRequest Next;
    {
      std::unique_lock<std::mutex> Guard(FLock);
      FChanged.wait(Guard, [this] { return FStop.load() || !FQueue.empty(); });
      if (FStop.load()) return;
      Next = FQueue.front();
    }
    TViewResult R;
    try {
      R = PrepareNextView(*FShelf, FRotation, Next, &FStop, &FPlayed);
    } catch (const EPictureCancelled&) {
      return;
    } catch (const std::exception&) {
      // Nothing beyond a picture's own failures reaches here; should it, nothing is shown.
      R = TViewResult();
      R.Next = Next.Index;
      R.Prepared.Display = Next.Before;
    }
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FQueue.pop_front();
      FDone.push_back(std::move(R));
    }
    FChanged.notify_all();
  }
}
