/*
 * Decodes a picture into a background tile on a detached thread. The thread and the owning object
 * share one block, which lives until both have let go of it. The thread publishes its result there
 * under the lock; the owner polls with Wait and takes the tile once the state is Ready.
 */
#include "slideshow/textureload.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "graphics/Compositor.h"

struct TTextureLoad::TShared {
  std::mutex Lock;
  std::condition_variable Ended;
  TState State = TState::Decoding;
  TBitmap Tile;
  bool Cut = false;
  std::atomic<bool> Cancel{false};
};

TTextureLoad::TTextureLoad(std::string FileName, std::int64_t Offset, std::int64_t Size, std::string Ext,
                           int MaxW, int MaxH)
    : FShared(std::make_shared<TShared>()) {
  // Captures the shared block and not this, because the owner may be destroyed while the thread
  // still runs.
  std::thread([Shared = FShared, FileName = std::move(FileName), Offset, Size, Ext = std::move(Ext), MaxW,
               MaxH]() mutable {
    TState State = TState::Failed;
    TBitmap Tile;
    bool Cut = false;
    try {
      const TPictureFile Texture = LoadPictureFile(TPictureBytes(std::move(FileName), Offset, Size), Ext);
      Cut = Texture.Width > MaxW || Texture.Height > MaxH;
      Tile = TextureTile(Texture, MaxW, MaxH, &Shared->Cancel);
      // Set last, so an exception from loading or tiling leaves Failed.
      State = TState::Ready;
    } catch (const std::exception&) {
    }
    std::lock_guard<std::mutex> Guard(Shared->Lock);
    Shared->Tile = std::move(Tile);
    Shared->Cut = Cut;
    Shared->State = State;
    Shared->Ended.notify_all();
  }).detach();
}

TTextureLoad::~TTextureLoad() { FShared->Cancel = true; }

TTextureLoad::TState TTextureLoad::Wait(std::chrono::milliseconds Wait) {
  std::unique_lock<std::mutex> Guard(FShared->Lock);
  // The predicate also catches a decode that ended before this call, whose notification nobody
  // heard.
  FShared->Ended.wait_for(Guard, Wait, [this] { return FShared->State != TState::Decoding; });
  return FShared->State;
}

TBitmap TTextureLoad::TakeTile() {
  std::lock_guard<std::mutex> Guard(FShared->Lock);
  return std::move(FShared->Tile);
}

bool TTextureLoad::Cut() const {
  std::lock_guard<std::mutex> Guard(FShared->Lock);
  return FShared->Cut;
}
