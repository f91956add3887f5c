// paintwatch X Y RRGGBB TIMEOUT COMMAND [ARGS...]: starts COMMAND and prints the milliseconds
// from its start until the screen pixel at X, Y shows the colour RRGGBB (each channel within
// 8), polling about every half millisecond; -1 when TIMEOUT seconds pass first. The command is
// left running. The start-up benchmark times the saver's first picture and a bare window with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

bool Near(long A, long B) {
  for (int Shift = 0; Shift < 24; Shift += 8)
    if (std::labs(((A >> Shift) & 0xFF) - ((B >> Shift) & 0xFF)) > 8) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: paintwatch X Y RRGGBB TIMEOUT COMMAND [ARGS...]\n");
    return 2;
  }
  const int X = std::atoi(argv[1]), Y = std::atoi(argv[2]);
  const long Want = std::strtol(argv[3], nullptr, 16);
  const double Seconds = std::atof(argv[4]);
  Display* D = XOpenDisplay(nullptr);
  if (!D) {
    std::fprintf(stderr, "paintwatch: no display\n");
    return 1;
  }
  const Window Root = DefaultRootWindow(D);
  const auto Start = std::chrono::steady_clock::now();
  const pid_t Child = fork();
  if (Child == 0) {
    // Its output is not ours: what it leaves running would hold our standard output open.
    if (const int Null = open("/dev/null", O_WRONLY); Null >= 0) dup2(Null, 1);
    execvp(argv[5], argv + 5);
    _exit(127);
  }
  if (Child < 0) return 1;
  double Ms = -1;
  for (;;) {
    const double Now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    if (Now > Seconds * 1000) break;
    if (XImage* I = XGetImage(D, Root, X, Y, 1, 1, AllPlanes, ZPixmap)) {
      const long P = long(XGetPixel(I, 0, 0) & 0xFFFFFF);
      XDestroyImage(I);
      if (Near(P, Want)) {
        Ms = Now;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  std::printf("%.1f\n", Ms);
  XCloseDisplay(D);
  return 0;
}
