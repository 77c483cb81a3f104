// edit_win.cpp: the text field's input on Windows: a native EDIT child window, so that the
// scanner's keys go to it and never to the window's key handling. It is subclassed to keep a
// scanner's line end from beeping and to report focus; its parent's EN_CHANGE becomes
// "textchanged" and its colour requests are answered with the skin's colours. It is a Unicode control:
// its text goes in and comes out as UTF-8, whatever the system's ANSI code page.
#include "ui/layer/edit_input.h"

#include <windows.h>

#include <algorithm>

#include "ui/layer/win32/backend_win.h"
#include "ui/layer/controls.h"
#include "ui/layer/paint_manager.h"

namespace {

constexpr INT_PTR kEditControlId = 1;

class Win32EditInput final : public EditInput, public UIMessageFilter {
 public:
  Win32EditInput(CEditUI& owner, CPaintManagerUI& manager) : owner_(owner), manager_(manager) {
    parent_ = ToHwnd(manager.GetPaintWindow());
    edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL, 0, 0, 0, 0,
                            parent_, reinterpret_cast<HMENU>(kEditControlId),
                            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent_, GWLP_HINSTANCE)), nullptr);
    if (!edit_) return;
    SetWindowLongPtrW(edit_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    oldProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32EditInput::EditProc)));
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    manager_.AddMessageFilter(this);
  }

  ~Win32EditInput() override {
    manager_.RemoveMessageFilter(this);
    if (edit_ && IsWindow(edit_)) {
      SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
      SetWindowLongPtrW(edit_, GWLP_USERDATA, 0);
      DestroyWindow(edit_);
    }
    if (brush_) DeleteObject(brush_);
  }

  std::string GetText() const override {
    if (!edit_) return "";
    const int length = GetWindowTextLengthW(edit_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(edit_, &text[0], length + 1);
    return Utf8FromWide(text.data(), got);
  }

  // The EDIT reports a change made here like a typed one; that one report is dropped.
  void SetText(const std::string& text) override {
    if (!edit_) return;
    settingText_ = true;
    SetWindowTextW(edit_, WideFromUtf8(text).c_str());
    settingText_ = false;
  }

  void SetEnabled(bool enabled) override {
    if (edit_) EnableWindow(edit_, enabled ? TRUE : FALSE);
  }

  void SetFocused(bool focused) override {
    if (!edit_) return;
    if (focused && GetFocus() != edit_) ::SetFocus(edit_);
    else if (!focused && GetFocus() == edit_) ::SetFocus(parent_);
  }

  // The EDIT is as high as its font and centred in the field, which draws the border around it.
  void SetRect(const UIRect& rect) override {
    if (!edit_) return;
    const int height = std::min(FontHeight() + 2, rect.Height());
    const int top = rect.top + (rect.Height() - height) / 2;
    MoveWindow(edit_, rect.left, top, rect.Width(), height, TRUE);
  }

  void Paint(UIRender&) override {}

  bool FilterMessage(unsigned msg, UIWParam wParam, UILParam lParam, UIResult& result) override {
    if (reinterpret_cast<HWND>(lParam) != edit_ || !edit_) return false;
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
      if (!settingText_) owner_.OnUserEdit();
      result = 0;
      return true;
    }
    if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC) {
      const HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, ToColorRef(owner_.InputTextColor()));
      SetBkColor(dc, ToColorRef(owner_.InputBackground()));
      result = reinterpret_cast<UIResult>(BrushFor(owner_.InputBackground()));
      return true;
    }
    return false;
  }

 private:
  static LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Win32EditInput*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
      case WM_CHAR:
        // A scanner often ends a code with Return or Tab; a one-line EDIT would only beep.
        if (wParam == '\r' || wParam == '\n' || wParam == '\t' || wParam == 0x1B) return 0;
        break;
      case WM_SETFOCUS:
        self->manager_.OnNativeFocus(&self->owner_, true);
        break;
      case WM_KILLFOCUS:
        self->manager_.OnNativeFocus(&self->owner_, false);
        break;
      default:
        break;
    }
    return CallWindowProcW(self->oldProc_, hwnd, msg, wParam, lParam);
  }

  HFONT Font() const { return FontHandleOf(manager_.GetFontCache(), owner_.InputFont()); }

  int FontHeight() const {
    const HDC dc = GetDC(edit_);
    const HGDIOBJ old = SelectObject(dc, Font());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(edit_, dc);
    return static_cast<int>(metrics.tmHeight);
  }

  HBRUSH BrushFor(UIColor color) {
    if (!brush_ || brushColor_ != color) {
      if (brush_) DeleteObject(brush_);
      brush_ = CreateSolidBrush(ToColorRef(color));
      brushColor_ = color;
    }
    return brush_;
  }

  CEditUI& owner_;
  CPaintManagerUI& manager_;
  HWND parent_ = nullptr;
  HWND edit_ = nullptr;
  WNDPROC oldProc_ = nullptr;
  bool settingText_ = false;
  HBRUSH brush_ = nullptr;
  UIColor brushColor_ = 0;
};

}  // namespace

std::unique_ptr<EditInput> CreateEditInput(CEditUI& owner, CPaintManagerUI& manager) {
  if (!IsWindow(ToHwnd(manager.GetPaintWindow()))) return nullptr;
  return std::make_unique<Win32EditInput>(owner, manager);
}
