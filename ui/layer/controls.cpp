// controls.cpp: the controls' attributes, layout, painting and mouse behaviour.
#include "ui/layer/controls.h"

#include <algorithm>
#include <cstring>

#include "ui/layer/attributes.h"
#include "ui/layer/edit_input.h"
#include "ui/layer/layer_text.h"
#include "ui/layer/paint_manager.h"

namespace {

bool Is(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }

bool ParseAlign(const char* text, UIAlign& out) {
  if (Is(text, "left")) out = UIAlign::kLeft;
  else if (Is(text, "center")) out = UIAlign::kCenter;
  else if (Is(text, "right")) out = UIAlign::kRight;
  else return false;
  return true;
}

// Shrinks each side by its own amount. When the insets exceed the space, the far edge is pulled
// back to the near one: a 10 wide rectangle at 0 with 8 on both sides gives left 8 and right 2,
// and right becomes 8, so the width is zero and not negative.
UIRect Deflate(const UIRect& rect, const UIRect& by) {
  UIRect r{rect.left + by.left, rect.top + by.top, rect.right - by.right, rect.bottom - by.bottom};
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

bool Visible(UIColor color) { return (color >> 24) != 0; }

}  // namespace

// ---- CControlUI ----

CControlUI::CControlUI() = default;
CControlUI::~CControlUI() = default;

void CControlUI::SetText(const char* text) {
  text_ = CDuiString(text);
  Invalidate();
}

void CControlUI::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Invalidate();
}

void CControlUI::SetFocus() {
  if (manager_ && IsFocusable()) manager_->SetFocus(this);
}

void CControlUI::SetAttribute(const char* name, const char* value) {
  // Skin text is converted from UTF-8 here, whereas SetText takes its text as given. Subclasses
  // test their own names first and pass the rest down to this chain, where an unknown name falls
  // through without effect. Nothing is invalidated, as the builder sets attributes before the
  // control has a manager.
  if (Is(name, "name")) name_ = CDuiString(value);
  else if (Is(name, "text")) text_ = CDuiString(LayerTextFromUtf8(value));
  else if (Is(name, "width")) ParseInt(value, fixed_.cx);
  else if (Is(name, "height")) ParseInt(value, fixed_.cy);
  else if (Is(name, "padding")) ParseRect(value, padding_);
  else if (Is(name, "bkcolor")) ParseColor(value, bkColor_);
  else if (Is(name, "bordercolor")) ParseColor(value, borderColor_);
  else if (Is(name, "bordersize")) ParseInt(value, borderSize_);
  else if (Is(name, "font")) ParseInt(value, font_);
  else if (Is(name, "enabled")) ParseBool(value, enabled_);
}

// Refusing destroys the child passed in, and BuildControl then gives up the whole skin.
bool CControlUI::Add(std::unique_ptr<CControlUI>) { return false; }

void CControlUI::Attach(CPaintManagerUI* manager) { manager_ = manager; }

void CControlUI::Paint(UIRender& render) { PaintBackground(render, bkColor_, borderColor_); }

CControlUI* CControlUI::FindAt(UIPoint point) { return pos_.Contains(point) ? this : nullptr; }

CControlUI* CControlUI::FindByName(const char* name) { return name_ == name ? this : nullptr; }

void CControlUI::Invalidate() {
  if (manager_) manager_->Invalidate();
}

void CControlUI::PaintBackground(UIRender& render, UIColor background, UIColor border) {
  if (Visible(background)) render.FillRect(pos_, background);
  if (Visible(border) && borderSize_ > 0) render.FrameRect(pos_, border, borderSize_);
}

const UIFontSpec& CControlUI::Font() const {
  // Font answers a reference, so the fallback is static to outlive the call.
  static const UIFontSpec kNoManagerFont;
  return manager_ ? manager_->GetFont(font_) : kNoManagerFont;
}

// ---- CContainerUI ----

void CContainerUI::SetAttribute(const char* name, const char* value) {
  if (Is(name, "inset")) ParseRect(value, inset_);
  else if (Is(name, "childpadding")) ParseInt(value, childPadding_);
  else CControlUI::SetAttribute(name, value);
}

bool CContainerUI::Add(std::unique_ptr<CControlUI> child) {
  if (!child) return false;
  // A child joining an attached container gets the manager at once; in a tree still being built
  // manager_ is null, and Attach later hands it down to the whole subtree.
  if (manager_) child->Attach(manager_);
  items_.push_back(std::move(child));
  return true;
}

