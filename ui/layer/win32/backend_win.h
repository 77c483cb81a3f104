// backend_win.h: what the Win32 files of the layer share: handle conversions and native fonts.
#pragma once

#include <windows.h>

#include "ui/layer/render.h"
#include "ui/layer/ui_defs.h"

inline HWND ToHwnd(UIHandle window) { return reinterpret_cast<HWND>(window); }
inline UIHandle ToHandle(HWND window) { return reinterpret_cast<UIHandle>(window); }

inline COLORREF ToColorRef(UIColor color) {
  return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

// The GDI font for a skin font, owned by the cache (render_win.cpp).
HFONT FontHandleOf(UIFontCache* cache, const UIFontSpec& font);
