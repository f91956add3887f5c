// The package's texture decoded on a thread of its own, so that a big one never keeps the first
// window waiting: the show starts over the gradient and the texture comes in once it is ready.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Graphics.h"

class TTextureLoad {
 public:
  // The piece Offset, Size of FileName, decoded by the extension Ext as far as an area of
  // MaxW x MaxH tiles show it (TextureTile).
  TTextureLoad(std::string FileName, std::int64_t Offset, std::int64_t Size, std::string Ext, int MaxW,
               int MaxH);
  // Stops the decode, without waiting for it: a close never waits for a texture.
  ~TTextureLoad();
  TTextureLoad(const TTextureLoad&) = delete;
  TTextureLoad& operator=(const TTextureLoad&) = delete;

  enum class TState { Decoding, Ready, Failed };
  // The state after waiting at most Wait for the decode to end.
  TState Wait(std::chrono::milliseconds Wait);
  // Once Ready: the tile, and whether the picture had more than MaxW x MaxH to show.
  TBitmap TakeTile();
  bool Cut() const;

 private:
  struct TShared;
  std::shared_ptr<TShared> FShared;  // the thread's too, until it ends
};
