// x_helper.cpp: small X clients for the scan window's tests: owning the clipboard, asking a
// window to close the way a window manager does, and timing the end of a scan.
//
//   x_helper clip TEXT SECONDS      owns CLIPBOARD with TEXT (UTF8_STRING) for SECONDS; prints "ready"
//   x_helper delete WINDOW          sends WM_DELETE_WINDOW to WINDOW (a decimal or 0x id)
//   x_helper bench CODE RUNS GAP    per run: waits for a focused SaoMaFrame window, types CODE with
//                                   GAP ms between keys, prints the ms from the last key to the
//                                   window's destruction
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

void SleepMs(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

// Waits for an event on the connection for at most `ms`.
bool WaitEvent(Display* d, XEvent& event, double untilMs) {
  while (NowMs() < untilMs) {
    if (XPending(d) > 0) {
      XNextEvent(d, &event);
      return true;
    }
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::max(1.0, untilMs - NowMs())));
  }
  return false;
}

int Clip(Display* d, const std::string& text, int seconds) {
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom targets = XInternAtom(d, "TARGETS", False);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, clipboard, w, CurrentTime);
  if (XGetSelectionOwner(d, clipboard) != w) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  const double until = NowMs() + seconds * 1000.0;
  XEvent event;
  while (WaitEvent(d, event, until)) {
    if (event.type == SelectionClear) break;
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& r = event.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    if (r.target == utf8) {
      XChangeProperty(d, r.requestor, r.property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      reply.property = r.property;
    } else if (r.target == targets) {
      Atom list[] = {targets, utf8};
      XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list), 2);
      reply.property = r.property;
    }
    XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
  }
  return 0;
}

int Delete(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XSync(d, False);
  return 0;
}

bool HasClass(Display* d, Window w, const char* name) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return false;
  const bool match = hint.res_class && std::strcmp(hint.res_class, name) == 0;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

// The viewable SaoMaFrame window that has the keyboard focus, waiting up to `ms` for it.
Window WaitForFocusedScanWindow(Display* d, int ms) {
  const double until = NowMs() + ms;
  while (NowMs() < until) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    XWindowAttributes a{};
    if (focus > PointerRoot && XGetWindowAttributes(d, focus, &a) && a.map_state == IsViewable &&
        HasClass(d, focus, "SaoMaFrame")) {
      return focus;
    }
    SleepMs(10);
  }
  return 0;
}

void SendKey(Display* d, Window w, char c) {
  char name[2] = {static_cast<char>(std::tolower(static_cast<unsigned char>(c))), 0};
  XKeyEvent k{};
  k.display = d;
  k.window = w;
  k.root = DefaultRootWindow(d);
  k.subwindow = None;
  k.time = CurrentTime;
  k.same_screen = True;
  k.keycode = XKeysymToKeycode(d, XStringToKeysym(name));
  k.state = std::isupper(static_cast<unsigned char>(c)) ? ShiftMask : 0;
  k.type = KeyPress;
  XSendEvent(d, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&k));
  k.type = KeyRelease;
  XSendEvent(d, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&k));
}

int Bench(Display* d, const std::string& code, int runs, int gapMs) {
  std::vector<double> delays;
  for (int run = 0; run < runs; ++run) {
    const Window w = WaitForFocusedScanWindow(d, 5000);
    if (!w) {
      std::fprintf(stderr, "run %d: no focused scan window\n", run + 1);
      return 1;
    }
    XSelectInput(d, w, StructureNotifyMask);
    SleepMs(50);
    for (std::size_t i = 0; i < code.size(); ++i) {
      if (i) SleepMs(gapMs);
      SendKey(d, w, code[i]);
      XSync(d, False);
    }
    const double lastKey = NowMs();
    XEvent event;
    double gone = 0;
    while (WaitEvent(d, event, lastKey + 3000)) {
      if (event.type == DestroyNotify && event.xdestroywindow.window == w) {
        gone = NowMs();
        break;
      }
    }
    if (gone == 0) {
      std::fprintf(stderr, "run %d: the window stayed\n", run + 1);
      return 1;
    }
    delays.push_back(gone - lastKey);
    std::printf("run %d: %.1f ms\n", run + 1, gone - lastKey);
  }
  std::sort(delays.begin(), delays.end());
  std::printf("scan end after last key: min %.1f ms, median %.1f ms, max %.1f ms (%d runs)\n", delays.front(),
              delays[delays.size() / 2], delays.back(), runs);
  return 0;
}

// A window can go between finding it and asking about it.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXError);
  int rc = 2;
  if (argc == 4 && std::strcmp(argv[1], "clip") == 0) rc = Clip(d, argv[2], std::atoi(argv[3]));
  else if (argc == 3 && std::strcmp(argv[1], "delete") == 0) rc = Delete(d, std::strtoul(argv[2], nullptr, 0));
  else if (argc == 5 && std::strcmp(argv[1], "bench") == 0) rc = Bench(d, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  else std::fprintf(stderr, "usage: x_helper clip TEXT SECONDS | delete WINDOW | bench CODE RUNS GAP_MS\n");
  XCloseDisplay(d);
  return rc;
}
