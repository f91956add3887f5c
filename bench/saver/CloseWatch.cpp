// closewatch WINDOW KEY: sends KEY with xdotool and prints the milliseconds from just before it
// until the X window WINDOW is no longer shown (unmapped or destroyed), polling about every half
// millisecond for at most 10 s. The time includes xdotool's own start, so it errs long.
#include <X11/Xlib.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

bool Gone = false;

int OnError(Display*, XErrorEvent* E) {
  if (E->error_code == BadWindow) Gone = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: closewatch WINDOW KEY\n");
    return 2;
  }
  const Window Target = Window(std::strtoul(argv[1], nullptr, 0));
  Display* D = XOpenDisplay(nullptr);
  if (!D) {
    std::fprintf(stderr, "closewatch: no display\n");
    return 1;
  }
  XSetErrorHandler(OnError);
  const auto Start = std::chrono::steady_clock::now();
  char Tool[] = "xdotool", Verb[] = "key";
  char* Args[] = {Tool, Verb, argv[2], nullptr};
  pid_t Child = 0;
  if (posix_spawnp(&Child, "xdotool", nullptr, nullptr, Args, environ) != 0) {
    std::fprintf(stderr, "closewatch: cannot run xdotool\n");
    return 1;
  }
  double Ms = -1;
  for (;;) {
    const double Now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    if (Now > 10000) break;
    XWindowAttributes A;
    const Status Ok = XGetWindowAttributes(D, Target, &A);
    XSync(D, False);
    if (Gone || !Ok || A.map_state != IsViewable) {
      Ms = Now;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  waitpid(Child, nullptr, 0);
  XCloseDisplay(D);
  if (Ms < 0) {
    std::printf("still shown after 10 s\n");
    return 1;
  }
  std::printf("%.1f\n", Ms);
  return 0;
}