void CContainerUI::Attach(CPaintManagerUI* manager) {
  CControlUI::Attach(manager);
  for (auto& item : items_) item->Attach(manager);
}

// Children along the axis: fixed sizes first, the rest shared by the children without one;
// across the axis a child fills the space unless it has a fixed size.
void CContainerUI::SetPos(const UIRect& rect) {
  CControlUI::SetPos(rect);
  const UIRect inner = Deflate(rect, inset_);
  const int length = horizontal_ ? inner.Width() : inner.Height();
  // The first pass sums what is already spoken for: fixed sizes, each child's own padding and the
  // gaps between children. With 300 of length, two children fixed at 40, one without a size and a
  // childPadding of 10, that is 40 + 40 + 2 * 10 = 100, leaving 200 to share.
  int fixedTotal = 0, stretchCount = 0;
  for (auto& item : items_) {
    const UIRect& pad = item->GetPadding();
    const int size = horizontal_ ? item->GetFixedSize().cx : item->GetFixedSize().cy;
    fixedTotal += size + (horizontal_ ? pad.left + pad.right : pad.top + pad.bottom);
    if (size <= 0) ++stretchCount;
  }
  if (!items_.empty()) fixedTotal += childPadding_ * static_cast<int>(items_.size() - 1);
  // When the fixed children overflow the container, the stretching ones get zero rather than a
  // negative size.
  int spare = std::max(0, length - fixedTotal);
  int cursor = horizontal_ ? inner.left : inner.top;
  for (auto& item : items_) {
    const UIRect& pad = item->GetPadding();
    const UISize fixed = item->GetFixedSize();
    int size = horizontal_ ? fixed.cx : fixed.cy;
    if (size <= 0) {
      // Dividing what is left by the children still waiting lets the last one absorb the rounding:
      // 100 over three gives 33, then 67 / 2 = 33, then 34, with no pixel lost.
      size = stretchCount > 1 ? spare / stretchCount : spare;
      spare -= size;
      --stretchCount;
    }
    UIRect r;
    if (horizontal_) {
      r.left = cursor + pad.left;
      r.right = r.left + size;
      r.top = inner.top + pad.top;
      r.bottom = fixed.cy > 0 ? r.top + fixed.cy : inner.bottom - pad.bottom;
      cursor = r.right + pad.right + childPadding_;
    } else {
      r.top = cursor + pad.top;
      r.bottom = r.top + size;
      r.left = inner.left + pad.left;
      r.right = fixed.cx > 0 ? r.left + fixed.cx : inner.right - pad.right;
      cursor = r.bottom + pad.bottom + childPadding_;
    }
    item->SetPos(r);
  }
}

void CContainerUI::Paint(UIRender& render) {
  // The background goes first, then the children in order, so a later child covers an earlier one
  // where they overlap.
  CControlUI::Paint(render);
  for (auto& item : items_) item->Paint(render);
}

CControlUI* CContainerUI::FindAt(UIPoint point) {
  if (!pos_.Contains(point)) return nullptr;
  // Searched in reverse of the painting order, so the child drawn on top gets the mouse. A point
  // that hits no child belongs to the container itself.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (CControlUI* found = (*it)->FindAt(point)) return found;
  }
  return this;
}

CControlUI* CContainerUI::FindByName(const char* name) {
  // Depth first, the container before its children: with duplicate names the first in skin order
  // is found.
  if (CControlUI* self = CControlUI::FindByName(name)) return self;
  for (auto& item : items_) {
    if (CControlUI* found = item->FindByName(name)) return found;
  }
  return nullptr;
}

// ---- CLabelUI ----

void CLabelUI::SetAttribute(const char* name, const char* value) {
  if (Is(name, "textcolor")) ParseColor(value, textColor_);
  else if (Is(name, "disabledtextcolor")) ParseColor(value, disabledTextColor_);
  else if (Is(name, "align")) ParseAlign(value, align_);
  else if (Is(name, "textpadding")) ParseRect(value, textPadding_);
  else CControlUI::SetAttribute(name, value);
}

void CLabelUI::Paint(UIRender& render) {
  CControlUI::Paint(render);
  render.DrawText(TextRect(), text_.GetData(), Font(), TextColor(), align_);
}

