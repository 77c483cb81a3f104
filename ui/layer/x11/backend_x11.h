// backend_x11.h: what the X11 files of the layer share: the display session, the window record,
// the event loop and the text input of a focused field.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/layer/ui_defs.h"

class CWindowWnd;

// The focused text field of a window: keys go to it instead of the window (the X11 stand-in for
// a native input window with the keyboard focus).
class X11TextInput {
 public:
  virtual bool AcceptsInput() const = 0;
  // A key press: its keysym, the (ASCII) text it types, the modifier state and the event time.
  virtual void OnKey(KeySym keysym, const std::string& text, unsigned state, Time time) = 0;
  virtual void OnPaste(const std::string& utf8Text) = 0;

 protected:
  ~X11TextInput() = default;
};

struct X11Timer {
  unsigned intervalMs = 0;
  std::int64_t dueMs = 0;  // on CLOCK_MONOTONIC
};

struct X11Session;

// One top-level window (what a UIHandle points to on X11). Records live until the session
// closes, so a handle stays safe to test (alive) after its window is gone.
struct UIWindowHandle {
  X11Session* session = nullptr;
  Window xid = 0;
  CWindowWnd* owner = nullptr;
  bool alive = false;
  bool mapped = false;
  bool mapPending = false;    // shown once the loop has run the messages already queued
  bool mapRequested = false;  // XMapRaised sent, MapNotify not yet seen
  bool focusOnMap = false;
  bool hasFocus = false;
  bool dirty = false;
  bool destroying = false;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
  std::map<unsigned, X11Timer> timers;
  X11TextInput* input = nullptr;
  // A caption drag or a border resize in progress (its hit-test code, 0 for none).
  int dragCode = 0;
  int dragStartX = 0, dragStartY = 0;
  UIRect dragStartRect;
  int cursorShape = -1;
};

struct X11Atoms {
  Atom wmProtocols, wmDeleteWindow, wmName, netWmName, utf8String, motifHints;
  Atom netWmState, netWmStateAbove, netWmStateMaxVert, netWmStateMaxHorz, netWmStateHidden;
  Atom netWmWindowType, netWmWindowTypeNormal, netWmWindowTypeDialog, netWmPid;
  Atom wmState, clipboard, pasteTarget, incr;
};

struct X11Posted {
  UIWindowHandle* window;
  unsigned msg;
  UIWParam wParam;
  UILParam lParam;
};

struct X11Session {
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  X11Atoms atoms{};
  std::vector<std::unique_ptr<UIWindowHandle>> windows;
  std::deque<X11Posted> posted;
  std::map<int, Cursor> cursors;
  int users = 0;       // window objects that hold the session
  int loopDepth = 0;   // modal loops running
  bool connectionLost = false;
};

// The session of the windows now open, opening the display for the first user; nullptr when
// there is no display.
X11Session* AcquireX11Session();
// Drops one user; the last one closes the display (once no loop runs) and restores the host's
// X error handlers.
void ReleaseX11Session();
X11Session* CurrentX11Session();
// Closes the session if no window object holds it and no loop runs.
void CloseUnusedX11Session();

// Helpers over records.
UIWindowHandle* FindX11Window(X11Session& session, Window xid);
bool UsableX11Window(const UIWindowHandle* window);  // alive, with a live connection
UIResult SendToWindow(UIWindowHandle* window, unsigned msg, UIWParam wParam, UILParam lParam);
void PostToWindow(UIWindowHandle* window, unsigned msg, UIWParam wParam, UILParam lParam);
// Maps the window now (XMapRaised); it takes the keyboard once the server has mapped it.
void MapX11Window(UIWindowHandle* window);
void FocusX11Window(UIWindowHandle* window);
// Tears the window down: WM_DESTROY, the X window (unless the server already destroyed it),
// WM_NCDESTROY, then the owner's final message.
void DestroyX11Window(UIWindowHandle* window, bool alreadyGone);
void SetX11Title(UIWindowHandle* window, const std::string& title);
void SetX11Cursor(UIWindowHandle* window, int shape);
// Asks the clipboard's owner for its text; it arrives as the window's paste (OnPaste).
void RequestX11Paste(UIWindowHandle* window, Time time);  // an XC_ cursor font shape, -1 default
std::int64_t MonotonicMs();

// Runs the session's events, posted messages, timers and paints until `window` is gone or the
// connection is lost.
void RunX11Loop(X11Session& session, UIWindowHandle* window);
// Handles one event (events_x11.cpp).
void DispatchX11Event(X11Session& session, XEvent& event);
