// render.h: drawing a window's controls: fonts, the render target and its few primitives.
#pragma once

#include <memory>
#include <string>

#include "ui/layer/ui_defs.h"

// A font as a skin names it: family, pixel size, weight.
struct UIFontSpec {
  std::string name;
  int size = 14;
  bool bold = false;
};

enum class UIAlign { kLeft, kCenter, kRight };

// The native fonts of one window, opened on first use (render_x11.cpp / render_win.cpp).
class UIFontCache;
UIFontCache* CreateFontCache(UIHandle window);
void DestroyFontCache(UIFontCache* cache);
// Width in pixels of a one-line text (a layer text) in a font.
int MeasureTextWidth(UIFontCache* cache, const UIFontSpec& font, const std::string& text);

// One paint of a window: drawing goes to an off-screen image that the object's destruction puts
// on the window.
class UIRender {
 public:
  virtual ~UIRender() = default;

  virtual void FillRect(const UIRect& rect, UIColor color) = 0;
  // One line of text starting at x, centred vertically in `clip` and cut off at its edges.
  virtual void DrawTextAt(const UIRect& clip, int x, const std::string& text, const UIFontSpec& font,
                          UIColor color) = 0;
  virtual int TextWidth(const std::string& text, const UIFontSpec& font) = 0;
  virtual int TextHeight(const UIFontSpec& font) = 0;

  // A frame of `width` pixels inside `rect`.
  void FrameRect(const UIRect& rect, UIColor color, int width);
  // One line of text aligned in `rect` and cut off at its edges.
  void DrawText(const UIRect& rect, const std::string& text, const UIFontSpec& font, UIColor color,
                UIAlign align);
};

// Starts a paint of the whole client area; answers nullptr when the window cannot be drawn.
std::unique_ptr<UIRender> BeginWindowPaint(UIHandle window, UIFontCache* fonts);
