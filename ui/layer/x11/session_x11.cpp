// session_x11.cpp: the display session of the open windows: opening and closing the display, the
// X error handlers held for the windows' lifetime, atoms, cursors and the monotonic clock.
#include "ui/layer/x11/backend_x11.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrender.h>

#include <ctime>

#include "ui/layer/window_wnd.h"

namespace {

std::unique_ptr<X11Session> g_session;
XErrorHandler g_hostErrorHandler = nullptr;
XIOErrorHandler g_hostIOErrorHandler = nullptr;

// While our windows are open, a protocol error of ours (a window destroyed from outside gives
// BadWindow) is ignored instead of ending the host; errors on the host's own displays still go
// to the host's handler.
int OnXError(Display* display, XErrorEvent* error) {
  if (g_session && display == g_session->display) return 0;
  return g_hostErrorHandler ? g_hostErrorHandler(display, error) : 0;
}

// A lost connection: returning lets the exit handler below decide, and it only records the loss,
// so the scan ends with an empty text instead of the host process exiting.
int OnXIOError(Display* display) {
  if (g_session && display == g_session->display) return 0;
  return g_hostIOErrorHandler ? g_hostIOErrorHandler(display) : 0;
}

void OnConnectionLost(Display*, void* session) { static_cast<X11Session*>(session)->connectionLost = true; }

void InternAtoms(X11Session& s) {
  struct Name {
    const char* name;
    Atom* atom;
  };
  X11Atoms& a = s.atoms;
  const Name names[] = {
      {"WM_PROTOCOLS", &a.wmProtocols},
      {"WM_DELETE_WINDOW", &a.wmDeleteWindow},
      {"WM_NAME", &a.wmName},
      {"_NET_WM_NAME", &a.netWmName},
      {"UTF8_STRING", &a.utf8String},
      {"_MOTIF_WM_HINTS", &a.motifHints},
      {"_NET_WM_STATE", &a.netWmState},
      {"_NET_WM_STATE_ABOVE", &a.netWmStateAbove},
      {"_NET_WM_STATE_MAXIMIZED_VERT", &a.netWmStateMaxVert},
      {"_NET_WM_STATE_MAXIMIZED_HORZ", &a.netWmStateMaxHorz},
      {"_NET_WM_STATE_HIDDEN", &a.netWmStateHidden},
      {"_NET_WM_WINDOW_TYPE", &a.netWmWindowType},
      {"_NET_WM_WINDOW_TYPE_NORMAL", &a.netWmWindowTypeNormal},
      {"_NET_WM_WINDOW_TYPE_DIALOG", &a.netWmWindowTypeDialog},
      {"_NET_WM_PID", &a.netWmPid},
      {"WM_STATE", &a.wmState},
      {"CLIPBOARD", &a.clipboard},
      {"LUMORA_PASTE", &a.pasteTarget},
      {"INCR", &a.incr},
  };
  constexpr int count = sizeof names / sizeof names[0];
  char* list[count];
  Atom atoms[count];
  for (int i = 0; i < count; ++i) list[i] = const_cast<char*>(names[i].name);
  XInternAtoms(s.display, list, count, False, atoms);
  for (int i = 0; i < count; ++i) *names[i].atom = atoms[i];
}

// XCloseDisplay runs the extensions' close hooks newest first. Xft frees its glyph sets and
// pictures in its hook; had the Render extension's record been made after Xft's, its hook would
// already have run and those calls would leave a record behind for a Display that is freed,
// which the next display opened at the same address would take for its own. Asking for Render
// first makes its record the older one.
void PrepareRender(Display* display) {
  int eventBase = 0, errorBase = 0;
  XRenderQueryExtension(display, &eventBase, &errorBase);
}

void CloseSession() {
  X11Session& s = *g_session;
  if (!s.connectionLost) {
    for (auto& [shape, cursor] : s.cursors) XFreeCursor(s.display, cursor);
  }
  // A lost connection still has its Display to free; Xlib only closes the socket then.
  XCloseDisplay(s.display);
  g_session.reset();
  XSetErrorHandler(g_hostErrorHandler);
  XSetIOErrorHandler(g_hostIOErrorHandler);
  g_hostErrorHandler = nullptr;
  g_hostIOErrorHandler = nullptr;
}

}  // namespace

X11Session* AcquireX11Session() {
  if (!g_session) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    g_session = std::make_unique<X11Session>();
    g_session->display = display;
    g_session->screen = DefaultScreen(display);
    g_session->root = RootWindow(display, g_session->screen);
    g_hostErrorHandler = XSetErrorHandler(OnXError);
    g_hostIOErrorHandler = XSetIOErrorHandler(OnXIOError);
    XSetIOErrorExitHandler(display, OnConnectionLost, g_session.get());
    PrepareRender(display);
    InternAtoms(*g_session);
  }
  ++g_session->users;
  return g_session.get();
}

void ReleaseX11Session() {
  if (!g_session) return;
  if (g_session->users > 0) --g_session->users;
  CloseUnusedX11Session();
}

void CloseUnusedX11Session() {
  if (g_session && g_session->users == 0 && g_session->loopDepth == 0) CloseSession();
}

X11Session* CurrentX11Session() { return g_session.get(); }

UIWindowHandle* FindX11Window(X11Session& session, Window xid) {
  for (auto& w : session.windows) {
    if (w->alive && w->xid == xid) return w.get();
  }
  return nullptr;
}

bool UsableX11Window(const UIWindowHandle* window) {
  return window && window->alive && window->session && !window->session->connectionLost;
}

void SetX11Cursor(UIWindowHandle* window, int shape) {
  if (!UsableX11Window(window) || window->cursorShape == shape) return;
  X11Session& s = *window->session;
  window->cursorShape = shape;
  if (shape < 0) {
    XUndefineCursor(s.display, window->xid);
    return;
  }
  auto it = s.cursors.find(shape);
  if (it == s.cursors.end()) it = s.cursors.emplace(shape, XCreateFontCursor(s.display, shape)).first;
  XDefineCursor(s.display, window->xid, it->second);
}

std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
