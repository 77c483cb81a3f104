// x_helper.cpp: small X clients for the scan window's tests: owning the clipboard, asking a
// window to close the way a window manager does, typing as a scanner types, and timing the end of a scan.
//
//   x_helper clip TEXT SECONDS      owns CLIPBOARD with TEXT (UTF8_STRING) for SECONDS; prints "ready"
//   x_helper delete WINDOW          sends WM_DELETE_WINDOW to WINDOW (a decimal or 0x id)
//   x_helper type TEXT GAP          types TEXT into the window that has the keyboard focus, GAP ms between
//                                   keys (a backspace character is the BackSpace key, a carriage return
//                                   Return); prints "typed N keys, longest gap G ms"; exit status 3 when a
//                                   gap came near the scan window's quiet period (the machine stalled: the
//                                   window may have taken the keys as two scans), 1 without a focus
//   x_helper bench CODE RUNS GAP    per run: waits for a focused SaoMaFrame window, types CODE with
//                                   GAP ms between keys, prints the ms from the last key to the
//                                   window's destruction (counted from when the server had the key, and
//                                   from just before it was sent) and the longest gap between keys
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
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

// A gap between two keys of one scan this long or longer is not a scanner's: the scan window ends a scan
// after 100 ms without a change, and the window may see the gap longer than it was sent.
constexpr double kLongestScannerGapMs = 75;
constexpr int kStalled = 3;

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

void SendKeyEvent(Display* d, Window w, int type, KeyCode keycode, unsigned state) {
  XKeyEvent k{};
  k.type = type;
  k.display = d;
  k.window = w;
  k.root = DefaultRootWindow(d);
  k.subwindow = None;
  k.time = CurrentTime;
  k.same_screen = True;
  k.keycode = keycode;
  k.state = state;
  XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&k));
}

// One character's key, pressed and released; an upper-case letter inside a press of Shift, as a keyboard sends
// it (Wine takes the case from the Shift key it has seen, not from the event's state).
void SendKey(Display* d, Window w, char c) {
  char name[2] = {static_cast<char>(std::tolower(static_cast<unsigned char>(c))), 0};
  const KeySym symbol = c == '\b' ? XK_BackSpace : c == '\r' ? XK_Return : XStringToKeysym(name);
  const KeyCode key = XKeysymToKeycode(d, symbol);
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  const bool upper = std::isupper(static_cast<unsigned char>(c));
  if (upper) SendKeyEvent(d, w, KeyPress, shift, 0);
  SendKeyEvent(d, w, KeyPress, key, upper ? ShiftMask : 0);
  SendKeyEvent(d, w, KeyRelease, key, upper ? ShiftMask : 0);
  if (upper) SendKeyEvent(d, w, KeyRelease, shift, ShiftMask);
}

// When the keys of one typing went out.
struct Typing {
  double lastKeySent = 0;  // just before the last key was sent
  double lastKeyHad = 0;   // when the server had it
  double longestGapMs = 0;  // between the server having one key and the next
};

// Sends the keys of `text` to `w`, `gapMs` apart, each followed by a round trip to the server.
Typing TypeKeys(Display* d, Window w, const std::string& text, int gapMs) {
  Typing typing;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i) SleepMs(gapMs);
    typing.lastKeySent = NowMs();
    SendKey(d, w, text[i]);
    XSync(d, False);
    const double had = NowMs();
    if (i) typing.longestGapMs = std::max(typing.longestGapMs, had - typing.lastKeyHad);
    typing.lastKeyHad = had;
  }
  return typing;
}

int Type(Display* d, const std::string& text, int gapMs) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus <= PointerRoot) {
    std::fprintf(stderr, "no window has the keyboard focus\n");
    return 1;
  }
  const Typing typing = TypeKeys(d, focus, text, gapMs);
  std::printf("typed %zu keys, longest gap %.1f ms\n", text.size(), typing.longestGapMs);
  return typing.longestGapMs >= kLongestScannerGapMs ? kStalled : 0;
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
    const Typing typing = TypeKeys(d, w, code, gapMs);
    XEvent event;
    double gone = 0;
    while (WaitEvent(d, event, typing.lastKeyHad + 3000)) {
      if (event.type == DestroyNotify && event.xdestroywindow.window == w) {
        gone = NowMs();
        break;
      }
    }
    if (gone == 0) {
      std::fprintf(stderr, "run %d: the window stayed\n", run + 1);
      return 1;
    }
    delays.push_back(gone - typing.lastKeyHad);
    std::printf("run %d: %.1f ms (%.1f ms after it was sent; longest gap %.1f ms)\n", run + 1,
                gone - typing.lastKeyHad, gone - typing.lastKeySent, typing.longestGapMs);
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
  else if (argc == 4 && std::strcmp(argv[1], "type") == 0) rc = Type(d, argv[2], std::atoi(argv[3]));
  else if (argc == 5 && std::strcmp(argv[1], "bench") == 0) rc = Bench(d, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  else std::fprintf(stderr, "usage: x_helper clip TEXT SECONDS | delete WINDOW | type TEXT GAP_MS | bench CODE RUNS GAP_MS\n");
  XCloseDisplay(d);
  return rc;
}
