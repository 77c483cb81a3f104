// window_win.cpp: CWindowWnd and the window calls over user32: class registration, the window
// procedure that hands messages to the object, the modal loop, timers and message boxes. Windows are Unicode
// windows and every text goes through the wide calls (UTF-8 in the layer, UTF-16 at the call), so that titles
// and messages keep their characters whatever the system's ANSI code page.
#include "ui/layer/window_api.h"
#include "ui/layer/window_wnd.h"

#include <windows.h>

#include <algorithm>

#include "ui/layer/win32/backend_win.h"
#include "ui/layer/paint_manager.h"

namespace {

// The smallest tracking size of a window (from the skin), kept as a window property.
constexpr const wchar_t* kMinSizeProperty = L"LumoraMinTrackSize";

CWindowWnd* ObjectOf(HWND hwnd) {
  return reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<CWindowWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self) self->AttachWindow(ToHandle(hwnd));
  } else {
    self = ObjectOf(hwnd);
  }
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    const LRESULT result = self->HandleMessage(msg, wParam, static_cast<UILParam>(lParam));
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    RemovePropW(hwnd, kMinSizeProperty);
    self->DetachWindow(ToHandle(hwnd));
    return result;
  }
  return self->HandleMessage(msg, wParam, static_cast<UILParam>(lParam));
}

HINSTANCE InstanceForClasses() {
  auto instance = static_cast<HINSTANCE>(CPaintManagerUI::GetInstance());
  return instance ? instance : GetModuleHandleW(nullptr);
}

// A class left registered by an earlier load of the module at another address would point at a
// window procedure that is gone: such a class is registered again.
bool RegisterWindowClass(const std::wstring& name, UINT style, HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, name.c_str(), &existing)) {
    if (existing.lpfnWndProc == WindowProc) return true;
    UnregisterClassW(name.c_str(), instance);
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = name.c_str();
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void ApplyMinTrackSize(HWND hwnd, LPARAM lParam) {
  const auto packed = reinterpret_cast<UINT_PTR>(GetPropW(hwnd, kMinSizeProperty));
  if (!packed) return;
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  info->ptMinTrackSize.x = static_cast<LONG>(LOWORD(packed));
  info->ptMinTrackSize.y = static_cast<LONG>(HIWORD(packed));
}

}  // namespace

// ---- CWindowWnd ----

UIHandle CWindowWnd::Create(UIHandle parent, const char* name, std::uint32_t style, std::uint32_t exStyle,
                            int x, int y, int cx, int cy, void* menu) {
  if (m_hWnd) return nullptr;
  const HINSTANCE instance = InstanceForClasses();
  const std::wstring className = WideFromUtf8(GetWindowClassName());
  if (!RegisterWindowClass(className, GetClassStyle(), instance)) return nullptr;
  // WM_NCCREATE records the handle in the object; WM_CREATE runs before this returns.
  const HWND hwnd = CreateWindowExW(exStyle, className.c_str(), WideFromUtf8(name).c_str(), style, x, y, cx, cy,
                                    ToHwnd(parent), static_cast<HMENU>(menu), instance, this);
  return hwnd ? m_hWnd : nullptr;
}