UIRect CLabelUI::TextRect() const { return Deflate(pos_, textPadding_); }

// ---- CButtonUI ----

CButtonUI::CButtonUI() { align_ = UIAlign::kCenter; }

void CButtonUI::SetAttribute(const char* name, const char* value) {
  if (Is(name, "hotbkcolor")) ParseColor(value, hotBkColor_);
  else if (Is(name, "pushedbkcolor")) ParseColor(value, pushedBkColor_);
  else if (Is(name, "hottextcolor")) ParseColor(value, hotTextColor_);
  else CLabelUI::SetAttribute(name, value);
}

void CButtonUI::Paint(UIRender& render) {
  UIColor background = bkColor_;
  // The pushed colour shows only while the pointer is over the button; dragged off with the button
  // held, it falls back to the hot colour. A colour with alpha 0 counts as not set, and the next
  // choice applies.
  if (pushed_ && hot_ && Visible(pushedBkColor_)) background = pushedBkColor_;
  else if ((hot_ || pushed_) && Visible(hotBkColor_)) background = hotBkColor_;
  PaintBackground(render, background, borderColor_);
  const UIColor color = hot_ && enabled_ && Visible(hotTextColor_) ? hotTextColor_ : TextColor();
  render.DrawText(TextRect(), text_.GetData(), Font(), color, align_);
}

void CButtonUI::OnHover(bool hot) {
  hot_ = hot;
  Invalidate();
}

void CButtonUI::OnPress() {
  pushed_ = true;
  Invalidate();
}

void CButtonUI::OnRelease(UIPoint point) {
  pushed_ = false;
  Invalidate();
  // Releasing outside the button cancels the click. The notification comes last, after the pushed
  // state is cleared, and no member is touched once it returns.
  if (enabled_ && pos_.Contains(point) && manager_) manager_->SendNotify(this, "click");
}

// ---- CEditUI ----

CEditUI::CEditUI() {
  textPadding_ = {8, 0, 8, 0};
  bkColor_ = 0xFFFFFFFF;
}

CEditUI::~CEditUI() = default;

CDuiString CEditUI::GetText() const {
  // OnUserEdit does not copy typed text into text_, so once an input exists it is the one to ask.
  return input_ ? CDuiString(input_->GetText()) : text_;
}

void CEditUI::SetText(const char* text) {
  // The copy in text_ is kept even without an input, because Attach fills a new input from it.
  text_ = CDuiString(text);
  if (input_) input_->SetText(text_.GetData());
  Invalidate();
}

void CEditUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  if (input_) input_->SetEnabled(enabled);
}

void CEditUI::SetAttribute(const char* name, const char* value) {
  if (Is(name, "focusbordercolor")) ParseColor(value, focusBorderColor_);
  else if (Is(name, "disabledbkcolor")) ParseColor(value, disabledBkColor_);
  else CLabelUI::SetAttribute(name, value);
}

void CEditUI::Attach(CPaintManagerUI* manager) {
  CControlUI::Attach(manager);
  // The input is created once, on the first attach to a manager; later calls keep it along with
  // its text.
  if (!manager || input_) return;
  input_ = CreateEditInput(*this, *manager);
  if (!input_) return;
  // Text, enabled state and position set before this point reached only the control's own fields,
  // so they are handed over now.
  input_->SetText(text_.GetData());
  input_->SetEnabled(enabled_);
  input_->SetRect(InputRect());
}

void CEditUI::SetPos(const UIRect& rect) {
  // The position must be stored first, since InputRect is worked out from pos_.
  CControlUI::SetPos(rect);
  if (input_) input_->SetRect(InputRect());
}

void CEditUI::Paint(UIRender& render) {
  const UIColor border = focused_ && enabled_ && Visible(focusBorderColor_) ? focusBorderColor_ : borderColor_;
  PaintBackground(render, InputBackground(), border);
  // DrawText is not called as in a label: showing the text is left to the input, over the
  // background just painted.
  if (input_) input_->Paint(render);
}

void CEditUI::OnFocusChanged(bool focused) {
  focused_ = focused;
  if (input_) input_->SetFocused(focused);
  Invalidate();
}

void CEditUI::OnUserEdit() {
  Invalidate();
  // Only the platform input calls this, which is how SetText changes the text without raising the
  // notification.
  if (manager_) manager_->SendNotify(this, "textchanged");
}
