// events_x11.cpp: the modal loop over the X connection and the translation of X events into the
// window messages of the layer (keys, mouse, caption drag and border resize, close, paste).
#include "ui/layer/x11/backend_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>

#include "ui/layer/paint_manager.h"
#include "ui/layer/window_api.h"

namespace {

// The longest single wait; the loop wakes for timers and the connection before that.
constexpr int kMaxWaitMs = 500;

// Bit 29 of a key message's lParam: the Alt key was down.
constexpr UILParam kAltDown = UILParam{1} << 29;

// ---- loop steps ----

bool RunPostedMessage(X11Session& s) {
  if (s.posted.empty()) return false;
  const X11Posted p = s.posted.front();
  // Taken off the queue before it is sent: the handler may post more messages or run a loop of its
  // own, which must not find this one again.
  s.posted.pop_front();
  SendToWindow(p.window, p.msg, p.wParam, p.lParam);
  return true;
}

bool MapPendingWindows(X11Session& s) {
  bool mapped = false;
  for (auto& w : s.windows) {
    if (w->alive && w->mapPending) {
      MapX11Window(w.get());
      mapped = true;
    }
  }
  return mapped;
}

bool PaintDirtyWindows(X11Session& s) {
  bool painted = false;
  // Goes by index because a paint handler may open a window and so grow the vector, which would
  // break an iterator. The record itself stays in place, as the vector holds pointers.
  for (std::size_t i = 0; i < s.windows.size(); ++i) {
    UIWindowHandle* w = s.windows[i].get();
    // A dirty window that is not mapped keeps its flag and is painted once it is mapped.
    if (!w->alive || !w->mapped || !w->dirty) continue;
    // Cleared before the paint, so that an invalidation made while painting leads to another
    // paint.
    w->dirty = false;
    SendToWindow(w, kWmPaint, 0, 0);
    painted = true;
  }
  return painted;
}

// The window and timer that are due first, if any.
UIWindowHandle* EarliestTimer(X11Session& s, unsigned& id, std::int64_t& dueMs) {
  // `id` and `dueMs` are written only when a timer is found, so callers must test the returned
  // window before they use them. Of timers due at the same time, the first one met wins.
  UIWindowHandle* earliest = nullptr;
  for (auto& w : s.windows) {
    if (!w->alive) continue;
    for (const auto& [timerId, timer] : w->timers) {
      if (!earliest || timer.dueMs < dueMs) {
        earliest = w.get();
        id = timerId;
        dueMs = timer.dueMs;
      }
    }
  }
  return earliest;
}

// Fires at most one timer a call, so that the loop looks at messages and events again before the
// next one.
bool FireDueTimer(X11Session& s) {
  unsigned id = 0;
  std::int64_t dueMs = 0;
  UIWindowHandle* w = EarliestTimer(s, id, dueMs);
  const std::int64_t now = MonotonicMs();
  if (!w || dueMs > now) return false;
  // Counted from now, not from the missed time: a 100 ms timer due at 1000 and fired at 1350 is
  // next due at 1450, with no burst to catch up. Set before the message is sent, because the
  // handler may kill or replace the timer.
  w->timers[id].dueMs = now + w->timers[id].intervalMs;  // a window timer repeats until killed
  SendToWindow(w, kWmTimer, id, 0);
  return true;
}

int NextWaitMs(X11Session& s) {
  unsigned id = 0;
  std::int64_t dueMs = 0;
  if (!EarliestTimer(s, id, dueMs)) return kMaxWaitMs;
  // A timer due in 120 ms gives 120, one due in 3000 ms gives 500, and an overdue one gives 0,
  // which makes the poll return at once.
  return static_cast<int>(std::clamp<std::int64_t>(dueMs - MonotonicMs(), 0, kMaxWaitMs));
}

// The poll sees the socket, not events Xlib has already read into its queue, so the loop calls
// this after XPending has found none. The result is not needed: the loop checks everything again,
// whether data came or the time ran out.
void WaitForConnection(X11Session& s, int timeoutMs) {
  pollfd fd{ConnectionNumber(s.display), POLLIN, 0};
  poll(&fd, 1, timeoutMs);
}

// ---- keys ----

struct KeyMapping {
  // A run of keysyms, both ends included, whose codes count up from `vk`.
  KeySym first, last;
  UIWParam vk;
};

// Keysyms (unshifted, as the key is labelled) to virtual-key codes. Digits of the numeric
// keypad keep their own codes, so only the main keyboard's digits are 0x30-0x39.
const KeyMapping kKeyMappings[] = {
    {XK_0, XK_9, 0x30},           {XK_a, XK_z, 0x41},           {XK_A, XK_Z, 0x41},
    {XK_KP_0, XK_KP_9, 0x60},     {XK_F1, XK_F12, 0x70},        {XK_BackSpace, XK_BackSpace, 0x08},
    {XK_Tab, XK_Tab, 0x09},       {XK_Return, XK_Return, 0x0D}, {XK_KP_Enter, XK_KP_Enter, 0x0D},
    {XK_Escape, XK_Escape, 0x1B}, {XK_space, XK_space, 0x20},   {XK_Page_Up, XK_Page_Up, 0x21},
    {XK_Page_Down, XK_Page_Down, 0x22}, {XK_End, XK_End, 0x23}, {XK_Home, XK_Home, 0x24},
    {XK_Left, XK_Left, 0x25},     {XK_Up, XK_Up, 0x26},         {XK_Right, XK_Right, 0x27},
    {XK_Down, XK_Down, 0x28},     {XK_Insert, XK_Insert, 0x2D}, {XK_Delete, XK_Delete, 0x2E},
    {XK_KP_End, XK_KP_End, 0x23}, {XK_KP_Down, XK_KP_Down, 0x28}, {XK_KP_Next, XK_KP_Next, 0x22},
    {XK_KP_Left, XK_KP_Left, 0x25}, {XK_KP_Begin, XK_KP_Begin, 0x0C}, {XK_KP_Right, XK_KP_Right, 0x27},
    {XK_KP_Home, XK_KP_Home, 0x24}, {XK_KP_Up, XK_KP_Up, 0x26}, {XK_KP_Prior, XK_KP_Prior, 0x21},
    {XK_KP_Insert, XK_KP_Insert, 0x2D}, {XK_KP_Delete, XK_KP_Delete, 0x2E},
    {XK_Shift_L, XK_Shift_R, 0x10}, {XK_Control_L, XK_Control_R, 0x11}, {XK_Alt_L, XK_Alt_R, 0x12},
};

UIWParam VirtualKeyOf(KeySym keysym) {
  for (const KeyMapping& m : kKeyMappings) {
    // The distance from the start of the run is added to its code: XK_c is 2 past XK_a and gives
    // 0x43, XK_F3 gives 0x72. A keysym in no run gives 0, which OnKeyPress takes as no message to
    // send.
    if (keysym >= m.first && keysym <= m.last) return m.vk + (keysym - m.first);
  }
  return 0;
}

// Alt combinations go to the window as system keys (Alt+F4 closes it) whatever has the focus;
// other keys go to a focused field if there is one, else to the window as WM_KEYDOWN.
void OnKeyPress(UIWindowHandle* w, XKeyEvent& event) {
  char buffer[16];
  KeySym keysym = NoSymbol;
  // Two views of the same key: this call applies Shift and the locks and gives the typed text, for
  // a field; the lookup at index 0 below ignores them, for the key codes. On a US layout Shift+1
  // types "!" while the key stays XK_1, code 0x31.
  const int n = XLookupString(&event, buffer, sizeof buffer, &keysym, nullptr);
  const KeySym key = XLookupKeysym(&event, 0);
  // An X event's state holds the modifiers from just before it, so the press of Alt itself has to
  // be recognised by its keysym.
  const bool alt = (event.state & Mod1Mask) != 0 || key == XK_Alt_L || key == XK_Alt_R;
  const UIWParam vk = VirtualKeyOf(key);
  if (alt) {
    if (vk) SendToWindow(w, kWmSysKeyDown, vk, kAltDown);
    return;
  }
  if (w->input) {
    // Xlib without a locale types Latin-1 for keys beyond ASCII; a scanner types ASCII only.
    std::string text;
    if (n == 1 && static_cast<unsigned char>(buffer[0]) < 0x80) text.assign(buffer, 1);
    // With a field registered, the key ends here even if the field does not accept it; the window
    // gets no WM_KEYDOWN.
    if (w->input->AcceptsInput()) w->input->OnKey(keysym, text, event.state, event.time);
    return;
  }
  if (vk) SendToWindow(w, kWmKeyDown, vk, 1);
}

// ---- mouse ----

bool IsBorder(UIResult hit) { return hit >= kHtLeft && hit <= kHtBottomRight; }

// -1 stands for the default cursor, which the caption and the inside of the window get.
int CursorShapeOf(UIResult hit) {
  switch (hit) {
    case kHtLeft:
    case kHtRight:
      return XC_sb_h_double_arrow;
    case kHtTop:
    case kHtBottom:
      return XC_sb_v_double_arrow;
    case kHtTopLeft:
      return XC_top_left_corner;
    case kHtTopRight:
      return XC_top_right_corner;
    case kHtBottomLeft:
      return XC_bottom_left_corner;
    case kHtBottomRight:
      return XC_bottom_right_corner;
    default:
      return -1;
  }
}

// Asks the window's own handler which part lies under the pointer. The point is in root
// coordinates, as WM_NCHITTEST takes it on Windows.
UIResult HitTest(UIWindowHandle* w, int rootX, int rootY) {
  return SendToWindow(w, kWmNcHitTest, 0, MakeParam(rootX, rootY));
}

void OnButtonPress(UIWindowHandle* w, const XButtonEvent& event) {
  if (event.button != Button1) return;
  const UIResult hit = HitTest(w, event.x_root, event.y_root);
  if (hit == kHtCaption || IsBorder(hit)) {
    // The window moves or resizes itself while the button is down: there may be no window
    // manager to do it.
    int x = 0, y = 0;
    Window child = 0;
    // Asks the server where the window's corner is on the root, since a window manager may have
    // put it inside a frame and its own position would then be relative to that frame.
    XTranslateCoordinates(w->session->display, w->xid, w->session->root, 0, 0, &x, &y, &child);
    w->dragCode = static_cast<int>(hit);
    w->dragStartX = event.x_root;
    w->dragStartY = event.y_root;
    w->dragStartRect = {x, y, x + w->width, y + w->height};
    return;
  }
  SendToWindow(w, kWmLButtonDown, 1, MakeParam(event.x, event.y));
}

// Works from the rectangle and pointer position at the press, not from the last motion, so merged
// or skipped motion events add no drift.
void DragTo(UIWindowHandle* w, int rootX, int rootY) {
  const int dx = rootX - w->dragStartX, dy = rootY - w->dragStartY;
  UIRect r = w->dragStartRect;
  if (w->dragCode == kHtCaption) {
    XMoveWindow(w->session->display, w->xid, r.left + dx, r.top + dy);
    return;
  }
  const int minW = std::max(1, w->minWidth), minH = std::max(1, w->minHeight);
  const int code = w->dragCode;
  // The edge being dragged stops at the minimum size while the opposite one stays put: with left
  // 100, right 500 and a minimum of 300, a drag of 250 to the right stops left at 200, not 350.
  if (code == kHtLeft || code == kHtTopLeft || code == kHtBottomLeft) r.left = std::min(r.left + dx, r.right - minW);
  if (code == kHtRight || code == kHtTopRight || code == kHtBottomRight) r.right = std::max(r.right + dx, r.left + minW);
  if (code == kHtTop || code == kHtTopLeft || code == kHtTopRight) r.top = std::min(r.top + dy, r.bottom - minH);
  if (code == kHtBottom || code == kHtBottomLeft || code == kHtBottomRight) r.bottom = std::max(r.bottom + dy, r.top + minH);
  XMoveWindow(w->session->display, w->xid, r.left, r.top);
  ResizeWindowTo(w, r.Width(), r.Height());
}

void OnMotion(UIWindowHandle* w, XMotionEvent event) {
  // Only the motion events right behind this one are merged: one past a button event would
  // move the pointer across the press or release.
  Display* d = w->session->display;
  XEvent next;
  // QueuedAlready looks at events Xlib has already read, without reading from the connection, so
  // the merging cannot keep waiting for more motion.
  while (XEventsQueued(d, QueuedAlready) > 0) {
    XPeekEvent(d, &next);
    // Peeked first, so that an event of another kind or window stays in the queue for the main
    // loop.
    if (next.type != MotionNotify || next.xmotion.window != w->xid) break;
    XNextEvent(d, &next);
    event = next.xmotion;
  }
  if (w->dragCode) {
    // During a drag the window gets no mouse moves.
    DragTo(w, event.x_root, event.y_root);
    return;
  }
  // The cursor keeps its shape while the button is down, even if the pointer crosses a border.
  if (!(event.state & Button1Mask)) SetX11Cursor(w, CursorShapeOf(HitTest(w, event.x_root, event.y_root)));
  SendToWindow(w, kWmMouseMove, 0, MakeParam(event.x, event.y));
}

void OnButtonRelease(UIWindowHandle* w, const XButtonEvent& event) {
  if (event.button != Button1) return;
  // The press that began the drag was not sent to the window, so its release is not sent either.
  if (w->dragCode) {
    w->dragCode = 0;
    return;
  }
  SendToWindow(w, kWmLButtonUp, 0, MakeParam(event.x, event.y));
}

// ---- the rest ----

void OnConfigure(UIWindowHandle* w, const XConfigureEvent& event) {
  // A pure move also arrives as ConfigureNotify; without a change of size there is nothing to lay
  // out or paint.
  if (event.width == w->width && event.height == w->height) return;
  w->width = event.width;
  w->height = event.height;
  w->dirty = true;
  SendToWindow(w, kWmSize, 0, MakeParam(event.width, event.height));
}

void OnSelection(UIWindowHandle* w, const XSelectionEvent& event) {
  // No property means that the clipboard's owner could not deliver the text in the requested form.
  if (event.property == None) return;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // XGetWindowProperty counts its length in units of 32 bits, hence the division by 4.
  const long maxLongs = static_cast<long>(CPaintManagerUI::GetLongestPaste() / 4);
  if (XGetWindowProperty(w->session->display, w->xid, event.property, 0, maxLongs, True, AnyPropertyType,
                         &type, &format, &n, &after, &data) != Success) {
    return;
  }
  // Large transfers (INCR) are not taken: a scan is short.
  std::string text;
  // An INCR announcement has a different type and so leaves the text empty. The bytes are copied,
  // so Xlib's buffer can be freed before the paste is delivered.
  if (data && format == 8 && type == w->session->atoms.utf8String) text.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  // The answer comes some time after the request, so the field is looked up now: the focus may
  // have moved or gone meanwhile.
  if (!text.empty() && w->input && w->input->AcceptsInput()) w->input->OnPaste(text);
}

void OnClientMessage(UIWindowHandle* w, const XClientMessageEvent& event) {
  const X11Atoms& a = w->session->atoms;
  if (event.message_type == a.wmProtocols && event.format == 32 &&
      static_cast<Atom>(event.data.l[0]) == a.wmDeleteWindow) {
    // The window manager's close button becomes the close command of the system menu, so the
    // window's handler decides what happens.
    SendToWindow(w, kWmSysCommand, kScClose, 0);
  }
}

void OnFocus(UIWindowHandle* w, const XFocusChangeEvent& event, bool in) {
  // NotifyPointer reports that the pointer happens to be in the window while the root has the
  // focus; the window itself has not gained or lost the keyboard.
  if (event.detail == NotifyPointer) return;
  w->hasFocus = in;
  // The field's caret is drawn only with the focus, so both changes need a paint.
  w->dirty = true;
}

}  // namespace

