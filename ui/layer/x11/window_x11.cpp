// window_x11.cpp: CWindowWnd and the window calls over Xlib: creation with the window manager's
// hints, style and topmost, centring, timers, destruction, and the modal loop's entry.
#include "ui/layer/window_api.h"
#include "ui/layer/window_wnd.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>

#include "ui/layer/x11/backend_x11.h"

namespace {

// Implements windows over Xlib, with one record per window held by the session and one CWindowWnd
// owning it. Create makes the record and the X window and sends the create message; ShowModal then
// runs the event loop, and Close posts the message whose default handling destroys the window.
// Destruction marks a record as dead instead of removing it here, and the calls test that mark
// before they act on a window. Window manager hints are rebuilt from the record's style and sizes,
// so the record has to be updated before ApplyStyleHints runs.
constexpr int kDefaultWidth = 400;
constexpr int kDefaultHeight = 300;

constexpr long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            LeaveWindowMask | FocusChangeMask;

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr long kMotifHintsDecorations = 1L << 1;

// Needs a record with a session; callers check that beforehand.
Display* DisplayOf(const UIWindowHandle* w) { return w->session->display; }

void SetAtomProperty(UIWindowHandle* w, Atom property, Atom value) {
  // Xlib takes format 32 data as an array of long, whatever the width of long, and Atom has that
  // size.
  XChangeProperty(DisplayOf(w), w->xid, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
}

// Decorations follow WS_CAPTION; a window without WS_THICKFRAME keeps its size.
void ApplyStyleHints(UIWindowHandle* w) {
  Display* d = DisplayOf(w);
  const X11Atoms& a = w->session->atoms;
  // The mask is compared as a whole, so a style with only some of the kWsCaption bits counts as
  // having no caption.
  if ((w->style & kWsCaption) == kWsCaption) {
    XDeleteProperty(d, w->xid, a.motifHints);
  } else {
    // The flag says that the decorations field is valid, and its value 0 asks for no frame at all.
    long hints[5] = {kMotifHintsDecorations, 0, 0, 0, 0};
    XChangeProperty(d, w->xid, a.motifHints, a.motifHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
  }
  XSizeHints* size = XAllocSizeHints();
  if (!size) return;
  size->flags = PMinSize;
  const bool resizable = (w->style & kWsThickFrame) != 0;
  // A fixed window gets its present size as both minimum and maximum: a 300 by 162 box may be
  // neither smaller nor larger. For a resizable one the limit is at least 1.
  size->min_width = resizable ? std::max(1, w->minWidth) : w->width;
  size->min_height = resizable ? std::max(1, w->minHeight) : w->height;
  if (!resizable) {
    size->flags |= PMaxSize;
    size->max_width = w->width;
    size->max_height = w->height;
  }
  XSetWMNormalHints(d, w->xid, size);
  XFree(size);
}

void SetClassAndProtocols(UIWindowHandle* w, const char* className) {
  Display* d = DisplayOf(w);
  const X11Atoms& a = w->session->atoms;
  XClassHint hint;
  hint.res_name = const_cast<char*>(className);
  hint.res_class = const_cast<char*>(className);
  XSetClassHint(d, w->xid, &hint);
  // With this protocol the window manager sends a message when the user closes the window, instead
  // of cutting the client's connection.
  Atom protocols[] = {a.wmDeleteWindow};
  XSetWMProtocols(d, w->xid, protocols, 1);
  XWMHints wmHints{};
  wmHints.flags = InputHint | StateHint;
  wmHints.input = True;
  wmHints.initial_state = NormalState;
  XSetWMHints(d, w->xid, &wmHints);
  // A long, not a pid_t, because format 32 properties are read from longs.
  long pid = static_cast<long>(getpid());
  XChangeProperty(d, w->xid, a.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  SetAtomProperty(w, a.netWmWindowType,
                  (w->style & kWsPopup) ? a.netWmWindowTypeDialog : a.netWmWindowTypeNormal);
}

// The session owns the record. Each one is allocated separately, so the returned pointer stays
// valid when the list grows.
UIWindowHandle* NewRecord(X11Session& s, CWindowWnd* owner, std::uint32_t style, std::uint32_t exStyle,
                          int cx, int cy) {
  auto record = std::make_unique<UIWindowHandle>();
  record->session = &s;
  record->owner = owner;
  record->style = style;
  record->exStyle = exStyle;
  // The default marker, 0 and negative sizes all give 400 by 300; X refuses a window without area.
  record->width = cx == kCwUseDefault || cx <= 0 ? kDefaultWidth : cx;
  record->height = cy == kCwUseDefault || cy <= 0 ? kDefaultHeight : cy;
  s.windows.push_back(std::move(record));
  return s.windows.back().get();
}

// Whether the window manager's _NET_WM_STATE of the window lists all the given states.
bool HasNetStates(UIWindowHandle* w, const Atom* states, int count) {
  if (!UsableX11Window(w)) return false;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most 64 atoms. A property that is not there leaves data null and counts as no state
  // set.
  if (XGetWindowProperty(DisplayOf(w), w->xid, w->session->atoms.netWmState, 0, 64, False, XA_ATOM,
                         &type, &format, &n, &after, &data) != Success || !data) {
    return false;
  }
  const Atom* list = reinterpret_cast<const Atom*>(data);
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (std::find(list, list + n, states[i]) != list + n) ++found;
  }
  XFree(data);
  // Each wanted state has to be in the list: a window maximized only vertically does not pass for
  // the pair of states IsWindowZoomed asks for.
  return found == count;
}

}  // namespace

// ---- CWindowWnd ----

UIHandle CWindowWnd::Create(UIHandle /*parent*/, const char* name, std::uint32_t style, std::uint32_t exStyle,
                            int x, int y, int cx, int cy, void* /*menu*/) {
  // An object has one window at a time; a second call leaves the existing one untouched.
  if (m_hWnd) return nullptr;
  // The session hold belongs to the object, not to the window. It is taken at the first Create and
  // kept until the destructor, so another Create must not count a second one.
  X11Session* s = holdsSession_ ? CurrentX11Session() : AcquireX11Session();
  if (!s) return nullptr;
  holdsSession_ = true;
  UIWindowHandle* w = NewRecord(*s, this, style, exStyle, cx, cy);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(s->display, s->screen);
  attributes.event_mask = kEventMask;
  // Keeps the existing picture at the top left when the size changes, instead of having the server
  // discard it.
  attributes.bit_gravity = NorthWestGravity;
  w->xid = XCreateWindow(s->display, s->root, x == kCwUseDefault ? 0 : x, y == kCwUseDefault ? 0 : y,
                         static_cast<unsigned>(w->width), static_cast<unsigned>(w->height), 0,
                         CopyFromParent, InputOutput, CopyFromParent,
                         CWBackPixel | CWEventMask | CWBitGravity, &attributes);
  if (!w->xid || s->connectionLost) {
    // The record stays in the session's list, so its way back to this object is cut.
    w->owner = nullptr;
    return nullptr;
  }
  // Both must be set before the create message: SendToWindow drops messages for a window that is
  // not alive, and handlers use m_hWnd.
  w->alive = true;
  m_hWnd = w;
  SetClassAndProtocols(w, GetWindowClassName());
  SetX11Title(w, name ? name : "");
  ApplyStyleHints(w);
  // A handler answering -1 refuses the window, which is then destroyed and reported as null.
  if (SendToWindow(w, kWmCreate, 0, 0) == -1) {
    DestroyX11Window(w, false);
    return nullptr;
  }
  return m_hWnd;
}

void CWindowWnd::CenterWindow() {
  UIWindowHandle* w = m_hWnd;
  if (!UsableX11Window(w)) return;
  Display* d = DisplayOf(w);
  // On a 1920 by 1080 screen a 300 by 162 window lands at 810, 459. A window larger than the
  // screen starts at 0, which keeps its top left corner visible.
  const int x = std::max(0, (DisplayWidth(d, w->session->screen) - w->width) / 2);
  const int y = std::max(0, (DisplayHeight(d, w->session->screen) - w->height) / 2);
  XMoveWindow(d, w->xid, x, y);
  XSizeHints* size = XAllocSizeHints();
  long supplied = 0;
  // Writing the hints replaces the whole property, so the present ones are read and extended;
  // otherwise the size limits would be lost. The position flags ask the window manager to keep
  // this place instead of choosing its own.
  if (size && XGetWMNormalHints(d, w->xid, size, &supplied)) {
    size->flags |= PPosition | USPosition;
    size->x = x;
    size->y = y;
    XSetWMNormalHints(d, w->xid, size);
  }
  if (size) XFree(size);
}

unsigned CWindowWnd::ShowModal() {
  UIWindowHandle* w = m_hWnd;
  if (!UsableX11Window(w)) return closeResult_;
  // Mapped by the loop after the messages already queued, so a window that closes itself while
  // it is created (no skin) never shows.
  if (w->style & kWsVisible) w->mapPending = true;
  RunX11Loop(*w->session, w);
  return closeResult_;
}

void CWindowWnd::Close(unsigned result) {
  // Posted, not sent, so the window is not destroyed beneath the handler that calls this. The
  // result travels in wParam.
  if (m_hWnd) PostToWindow(m_hWnd, kWmClose, result, 0);
}

// Default processing: the system's close (Alt+F4, the window manager's close) and WM_CLOSE
// destroy the window.
UIResult CWindowWnd::HandleMessage(unsigned msg, UIWParam wParam, UILParam /*lParam*/) {
  switch (msg) {
    case kWmClose:
      // Stored before the window goes, as ShowModal returns it afterwards. A close by the system
      // passes 0.
      closeResult_ = static_cast<unsigned>(wParam);
      DestroyNativeWindow(m_hWnd);
      return 0;
    case kWmSysCommand:
      // The low four bits of a system command are reserved on Windows and are masked off before
      // the comparison.
      if ((wParam & 0xFFF0) == kScClose) SendToWindow(m_hWnd, kWmClose, 0, 0);
      return 0;
    case kWmSysKeyDown:
      // Alt+F4 passes through the system command and the close message in turn, so a derived class
      // can step in at either stage.
      if (wParam == kVkF4) SendToWindow(m_hWnd, kWmSysCommand, kScClose, 0);
      return 0;
    case kWmNcHitTest:
      return kHtClient;
    default:
      return 0;
  }
}

CWindowWnd::~CWindowWnd() {
  if (m_hWnd && m_hWnd->alive) {
    // The object is going: the window is torn down without calling back into it.
    m_hWnd->owner = nullptr;
    DestroyX11Window(m_hWnd, false);
    m_hWnd = nullptr;
  }
  // Comes after the window's destruction, since the last release may close the display.
  if (holdsSession_) ReleaseX11Session();
}

// ---- records ----

UIResult SendToWindow(UIWindowHandle* w, unsigned msg, UIWParam wParam, UILParam lParam) {
  // The call is direct and its result is the handler's. A dead or ownerless window answers 0,
  // which reads like a handled message.
  if (!w || !w->alive || !w->owner) return 0;
  return w->owner->HandleMessage(msg, wParam, lParam);
}

void PostToWindow(UIWindowHandle* w, unsigned msg, UIWParam wParam, UILParam lParam) {
  // The queue holds the bare record pointer, and messages to a dead window are dropped here.
  if (w && w->alive) w->session->posted.push_back({w, msg, wParam, lParam});
}

void MapX11Window(UIWindowHandle* w) {
  w->mapPending = false;
  // mapRequested covers the time between the request and the server's answer, so the window is not
  // mapped twice.
  if (!UsableX11Window(w) || w->mapped || w->mapRequested) return;
  w->mapRequested = true;
  w->focusOnMap = true;
  XMapRaised(DisplayOf(w), w->xid);
}

// Without a window manager focus would follow the pointer and a scanner's keys would be lost:
// the window takes the keyboard itself once it is mapped.
void FocusX11Window(UIWindowHandle* w) {
  if (!UsableX11Window(w)) return;
  if (!w->mapped) {
    // X refuses the focus to a window that is not viewable, so the wish is kept until it is
    // mapped.
    w->focusOnMap = true;
    return;
  }
  XSetInputFocus(DisplayOf(w), w->xid, RevertToParent, CurrentTime);
}

void DestroyX11Window(UIWindowHandle* w, bool alreadyGone) {
  // The destroying flag stops a second pass when a handler of the messages below destroys the
  // window again.
  if (!w || !w->alive || w->destroying) return;
  w->destroying = true;
  SendToWindow(w, kWmDestroy, 0, 0);
  w->timers.clear();
  w->input = nullptr;
  // A window the server has already destroyed must not be destroyed once more.
  if (!alreadyGone && !w->session->connectionLost) XDestroyWindow(DisplayOf(w), w->xid);
  // Has to come before alive is cleared, or SendToWindow would drop it.
  SendToWindow(w, kWmNcDestroy, 0, 0);
  w->alive = false;
  w->mapped = false;
  // The owner is remembered because the record lets go of it first; by the time DetachWindow runs,
  // the record is dead and sends nothing more.
  CWindowWnd* owner = w->owner;
  w->owner = nullptr;
  if (owner) owner->DetachWindow(w);
}

void SetX11Title(UIWindowHandle* w, const std::string& title) {
  if (!UsableX11Window(w)) return;
  const X11Atoms& a = w->session->atoms;
  const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  const int length = static_cast<int>(title.size());
  // WM_NAME is what `xdotool search --name` reads; _NET_WM_NAME is what window managers show.
  XChangeProperty(DisplayOf(w), w->xid, a.wmName, a.utf8String, 8, PropModeReplace, bytes, length);
  XChangeProperty(DisplayOf(w), w->xid, a.netWmName, a.utf8String, 8, PropModeReplace, bytes, length);
}

void RequestX11Paste(UIWindowHandle* w, Time time) {
  if (!UsableX11Window(w)) return;
  const X11Atoms& a = w->session->atoms;
  // This only asks. The text comes later, with a SelectionNotify event, in the pasteTarget
  // property. The time should be that of the event that caused the paste.
  XConvertSelection(DisplayOf(w), a.clipboard, a.utf8String, a.pasteTarget, w->xid, time);
}

// ---- the window calls ----

std::uint32_t GetWindowStyle(UIHandle w) { return w && w->alive ? w->style : 0; }

void SetWindowStyle(UIHandle w, std::uint32_t style) {
  if (!UsableX11Window(w)) return;
  w->style = style;
  ApplyStyleHints(w);
}

// Before mapping the state is a property the window manager reads; afterwards it belongs to the
// window manager and is asked for by a client message. Without one the raise alone counts.
void SetWindowTopmost(UIHandle w) {
  if (!UsableX11Window(w)) return;
  Display* d = DisplayOf(w);
  const X11Atoms& a = w->session->atoms;
  if (!w->mapped) {
    SetAtomProperty(w, a.netWmState, a.netWmStateAbove);
  } else {
    // The message goes to the root window, where the window manager listens. Field 2 stays 0, as
    // only one state is changed.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w->xid;
    e.xclient.message_type = a.netWmState;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
    e.xclient.data.l[1] = static_cast<long>(a.netWmStateAbove);
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(d, w->session->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }
  XRaiseWindow(d, w->xid);
}

bool IsWindowAlive(UIHandle w) { return w && w->alive; }

bool IsWindowIconic(UIHandle w) {
  if (!UsableX11Window(w)) return false;
  const Atom hidden[] = {w->session->atoms.netWmStateHidden};
  return HasNetStates(w, hidden, 1);
}

bool IsWindowZoomed(UIHandle w) {
  if (!UsableX11Window(w)) return false;
  const Atom maximized[] = {w->session->atoms.netWmStateMaxVert, w->session->atoms.netWmStateMaxHorz};
  return HasNetStates(w, maximized, 2);
}

UIPoint ScreenToClientPoint(UIHandle w, UIPoint point) {
  if (!UsableX11Window(w)) return point;
  int x = point.x, y = point.y;
  Window child = 0;
  // Waits for the server's answer, and the window's present place is taken into account. An
  // unusable window gets its point back unchanged.
  XTranslateCoordinates(DisplayOf(w), w->session->root, w->xid, point.x, point.y, &x, &y, &child);
  return {x, y};
}

UIRect GetClientRectOf(UIHandle w) {
  if (!w || !w->alive) return {};
  // Taken from the record without asking the server; the origin is 0, 0 because these are client
  // coordinates.
  return {0, 0, w->width, w->height};
}

// Like SetWindowPos, a new size reaches the window as WM_SIZE before the call returns.
void ResizeWindowTo(UIHandle w, int cx, int cy) {
  if (!UsableX11Window(w)) return;
  // The minimum size wins over the request: 100 with a minimum of 200 gives 200. The 1 keeps the
  // size valid for X when no minimum is set.
  cx = std::max({1, cx, w->minWidth});
  cy = std::max({1, cy, w->minHeight});
  // An unchanged size sends no message, which also ends a resize made from within the size
  // handler.
  if (cx == w->width && cy == w->height) return;
  w->width = cx;
  w->height = cy;
  XResizeWindow(DisplayOf(w), w->xid, static_cast<unsigned>(cx), static_cast<unsigned>(cy));
  // The record already has the new size, so a fixed window's equal minimum and maximum move along
  // with it.
  ApplyStyleHints(w);
  w->dirty = true;
  SendToWindow(w, kWmSize, 0, MakeParam(cx, cy));
}

void SetWindowMinSize(UIHandle w, int cx, int cy) {
  if (!UsableX11Window(w)) return;
  // A negative limit becomes 0, meaning none. A window that is already smaller is not resized by
  // this call.
  w->minWidth = std::max(0, cx);
  w->minHeight = std::max(0, cy);
  ApplyStyleHints(w);
}

void DestroyNativeWindow(UIHandle w) { DestroyX11Window(w, false); }

void SetWindowTimer(UIHandle w, unsigned id, unsigned ms) {
  if (!w || !w->alive) return;
  // Stores the interval and the first due time: 500 set at 10000 is due at 10500. Setting an id
  // again replaces its entry and restarts the wait.
  w->timers[id] = {ms, MonotonicMs() + ms};
}

void KillWindowTimer(UIHandle w, unsigned id) {
  if (w) w->timers.erase(id);
}

void InvalidateWindow(UIHandle w) {
  // Only sets a mark and draws nothing, so repeated calls before the next paint add no work.
  if (w && w->alive) w->dirty = true;
}

// The server grabs the pointer for the window between press and release by itself.
void BeginMouseCapture(UIHandle) {}
void EndMouseCapture(UIHandle) {}
// Leaving is always reported (LeaveNotify).
void TrackMouseLeave(UIHandle) {}
