// edit_x11.cpp: the text field's own input on X11: its UTF-8 text, caret, typing, deleting,
// pasting from the clipboard, and the drawing of text and caret.
#include "ui/layer/edit_input.h"

#include <X11/keysym.h>

#include <algorithm>

#include "ui/layer/x11/backend_x11.h"
#include "ui/layer/controls.h"
#include "ui/layer/paint_manager.h"

namespace {

// Bytes of the form 10xxxxxx, 0x80 to 0xBF, which follow a lead byte.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t SequenceLength(const std::string& text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // 0xC0, 0xC1 and bytes above 0xF4 begin no valid sequence, and a continuation byte is no lead
  // either: all give 0. The lead 0xC3 gives 2.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  // A sequence cut off by the end of the text counts as broken, which also keeps the loop below
  // inside the string.
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return 0;
  }
  return length;
}

// The pasted text as one line: control characters and broken sequences are left out.
std::string OneLineText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = SequenceLength(text, i);
    // Skips a single byte and tries again at the next, so a good character right after a broken
    // one is kept.
    if (length == 0) {
      ++i;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    // "A", carriage return, line feed, "B" comes out as "AB"; tabs go the same way, without a
    // space in their place.
    if (length > 1 || (byte >= 0x20 && byte != 0x7F)) out.append(text, i, length);
    i += length;
  }
  return out;
}

// Holds the field's text and takes the window's keys while it is the record's `input`. caret_ is a
// byte offset into text_ and has to stay on a character boundary, or an insert or erase would
// split a character.
class X11EditInput final : public EditInput, public X11TextInput {
 public:
  X11EditInput(CEditUI& owner, UIWindowHandle* window) : owner_(owner), window_(window) {}

  ~X11EditInput() override {
    // Another field may have taken the keys since; its registration is left alone.
    if (window_ && window_->alive && window_->input == this) window_->input = nullptr;
  }

  std::string GetText() const override { return text_; }

  // Puts the caret at the end and does not call OnUserEdit, which is kept for typing, pasting and
  // deleting.
  void SetText(const std::string& text) override {
    text_ = text;
    caret_ = text_.size();
    scroll_ = 0;
  }

  void SetEnabled(bool enabled) override { enabled_ = enabled; }

  void SetFocused(bool focused) override {
    focused_ = focused;
    if (!UsableX11Window(window_)) return;
    if (focused) {
      window_->input = this;
      // Losing the focus clears the registration only if it is still this field's, so the order in
      // which two fields swap focus does not matter.
      FocusX11Window(window_);
    } else if (window_->input == this) {
      window_->input = nullptr;
    }
  }

  void SetRect(const UIRect& rect) override { rect_ = rect; }

  void Paint(UIRender& render) override {
    const UIFontSpec& font = owner_.InputFont();
    const UIColor color = owner_.InputTextColor();
    const int caretX = render.TextWidth(text_.substr(0, caret_), font);
    // The scroll is settled before drawing, since text and caret are both placed by it.
    KeepCaretVisible(caretX, render.TextWidth(text_, font));
    render.DrawTextAt(rect_, rect_.left - scroll_, text_, font, color);
    if (focused_ && enabled_ && window_ && window_->hasFocus) {
      const int height = std::min(render.TextHeight(font), rect_.Height());
      const int top = rect_.top + (rect_.Height() - height) / 2;
      const int x = rect_.left + caretX - scroll_;
      render.FillRect({x, top, x + 1, top + height}, color);
    }
  }

  bool AcceptsInput() const override { return enabled_ && focused_; }

  void OnKey(KeySym keysym, const std::string& text, unsigned state, Time time) override {
    const bool ctrl = (state & ControlMask) != 0;
    // The paste is only requested here; the text comes later through OnPaste.
    if ((ctrl && (keysym == XK_v || keysym == XK_V)) || ((state & ShiftMask) && keysym == XK_Insert)) {
      RequestX11Paste(window_, time);
      return;
    }
    switch (keysym) {
      case XK_BackSpace:
        if (caret_ > 0) Erase(PreviousBoundary(caret_), caret_);
        return;
      case XK_Delete:
      case XK_KP_Delete:
        if (caret_ < text_.size()) Erase(caret_, NextBoundary(caret_));
        return;
      case XK_Left:
      case XK_KP_Left:
        MoveCaret(caret_ > 0 ? PreviousBoundary(caret_) : 0);
        return;
      case XK_Right:
      case XK_KP_Right:
        MoveCaret(caret_ < text_.size() ? NextBoundary(caret_) : caret_);
        return;
      case XK_Home:
      case XK_KP_Home:
        MoveCaret(0);
        return;
      case XK_End:
      case XK_KP_End:
        MoveCaret(text_.size());
        return;
      default:
        break;
    }
    // Return, Tab and Escape arrive with control characters as their text and are dropped here, as
    // is anything typed with Ctrl.
    if (!ctrl && text.size() == 1 && text[0] >= 0x20 && text[0] < 0x7F) Insert(text);
  }

  void OnPaste(const std::string& utf8Text) override {
    const std::string line = OneLineText(utf8Text);
    if (!line.empty()) Insert(line);
  }

 private:
  // Needs i > 0, since the offset is unsigned. In the bytes 61 C3 A9, offset 3 steps over A9 to 1,
  // the start of the two-byte character.
  std::size_t PreviousBoundary(std::size_t i) const {
    do {
      --i;
    } while (i > 0 && IsContinuation(static_cast<unsigned char>(text_[i])));
    return i;
  }

  // Needs i below the text's size; in the same bytes, 1 goes to 3.
  std::size_t NextBoundary(std::size_t i) const {
    do {
      ++i;
    } while (i < text_.size() && IsContinuation(static_cast<unsigned char>(text_[i])));
    return i;
  }

  // Text and caret are both updated before the owner is told, so a GetText from its handler sees
  // the new state.
  void Insert(const std::string& text) {
    text_.insert(caret_, text);
    caret_ += text.size();
    owner_.OnUserEdit();
  }

  void Erase(std::size_t from, std::size_t to) {
    text_.erase(from, to - from);
    caret_ = from;
    owner_.OnUserEdit();
  }

  // The text is unchanged, so this repaints without reporting an edit.
  void MoveCaret(std::size_t to) {
    caret_ = to;
    owner_.GetManager()->Invalidate();
  }

  // Scrolls the text sideways so that the caret stays inside the field.
  void KeepCaretVisible(int caretX, int textWidth) {
    // One pixel is kept for the caret. In a field 101 wide, width is 100: a caret at 130 with no
    // scroll gives scroll_ = 30 and is drawn at 100, the last column.
    const int width = std::max(1, rect_.Width() - 1);
    if (textWidth <= width) scroll_ = 0;
    else if (caretX - scroll_ > width) scroll_ = caretX - width;
    else if (caretX < scroll_) scroll_ = caretX;
  }

  CEditUI& owner_;
  UIWindowHandle* window_;
  std::string text_;
  std::size_t caret_ = 0;
  int scroll_ = 0;
  bool enabled_ = true;
  bool focused_ = false;
  UIRect rect_;
};

}  // namespace

std::unique_ptr<EditInput> CreateEditInput(CEditUI& owner, CPaintManagerUI& manager) {
  return std::make_unique<X11EditInput>(owner, manager.GetPaintWindow());
}
