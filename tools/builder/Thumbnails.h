// Small pictures for the list, made on worker threads so that the list is usable at once while
// they come: a JPEG decoded at its 1/8 DCT scale, any other kind decoded and drawn small.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/Graphics.h"

class TThumbnailer {
 public:
  // Thumbnails fit within Width x Height. Ready is called on a worker thread when results wait
  // and nobody was told since the last TakeDone that left none: the window posts itself a
  // message, and takes them when it comes.
  TThumbnailer(int Width, int Height, std::function<void()> Ready = nullptr);
  ~TThumbnailer();
  TThumbnailer(const TThumbnailer&) = delete;
  TThumbnailer& operator=(const TThumbnailer&) = delete;

  // Asks for Path's thumbnail; each path once.
  void Request(const std::string& Path);

  struct TResult {
    std::string Path;
    TBitmap Picture;    // empty when it cannot be shown
    std::string Error;  // why
  };
  // What is done since the last call, at most Max of it (the oldest first).
  std::vector<TResult> TakeDone(std::size_t Max = std::size_t(-1));
  // Whether work is waiting or running.
  bool Busy();

 private:
  void Work();
  TResult Make(const std::string& Path) const;
  int FWidth, FHeight;
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::string> FQueue;
  std::vector<TResult> FDone;
  std::size_t FRunning = 0;
  bool FStop = false;
  std::function<void()> FReady;
  bool FTold = false;
  std::vector<std::thread> FThreads;
};