// Each step that did something starts the round again, which sets the order: posted messages, then
// X events, then mapping, painting and timers, and a wait only when all are idle. Painting after
// the events lets several invalidations end in one paint. `window` must be a record of this
// session, as its `alive` flag ends the loop.
void RunX11Loop(X11Session& s, UIWindowHandle* window) {
  ++s.loopDepth;
  while (window->alive && !s.connectionLost) {
    if (RunPostedMessage(s)) continue;
    // Sends the requests Xlib has buffered, so they do not sit there during the wait. Talking to
    // the server can reveal a lost connection, hence the check after it and again after XPending.
    XFlush(s.display);
    if (s.connectionLost) break;
    if (XPending(s.display) > 0) {
      XEvent event;
      XNextEvent(s.display, &event);
      DispatchX11Event(s, event);
      continue;
    }
    if (s.connectionLost) break;
    if (MapPendingWindows(s) || PaintDirtyWindows(s) || FireDueTimer(s)) continue;
    WaitForConnection(s, NextWaitMs(s));
  }
  // Lowered first, because the session is not closed while a loop is counted as running.
  --s.loopDepth;
  CloseUnusedX11Session();  // `s` may be gone after this
}

void DispatchX11Event(X11Session& s, XEvent& event) {
  // Concerns the keyboard and no particular window, so it is handled before the window lookup.
  // Without the refresh, Xlib would go on translating keys by the old layout.
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);
    return;
  }
  UIWindowHandle* w = FindX11Window(s, event.xany.window);
  // Events for a window without a record are dropped.
  if (!w) return;
  switch (event.type) {
    case Expose:
      w->dirty = true;
      break;
    case ConfigureNotify:
      OnConfigure(w, event.xconfigure);
      break;
    case MapNotify:
      w->mapped = true;
      w->mapRequested = false;
      w->dirty = true;
      // The X server refuses the input focus to a window that is not viewable, so the request has
      // waited for this event.
      if (w->focusOnMap) {
        w->focusOnMap = false;
        FocusX11Window(w);
      }
      break;
    case UnmapNotify:
      w->mapped = false;
      break;
    case DestroyNotify:
      // The lookup went by the window the event was reported to, which can be a parent; this
      // compares the one that was destroyed. `true` says that the X window is already gone.
      if (event.xdestroywindow.window == w->xid) DestroyX11Window(w, true);
      break;
    case ClientMessage:
      OnClientMessage(w, event.xclient);
      break;
    case FocusIn:
      OnFocus(w, event.xfocus, true);
      break;
    case FocusOut:
      OnFocus(w, event.xfocus, false);
      break;
    case KeyPress:
      OnKeyPress(w, event.xkey);
      break;
    case ButtonPress:
      OnButtonPress(w, event.xbutton);
      break;
    case ButtonRelease:
      OnButtonRelease(w, event.xbutton);
      break;
    case MotionNotify:
      OnMotion(w, event.xmotion);
      break;
    case LeaveNotify:
      // Grabs also produce LeaveNotify, with another mode, though the pointer has not moved out.
      // During a drag the pointer may briefly outrun the window, which is no real leave either.
      if (!w->dragCode && event.xcrossing.mode == NotifyNormal) SendToWindow(w, kWmMouseLeave, 0, 0);
      break;
    case SelectionNotify:
      OnSelection(w, event.xselection);
      break;
    default:
      break;
  }
}
