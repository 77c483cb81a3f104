// render_win.cpp: drawing on Windows with GDI: fonts made from the skin's specs, a memory bitmap
// per paint copied to the window at the end.
#include "ui/layer/render.h"

#include <windows.h>

#include <map>

#include "ui/layer/win32/backend_win.h"

// Owns the GDI fonts that FontHandleOf makes, under its key of face, size and weight. Callers
// borrow the handles and must not delete them; DestroyFontCache does that.
class UIFontCache {
 public:
  std::map<std::string, HFONT> fonts;
};

namespace {

// A negative height asks GDI for the character height instead of the line cell's. A size of 0 or
// less becomes 14, so -14 is passed.
HFONT MakeFont(const UIFontSpec& spec) {
  // Any installed font of the requested face, else the one GDI maps for the character set.
  return CreateFontW(-(spec.size > 0 ? spec.size : 14), 0, 0, 0, spec.bold ? FW_BOLD : FW_NORMAL, FALSE,
                     FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, WideFromUtf8(spec.name).c_str());
}

// GDI measures with the font selected in the DC, so the font is selected for the call and the old
// one put back afterwards. A null font or empty text measures 0.
int WidthIn(HDC dc, HFONT font, const std::string& text) {
  if (!font || text.empty()) return 0;
  const HGDIOBJ old = SelectObject(dc, font);
  const std::wstring wide = WideFromUtf8(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  return static_cast<int>(size.cx);
}

// Lives for one paint: the constructor calls BeginPaint, the drawing goes to a memory bitmap, and
// the destructor copies it to the window and calls EndPaint. Nothing shows before the object is
// destroyed.
class Win32Render final : public UIRender {
 public:
  Win32Render(HWND hwnd, UIFontCache* fonts) : hwnd_(hwnd), fonts_(fonts) {
    target_ = BeginPaint(hwnd, &paint_);
    GetClientRect(hwnd, &client_);
    dc_ = CreateCompatibleDC(target_);
    // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with it would lose the colours. An empty client area still gets 1 pixel each way.
    bitmap_ = CreateCompatibleBitmap(target_, client_.right > 0 ? client_.right : 1,
                                     client_.bottom > 0 ? client_.bottom : 1);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    SetBkMode(dc_, TRANSPARENT);
  }

  ~Win32Render() override {
    BitBlt(target_, 0, 0, client_.right, client_.bottom, dc_, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is selected in a DC, so the old one goes back first.
    SelectObject(dc_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    EndPaint(hwnd_, &paint_);
  }

  void FillRect(const UIRect& rect, UIColor color) override {
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    const RECT rc{rect.left, rect.top, rect.right, rect.bottom};
    const HBRUSH brush = CreateSolidBrush(ToColorRef(color));
    ::FillRect(dc_, &rc, brush);
    DeleteObject(brush);
  }

  void DrawTextAt(const UIRect& clip, int x, const std::string& text, const UIFontSpec& spec,
                  UIColor color) override {
    const HFONT font = FontHandleOf(fonts_, spec);
    if (!font || text.empty() || clip.Width() <= 0 || clip.Height() <= 0) return;
    const HGDIOBJ old = SelectObject(dc_, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    SetTextColor(dc_, ToColorRef(color));
    const RECT rc{clip.left, clip.top, clip.right, clip.bottom};
    // Centres the line in the clip: top 10, height 30 and a font of 16 give y = 17. A font taller
    // than the clip starts above it and is cut by ETO_CLIPPED.
    const int y = clip.top + (clip.Height() - static_cast<int>(metrics.tmHeight)) / 2;
    const std::wstring wide = WideFromUtf8(text);
    ExtTextOutW(dc_, x, y, ETO_CLIPPED, &rc, wide.data(), static_cast<UINT>(wide.size()), nullptr);
    SelectObject(dc_, old);
  }

  int TextWidth(const std::string& text, const UIFontSpec& spec) override {
    return WidthIn(dc_, FontHandleOf(fonts_, spec), text);
  }

  int TextHeight(const UIFontSpec& spec) override {
    const HFONT font = FontHandleOf(fonts_, spec);
    if (!font) return 0;
    const HGDIOBJ old = SelectObject(dc_, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    SelectObject(dc_, old);
    return static_cast<int>(metrics.tmHeight);
  }

 private:
  HWND hwnd_;
  UIFontCache* fonts_;
  PAINTSTRUCT paint_{};
  HDC target_ = nullptr;
  RECT client_{};
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
};

}  // namespace

HFONT FontHandleOf(UIFontCache* cache, const UIFontSpec& spec) {
  if (!cache) return nullptr;
  // Size 14 bold of Arial gives "Arial", a line break, then "14b".
  const std::string key = spec.name + '\n' + std::to_string(spec.size) + (spec.bold ? "b" : "");
  auto it = cache->fonts.find(key);
  if (it != cache->fonts.end()) return it->second;
  const HFONT font = MakeFont(spec);
  // A failed font is not stored, so the next call tries again.
  if (font) cache->fonts.emplace(key, font);
  return font;
}

UIFontCache* CreateFontCache(UIHandle) { return new UIFontCache; }

void DestroyFontCache(UIFontCache* cache) {
  if (!cache) return;
  for (auto& [key, font] : cache->fonts) DeleteObject(font);
  delete cache;
}

int MeasureTextWidth(UIFontCache* cache, const UIFontSpec& font, const std::string& text) {
  // The screen's DC lets a text be measured outside a paint.
  const HDC dc = GetDC(nullptr);
  const int width = WidthIn(dc, FontHandleOf(cache, font), text);
  ReleaseDC(nullptr, dc);
  return width;
}

std::unique_ptr<UIRender> BeginWindowPaint(UIHandle window, UIFontCache* fonts) {
  if (!IsWindow(ToHwnd(window))) return nullptr;
  return std::make_unique<Win32Render>(ToHwnd(window), fonts);
}
