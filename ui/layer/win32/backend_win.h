// backend_win.h: what the Win32 files of the layer share: handle conversions, the UTF-8 <-> UTF-16 of the
// wide Win32 calls, and native fonts.
#pragma once

#include <windows.h>

#include <string>

#include "ui/layer/render.h"
#include "ui/layer/ui_defs.h"

inline HWND ToHwnd(UIHandle window) { return reinterpret_cast<HWND>(window); }
inline UIHandle ToHandle(HWND window) { return reinterpret_cast<UIHandle>(window); }

inline COLORREF ToColorRef(UIColor color) {
  return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

// The layer's texts are UTF-8; the window calls take and give UTF-16 (the wide calls, whatever the system's
// ANSI code page). Bytes that are no UTF-8 become U+FFFD.
inline std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &wide[0], units);
  return wide;
}

inline std::wstring WideFromUtf8(const char* text) { return WideFromUtf8(std::string(text ? text : "")); }

inline std::string Utf8FromWide(const wchar_t* wide, int units) {
  if (!wide || units <= 0) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, units, &text[0], bytes, nullptr, nullptr);
  return text;
}

// The GDI font for a skin font, owned by the cache (render_win.cpp).
HFONT FontHandleOf(UIFontCache* cache, const UIFontSpec& font);
