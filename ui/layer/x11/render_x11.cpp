// render_x11.cpp: drawing on X11 with Xft: fonts through fontconfig, an off-screen pixmap per
// paint copied to the window at the end.
#include "ui/layer/render.h"

#include <X11/Xft/Xft.h>

#include <map>

#include "ui/layer/x11/backend_x11.h"

// Paints a window through Xft into a pixmap and copies the result to the window when the render
// object is destroyed. BeginWindowPaint hands out that object, and its text calls find their fonts
// in a UIFontCache, which keeps the fonts it has opened until DestroyFontCache. MeasureTextWidth
// uses the same lookup outside a paint, so measured and drawn widths agree. A cache is tied to one
// session and yields no font once that session is not the current one or has lost its connection.
class UIFontCache {
 public:
  X11Session* session = nullptr;
  std::map<std::string, XftFont*> fonts;
};

namespace {

constexpr const char* kFallbackFamily = "sans-serif";

// The pointer is compared before it is followed: a cache can outlive its session, and
// connectionLost may only be read once the session is known to be the current one.
bool SessionUsable(const X11Session* s) { return s && s == CurrentX11Session() && !s->connectionLost; }

// Sizes are in pixels, and a size of 0 or less becomes 14. Text that is not bold asks for medium
// weight.
XftFont* OpenFont(X11Session& s, const std::string& family, const UIFontSpec& spec) {
  return XftFontOpen(s.display, s.screen, XFT_FAMILY, XftTypeString, family.c_str(), XFT_PIXEL_SIZE,
                     XftTypeDouble, static_cast<double>(spec.size > 0 ? spec.size : 14), XFT_WEIGHT,
                     XftTypeInteger, spec.bold ? XFT_WEIGHT_BOLD : XFT_WEIGHT_MEDIUM, nullptr);
}

XftFont* FontOf(UIFontCache* cache, const UIFontSpec& spec) {
  if (!cache || !SessionUsable(cache->session)) return nullptr;
  // The line feed parts the name from the size: family A at 14 bold gives "A", a line feed and
  // "14b".
  const std::string key = spec.name + '\n' + std::to_string(spec.size) + (spec.bold ? "b" : "");
  auto it = cache->fonts.find(key);
  if (it != cache->fonts.end()) return it->second;
  XftFont* font = OpenFont(*cache->session, spec.name.empty() ? kFallbackFamily : spec.name, spec);
  if (!font) font = OpenFont(*cache->session, kFallbackFamily, spec);
  // A fallback font is stored under the requested key, so the failed family is not tried again. A
  // null result is not stored, and the next call tries anew.
  if (font) cache->fonts.emplace(key, font);
  return font;
}

int WidthOf(X11Session& s, XftFont* font, const std::string& text) {
  if (!font || text.empty()) return 0;
  XGlyphInfo extents{};
  XftTextExtentsUtf8(s.display, font, reinterpret_cast<const FcChar8*>(text.data()),
                     static_cast<int>(text.size()), &extents);
  // xOff is the advance to the next pen position, not the inked width, so trailing spaces count.
  return extents.xOff;
}

class X11Render final : public UIRender {
 public:
  X11Render(UIWindowHandle* window, UIFontCache* fonts) : window_(window), s_(*window->session), fonts_(fonts) {
    Display* d = s_.display;
    // The pixmap has the default depth, as XCopyArea needs source and window to be equally deep.
    // Its contents start undefined, so a paint has to cover the whole area.
    pixmap_ = XCreatePixmap(d, window->xid, static_cast<unsigned>(window->width),
                            static_cast<unsigned>(window->height),
                            static_cast<unsigned>(DefaultDepth(d, s_.screen)));
    draw_ = XftDrawCreate(d, pixmap_, DefaultVisual(d, s_.screen), DefaultColormap(d, s_.screen));
  }

  ~X11Render() override {
    Display* d = s_.display;
    // A window destroyed during the paint, or a lost connection, skips the copy; the drawing
    // objects are still released.
    if (!s_.connectionLost && window_->alive) {
      GC gc = XCreateGC(d, window_->xid, 0, nullptr);
      XCopyArea(d, pixmap_, window_->xid, gc, 0, 0, static_cast<unsigned>(window_->width),
                static_cast<unsigned>(window_->height), 0, 0);
      XFreeGC(d, gc);
    }
    // The Xft drawable refers to the pixmap and therefore goes first.
    if (draw_) XftDrawDestroy(draw_);
    XFreePixmap(d, pixmap_);
  }