void CWindowWnd::CenterWindow() {
  const HWND hwnd = ToHwnd(m_hWnd);
  if (!IsWindow(hwnd)) return;
  RECT window{};
  GetWindowRect(hwnd, &window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  const int width = window.right - window.left, height = window.bottom - window.top;
  const int x = std::max<int>(area.left, area.left + (area.right - area.left - width) / 2);
  const int y = std::max<int>(area.top, area.top + (area.bottom - area.top - height) / 2);
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

unsigned CWindowWnd::ShowModal() {
  const HWND hwnd = ToHwnd(m_hWnd);
  if (!IsWindow(hwnd)) return closeResult_;
  ShowWindow(hwnd, SW_SHOWNORMAL);
  // A scanner cannot click: the window asks for the keyboard itself.
  SetForegroundWindow(hwnd);
  MSG msg{};
  while (IsWindow(hwnd)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // A quit request belongs to the host's own loop: it is put back for it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return closeResult_;
}

void CWindowWnd::Close(unsigned result) {
  if (m_hWnd) PostMessageW(ToHwnd(m_hWnd), WM_CLOSE, result, 0);
}

UIResult CWindowWnd::HandleMessage(unsigned msg, UIWParam wParam, UILParam lParam) {
  const HWND hwnd = ToHwnd(m_hWnd);
  if (msg == WM_CLOSE) closeResult_ = static_cast<unsigned>(wParam);
  const LRESULT result = DefWindowProcW(hwnd, msg, wParam, static_cast<LPARAM>(lParam));
  if (msg == WM_GETMINMAXINFO) ApplyMinTrackSize(hwnd, static_cast<LPARAM>(lParam));
  return result;
}

CWindowWnd::~CWindowWnd() {
  const HWND hwnd = ToHwnd(m_hWnd);
  if (hwnd && IsWindow(hwnd)) {
    // The object is going: the window is torn down without calling back into it.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    RemovePropW(hwnd, kMinSizeProperty);
    DestroyWindow(hwnd);
  }
  m_hWnd = nullptr;
}

// ---- the window calls ----

std::uint32_t GetWindowStyle(UIHandle w) { return static_cast<std::uint32_t>(GetWindowLongW(ToHwnd(w), GWL_STYLE)); }

void SetWindowStyle(UIHandle w, std::uint32_t style) {
  SetWindowLongW(ToHwnd(w), GWL_STYLE, static_cast<LONG>(style));
}

void SetWindowTopmost(UIHandle w) {
  SetWindowPos(ToHwnd(w), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}

bool IsWindowAlive(UIHandle w) { return w && IsWindow(ToHwnd(w)); }

bool IsWindowIconic(UIHandle w) { return IsIconic(ToHwnd(w)) != FALSE; }

bool IsWindowZoomed(UIHandle w) { return IsZoomed(ToHwnd(w)) != FALSE; }

UIPoint ScreenToClientPoint(UIHandle w, UIPoint point) {
  POINT p{point.x, point.y};
  ScreenToClient(ToHwnd(w), &p);
  return {static_cast<int>(p.x), static_cast<int>(p.y)};
}

UIRect GetClientRectOf(UIHandle w) {
  RECT rc{};
  GetClientRect(ToHwnd(w), &rc);
  return {static_cast<int>(rc.left), static_cast<int>(rc.top), static_cast<int>(rc.right),
          static_cast<int>(rc.bottom)};
}

void ResizeWindowTo(UIHandle w, int cx, int cy) {
  SetWindowPos(ToHwnd(w), nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetWindowMinSize(UIHandle w, int cx, int cy) {
  const auto packed = static_cast<UINT_PTR>(MAKELONG(std::clamp(cx, 0, 0xFFFF), std::clamp(cy, 0, 0xFFFF)));
  SetPropW(ToHwnd(w), kMinSizeProperty, reinterpret_cast<HANDLE>(packed));
}

void DestroyNativeWindow(UIHandle w) { DestroyWindow(ToHwnd(w)); }

void SetWindowTimer(UIHandle w, unsigned id, unsigned ms) { SetTimer(ToHwnd(w), id, ms, nullptr); }

void KillWindowTimer(UIHandle w, unsigned id) { KillTimer(ToHwnd(w), id); }

void InvalidateWindow(UIHandle w) { InvalidateRect(ToHwnd(w), nullptr, FALSE); }

void BeginMouseCapture(UIHandle w) { SetCapture(ToHwnd(w)); }

void EndMouseCapture(UIHandle w) {
  if (GetCapture() == ToHwnd(w)) ReleaseCapture();
}

void TrackMouseLeave(UIHandle w) {
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = ToHwnd(w);
  TrackMouseEvent(&track);
}

int ShowMessageBox(const char* text, const char* caption, unsigned flags) {
  return MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), flags);
}
