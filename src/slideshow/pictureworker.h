// The picture one ahead: a worker thread reads the next picture out of the package itself,
// decodes only what the view will show of it and scales it to the view, while the current one
// shows; the timer tick then only presents it. Each request names the first picture to try, the
// view's size and placement and the display bitmap the picture is drawn over, so that several
// views can be prepared per tick. Nothing here touches a window: the results are taken on the
// GUI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/Compositor.h"
#include "package/common.h"
#include "slideshow/playedmetafiles.h"
#include "slideshow/rotation.h"

struct TViewRequest {
  int Index = 0;  // the first picture to try
  int ViewW = 0, ViewH = 0;
  TSizeMode Mode = smCentre;
  TDisplayBitmap::TPtr Before;  // the display bitmap the picture is drawn over
  // The primary view's: the picture it shows moves the show's order on. The others follow it.
  bool Leads = true;
  // How many views show the result (ShareRequests counts them): a picture that moves is
  // started once for each.
  int Views = 1;
  // The show moves its pictures (ShowMovesPictures): one that is not opaque lies over the
  // background in every size mode.
  bool Moving = false;
};

struct TViewResult {
  // Whether a picture loaded; a picture that fails is passed over for the next, and with none
  // that loads the display bitmap stays as it was.
  bool Shown = false;
  int Index = 0;  // the picture shown
  int Next = 0;   // the picture to try after it
  // A picture that moves: Prepared's display bitmap is the canvas it started over, showing its
  // first frame (TPictureView::PresentAnimation takes both). Each view after the first that
  // shows the result takes one of MoreAnimations, in the same state over the same display
  // bitmap, so that no view decodes anything of its own.
  TPreparedView Prepared;
  std::unique_ptr<TAnimation> Animation;
  std::vector<std::unique_ptr<TAnimation>> MoreAnimations;
};

// Where the show's pictures are read from: the pieces of a package, or picture files of their
// own (a show seen before any package is built). Read on the worker thread only.
class TPictureShelf {
 public:
  virtual ~TPictureShelf() = default;
  virtual int Count() const = 0;
  struct TPiece {
    TPictureBytes Bytes;
    std::string Ext;  // as TPicture takes it: no dot
    // Where the piece lies, which names a metafile played from it.
    std::int64_t Offset = 0, Size = 0;
  };
  // Picture Index (0 .. Count() - 1); the read's own exceptions.
  virtual TPiece Piece(int Index) const = 0;
};

// The pictures of a package: its image table's pieces of the package file.
class TPackageShelf final : public TPictureShelf {
 public:
  TPackageShelf(std::string PackageFile, std::vector<TImageEntry> Table)
      : FPackageFile(std::move(PackageFile)), FTable(std::move(Table)) {}
  int Count() const override { return int(FTable.size()); }
  TPiece Piece(int Index) const override;

 private:
  std::string FPackageFile;
  std::vector<TImageEntry> FTable;
};

// The requests of one change, one per view (monitor): views of one size that would show the
// same picture over the same display bitmap share one, so each picture is decoded once per
// monitor size. Requests keeps the distinct ones in their first view's order, each with the
// number of views it serves; the result gives each view the index of its request there.
std::vector<int> ShareRequests(std::vector<TViewRequest>& Requests);

// Pictures tried from Request.Index on as Rotation chooses them (passing over those that failed
// before, within its budget), each read from the package's piece (never through a temporary
// file) and prepared. A picture kept in Played is not made again; one made here is kept there
// when its source says it is worth keeping (a metafile).
TViewResult PrepareNextView(const TPictureShelf& Shelf, TPictureRotation& Rotation, const TViewRequest& Request,
                            const std::atomic<bool>* Cancel = nullptr, TPlayedMetafiles* Played = nullptr);
TViewResult PrepareNextView(const std::string& PackageFile, const std::vector<TImageEntry>& Table,
                            TPictureRotation& Rotation, const TViewRequest& Request,
                            const std::atomic<bool>* Cancel = nullptr, TPlayedMetafiles* Played = nullptr);

class TPictureWorker {
 public:
  // Rotation gives the order of the pictures (the table's when it has another count).
  TPictureWorker(std::string PackageFile, std::vector<TImageEntry> Table,
                 TPictureRotation Rotation = TPictureRotation(0));
  TPictureWorker(std::shared_ptr<const TPictureShelf> Shelf, TPictureRotation Rotation = TPictureRotation(0));
  ~TPictureWorker();
  TPictureWorker(const TPictureWorker&) = delete;
  TPictureWorker& operator=(const TPictureWorker&) = delete;

  void Request(TViewRequest Request);
  // The oldest request's result, once it is ready; never waits.
  std::optional<TViewResult> Take();
  // Waits for the oldest request's result (start-up's first picture, tests).
  TViewResult Wait();
  // Whether a request is queued or running.
  bool Busy();
  // Stops the decode that runs (within one strip of rows) and joins the thread.
  void Stop();

 private:
  void Run();
  std::shared_ptr<const TPictureShelf> FShelf;
  TPictureRotation FRotation;  // the worker thread's own
  TPlayedMetafiles FPlayed;    // the worker thread's own
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TViewRequest> FQueue;
  std::deque<TViewResult> FDone;
  std::atomic<bool> FStop{false};
  bool FExited = false;
  std::thread FThread;
};