  void FillRect(const UIRect& rect, UIColor color) override {
    // A negative width or height would turn into a huge number in the unsigned casts below.
    if (!draw_ || rect.Width() <= 0 || rect.Height() <= 0) return;
    XftColor c;
    if (!AllocColor(color, c)) return;
    XftDrawRect(draw_, &c, rect.left, rect.top, static_cast<unsigned>(rect.Width()),
                static_cast<unsigned>(rect.Height()));
    FreeColor(c);
  }

  void DrawTextAt(const UIRect& clip, int x, const std::string& text, const UIFontSpec& spec,
                  UIColor color) override {
    XftFont* font = FontOf(fonts_, spec);
    if (!draw_ || !font || text.empty() || clip.Width() <= 0 || clip.Height() <= 0) return;
    XftColor c;
    if (!AllocColor(color, c)) return;
    XRectangle r{static_cast<short>(clip.left), static_cast<short>(clip.top),
                 static_cast<unsigned short>(clip.Width()), static_cast<unsigned short>(clip.Height())};
    XftDrawSetClipRectangles(draw_, 0, 0, &r, 1);
    // Centres the line vertically and steps down to its baseline. With top 10, height 32, ascent
    // 15 and descent 4 this is 10 + 6 + 15 = 31.
    const int baseline = clip.top + (clip.Height() - (font->ascent + font->descent)) / 2 + font->ascent;
    XftDrawStringUtf8(draw_, &c, font, x, baseline, reinterpret_cast<const FcChar8*>(text.data()),
                      static_cast<int>(text.size()));
    // The drawable is shared by the whole paint, so a clip left behind would cut off later fills.
    XftDrawSetClip(draw_, nullptr);
    FreeColor(c);
  }

  int TextWidth(const std::string& text, const UIFontSpec& spec) override {
    return WidthOf(s_, FontOf(fonts_, spec), text);
  }

  int TextHeight(const UIFontSpec& spec) override {
    XftFont* font = FontOf(fonts_, spec);
    return font ? font->ascent + font->descent : 0;
  }

 private:
  bool AllocColor(UIColor color, XftColor& out) {
    XRenderColor value;
    // Multiplying by 257 repeats the byte in both halves of the 16-bit channel: 0x1F becomes
    // 0x1F1F and 0xFF becomes 0xFFFF. The alpha byte of the colour is ignored and drawing is
    // opaque.
    value.red = static_cast<unsigned short>(((color >> 16) & 0xFF) * 257);
    value.green = static_cast<unsigned short>(((color >> 8) & 0xFF) * 257);
    value.blue = static_cast<unsigned short>((color & 0xFF) * 257);
    value.alpha = 0xFFFF;
    return XftColorAllocValue(s_.display, DefaultVisual(s_.display, s_.screen),
                              DefaultColormap(s_.display, s_.screen), &value, &out);
  }

  void FreeColor(XftColor& c) {
    XftColorFree(s_.display, DefaultVisual(s_.display, s_.screen), DefaultColormap(s_.display, s_.screen), &c);
  }

  UIWindowHandle* window_;
  X11Session& s_;
  UIFontCache* fonts_;
  Pixmap pixmap_ = 0;
  XftDraw* draw_ = nullptr;
};

}  // namespace

UIFontCache* CreateFontCache(UIHandle window) {
  auto* cache = new UIFontCache;
  // Without a window the current session is used. If there is none either, the cache stays without
  // fonts and measures 0.
  cache->session = window ? window->session : CurrentX11Session();
  return cache;
}

void DestroyFontCache(UIFontCache* cache) {
  if (!cache) return;
  // Also after a lost connection: Xlib sends nothing then, and Xft frees the fonts' memory (a
  // font of a CJK face holds several hundred kilobytes).
  if (cache->session && cache->session == CurrentX11Session()) {
    for (auto& [key, font] : cache->fonts) XftFontClose(cache->session->display, font);
  }
  // With the session already closed the display is gone too, and only the table of font pointers
  // is freed.
  delete cache;
}

int MeasureTextWidth(UIFontCache* cache, const UIFontSpec& font, const std::string& text) {
  XftFont* xft = FontOf(cache, font);
  return xft ? WidthOf(*cache->session, xft, text) : 0;
}

// The caller must expect null, for a window that is gone or has no area. Destroying the returned
// object is what shows the picture.
std::unique_ptr<UIRender> BeginWindowPaint(UIHandle window, UIFontCache* fonts) {
  if (!UsableX11Window(window) || window->width <= 0 || window->height <= 0) return nullptr;
  return std::make_unique<X11Render>(window, fonts);
}
