// ui_defs.h: the window layer's basic types and the Win32 values (messages, styles, codes) it speaks.
#pragma once

#include <cstdint>

// A native window: an HWND on Windows, the X11 backend's window record elsewhere.
struct UIWindowHandle;
using UIHandle = UIWindowHandle*;

// The module's instance: its HINSTANCE on Windows, an address inside the module elsewhere.
using UIInstance = void*;

using UIWParam = std::uintptr_t;
using UILParam = std::intptr_t;
using UIResult = std::intptr_t;

struct UIPoint {
  int x = 0, y = 0;
};

struct UISize {
  int cx = 0, cy = 0;
};

struct UIRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(UIPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// 0xAARRGGBB.
using UIColor = std::uint32_t;

// Messages, with the values of the Win32 WM_ constants. The X11 backend raises the ones its
// events stand for; the others arrive on Windows only.
constexpr unsigned kWmCreate = 0x0001;
constexpr unsigned kWmDestroy = 0x0002;
constexpr unsigned kWmSize = 0x0005;
constexpr unsigned kWmSetFocus = 0x0007;
constexpr unsigned kWmKillFocus = 0x0008;
constexpr unsigned kWmPaint = 0x000F;
constexpr unsigned kWmClose = 0x0010;
constexpr unsigned kWmEraseBkgnd = 0x0014;
constexpr unsigned kWmNcDestroy = 0x0082;
constexpr unsigned kWmNcCalcSize = 0x0083;
constexpr unsigned kWmNcHitTest = 0x0084;
constexpr unsigned kWmNcPaint = 0x0085;
constexpr unsigned kWmNcActivate = 0x0086;
constexpr unsigned kWmKeyDown = 0x0100;
constexpr unsigned kWmSysKeyDown = 0x0104;
constexpr unsigned kWmCommand = 0x0111;
constexpr unsigned kWmSysCommand = 0x0112;
constexpr unsigned kWmTimer = 0x0113;
constexpr unsigned kWmCtlColorEdit = 0x0133;
constexpr unsigned kWmCtlColorStatic = 0x0138;
constexpr unsigned kWmMouseMove = 0x0200;
constexpr unsigned kWmLButtonDown = 0x0201;
constexpr unsigned kWmLButtonUp = 0x0202;
constexpr unsigned kWmMouseLeave = 0x02A3;

// WM_SYSCOMMAND's close request (SC_CLOSE).
constexpr UIWParam kScClose = 0xF060;

// Window styles (WS_), extended styles (WS_EX_) and the default position (CW_USEDEFAULT).
constexpr std::uint32_t kWsVisible = 0x10000000;
constexpr std::uint32_t kWsOverlappedWindow = 0x00CF0000;
constexpr std::uint32_t kWsCaption = 0x00C00000;
constexpr std::uint32_t kWsSysMenu = 0x00080000;
constexpr std::uint32_t kWsThickFrame = 0x00040000;
constexpr std::uint32_t kWsClipSiblings = 0x04000000;
constexpr std::uint32_t kWsClipChildren = 0x02000000;
constexpr std::uint32_t kWsPopup = 0x80000000;
constexpr std::uint32_t kWsExWindowEdge = 0x00000100;
constexpr int kCwUseDefault = static_cast<int>(0x80000000u);

// Hit-test codes (HT).
constexpr UIResult kHtClient = 1;
constexpr UIResult kHtCaption = 2;
constexpr UIResult kHtLeft = 10;
constexpr UIResult kHtRight = 11;
constexpr UIResult kHtTop = 12;
constexpr UIResult kHtTopLeft = 13;
constexpr UIResult kHtTopRight = 14;
constexpr UIResult kHtBottom = 15;
constexpr UIResult kHtBottomLeft = 16;
constexpr UIResult kHtBottomRight = 17;

// Virtual-key codes (VK).
constexpr UIWParam kVkReturn = 0x0D;
constexpr UIWParam kVkEscape = 0x1B;
constexpr UIWParam kVkSpace = 0x20;
constexpr UIWParam kVk1 = 0x31;
constexpr UIWParam kVk2 = 0x32;
constexpr UIWParam kVk3 = 0x33;
constexpr UIWParam kVkF4 = 0x73;

// Message-box flags (MB_) and answer (IDOK).
constexpr unsigned kMbOk = 0x00000000;
constexpr unsigned kMbSystemModal = 0x00001000;
constexpr int kIdOk = 1;

// The two 16-bit halves of a message parameter, as signed values (GET_X_LPARAM, GET_Y_LPARAM).
inline int LowSigned16(UILParam value) { return static_cast<std::int16_t>(value & 0xFFFF); }
inline int HighSigned16(UILParam value) { return static_cast<std::int16_t>((value >> 16) & 0xFFFF); }
inline UILParam MakeParam(int low, int high) {
  return static_cast<UILParam>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                               static_cast<std::uint32_t>(low & 0xFFFF));
}
