// window_api.h: the Win32-shaped window calls of the layer and the scan window, one backend per
// platform (window_win.cpp over user32, window_x11.cpp over Xlib).
#pragma once

#include <cstdint>

#include "ui/layer/ui_defs.h"

// The window's style bits (GetWindowLong with GWL_STYLE) and their replacement (SetWindowLong).
// On X11 the bits choose the window manager's treatment: no WS_CAPTION means no decorations,
// WS_THICKFRAME means resizable.
std::uint32_t GetWindowStyle(UIHandle window);
void SetWindowStyle(UIHandle window, std::uint32_t style);

// Keeps the window above the others (SetWindowPos with HWND_TOPMOST, SWP_NOSIZE | SWP_NOMOVE).
void SetWindowTopmost(UIHandle window);

bool IsWindowAlive(UIHandle window);
bool IsWindowIconic(UIHandle window);
bool IsWindowZoomed(UIHandle window);
UIPoint ScreenToClientPoint(UIHandle window, UIPoint point);
UIRect GetClientRectOf(UIHandle window);  // left and top 0
void ResizeWindowTo(UIHandle window, int cx, int cy);
void SetWindowMinSize(UIHandle window, int cx, int cy);
void DestroyNativeWindow(UIHandle window);

// A window timer without callback: WM_TIMER with `id` every `ms` milliseconds until killed; a
// second SetWindowTimer with the same id replaces the first and starts its count again.
void SetWindowTimer(UIHandle window, unsigned id, unsigned ms);
void KillWindowTimer(UIHandle window, unsigned id);

void InvalidateWindow(UIHandle window);
void BeginMouseCapture(UIHandle window);
void EndMouseCapture(UIHandle window);
void TrackMouseLeave(UIHandle window);

// A message box without owner window (MessageBox(NULL, ...)); texts in UTF-8, the layer's encoding.
// Answers kIdOk, or 0 when no box could be shown.
int ShowMessageBox(const char* text, const char* caption, unsigned flags);
