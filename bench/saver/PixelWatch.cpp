// pixelwatch X Y SECONDS [WIDTH]: prints "milliseconds RRGGBB" each time the screen pixel at X, Y
// changes colour, polling about every millisecond for SECONDS; the first line is the colour it
// starts with. The benchmark of the real saver under Wine times its picture changes with it.
// With WIDTH, the strip of WIDTH pixels from X, Y on, as a hash of its pixels: a frame that moves
// anything under it changes it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: pixelwatch X Y SECONDS [WIDTH]\n");
    return 2;
  }
  const int X = std::atoi(argv[1]), Y = std::atoi(argv[2]);
  const double Seconds = std::atof(argv[3]);
  const int Width = argc == 5 ? std::atoi(argv[4]) : 1;
  Display* D = XOpenDisplay(nullptr);
  if (!D) {
    std::fprintf(stderr, "pixelwatch: no display\n");
    return 1;
  }
  const Window Root = DefaultRootWindow(D);
  const auto Start = std::chrono::steady_clock::now();
  long Last = -1;
  for (;;) {
    const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    if (Ms > Seconds * 1000) break;
    XImage* I = XGetImage(D, Root, X, Y, unsigned(Width), 1, AllPlanes, ZPixmap);
    if (I) {
      unsigned long Hash = 0;
      for (int K = 0; K < Width; ++K) Hash = Hash * 1000003u ^ (XGetPixel(I, K, 0) & 0xFFFFFF);
      const long P = long(Width == 1 ? Hash : Hash & 0xFFFFFF);
      XDestroyImage(I);
      if (P != Last) {
        std::printf("%.1f %06lx\n", Ms, P);
        std::fflush(stdout);
        Last = P;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  XCloseDisplay(D);
  return 0;
}
