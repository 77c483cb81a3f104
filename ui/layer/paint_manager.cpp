// paint_manager.cpp: CPaintManagerUI: resource paths, the control tree, focus, mouse, paint, notify.
#include "ui/layer/paint_manager.h"

#include <algorithm>

#include "ui/layer/module_path.h"
#include "ui/layer/window_api.h"

namespace {

// Turns one window's messages into calls on its control tree. They enter through MessageHandler,
// pass the registered filters first, and then become layout, painting, hover, press and focus
// changes; controls report back through SendNotify. focus_, hot_ and pushed_ are non-owning
// pointers into the tree root_ owns, so they are cleared before that tree is replaced or
// destroyed. Init has to come first, because MessageHandler declines everything while there is no
// window. The instance, resource path and paste limit are shared by all managers.
UIInstance g_instance = nullptr;
std::size_t g_longestPaste = 64 * 1024;

// Built on the first call, so it is ready even for a static initialiser in another file.
CDuiString& ResourcePath() {
  static CDuiString path;
  return path;
}

// The signed halves matter while the mouse is captured: a low half of 0xFFFB is x = -5, left of
// the window, not 65531.
UIPoint PointOf(UILParam lParam) { return {LowSigned16(lParam), HighSigned16(lParam)}; }

}  // namespace

// ---- paths ----

void CPaintManagerUI::SetInstance(UIInstance instance) { g_instance = instance; }

UIInstance CPaintManagerUI::GetInstance() { return g_instance; }

CDuiString CPaintManagerUI::GetInstancePath() { return CDuiString(InstanceFolder(g_instance)); }

void CPaintManagerUI::SetResourcePath(const char* path) { ResourcePath() = CDuiString(path); }

const CDuiString& CPaintManagerUI::GetResourcePath() { return ResourcePath(); }

void CPaintManagerUI::SetLongestPaste(std::size_t bytes) { g_longestPaste = bytes; }

std::size_t CPaintManagerUI::GetLongestPaste() { return g_longestPaste; }

// ---- the window and its tree ----

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI() {
  focus_ = hot_ = pushed_ = nullptr;
  // The tree goes explicitly, while the other members still exist: a native input calls
  // RemoveMessageFilter as it dies, and filters_, declared after root_, would otherwise be
  // destroyed before the tree.
  root_.reset();
  if (fonts_) DestroyFontCache(fonts_);
}

void CPaintManagerUI::Init(UIHandle window, const char* /*name*/) {
  if (fonts_) DestroyFontCache(fonts_);
  window_ = window;
  fonts_ = CreateFontCache(window);
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (!root) return false;
  focus_ = hot_ = pushed_ = nullptr;
  root_.reset(root);
  root_->Attach(this);
  LayOut();
  Invalidate();
  return true;
}

// Refuses null and a second registration, so a notifier hears each notification once.
bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  if (!notifier || std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) return false;
  notifiers_.push_back(notifier);
  return true;
}

CControlUI* CPaintManagerUI::FindControl(const char* name) const {
  return root_ && name ? root_->FindByName(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(UIPoint point) const {
  return root_ ? root_->FindAt(point) : nullptr;
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  if (window_ && cx > 0 && cy > 0) ResizeWindowTo(window_, cx, cy);
}

void CPaintManagerUI::SetMinInfo(int cx, int cy) {
  if (window_) SetWindowMinSize(window_, cx, cy);
}

int CPaintManagerUI::AddFont(const UIFontSpec& font, bool isDefault) {
  fontList_.push_back(font);
  const int index = static_cast<int>(fontList_.size()) - 1;
  // The first font becomes the default even unflagged, and a later flagged one replaces it: adding
  // plain, plain, flagged gives defaults 0, 0, 2.
  if (isDefault || defaultFont_ < 0) defaultFont_ = index;
  return index;
}

// An unknown index falls back to the default font, then to an empty spec. The reference may point
// into fontList_, so do not hold it across AddFont.
const UIFontSpec& CPaintManagerUI::GetFont(int index) const {
  static const UIFontSpec kNoFont;
  if (index >= 0 && index < static_cast<int>(fontList_.size())) return fontList_[index];
  return defaultFont_ >= 0 ? fontList_[defaultFont_] : kNoFont;
}

void CPaintManagerUI::SendNotify(CControlUI* sender, const char* type) {
  TNotifyUI msg;
  msg.sType = CDuiString(type);
  msg.pSender = sender;
  // Iterates over a copy, so Notify may call AddNotifier; the newcomer hears the next
  // notification.
  const std::vector<INotifyUI*> notifiers = notifiers_;
  for (INotifyUI* notifier : notifiers) notifier->Notify(msg);
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control && (!control->IsFocusable() || !control->IsEnabled())) control = nullptr;
  if (control == focus_) {
    if (control) control->OnFocusChanged(true);  // takes the keyboard back to the field
    return;
  }
  CControlUI* old = focus_;
  // focus_ changes before either callback, so a native focus report arriving during them already
  // finds the new owner and starts no second handover.
  focus_ = control;
  if (old) old->OnFocusChanged(false);
  if (control) control->OnFocusChanged(true);
}

void CPaintManagerUI::OnNativeFocus(CControlUI* control, bool focused) {
  if (!control) return;
  if (focused && focus_ != control) {
    CControlUI* old = focus_;
    focus_ = control;
    if (old) old->OnFocusChanged(false);
  }
  // On a loss the manager still remembers the control, so that the window gives the keyboard
  // back to it when it is activated again (WM_SETFOCUS).
  control->OnFocusChanged(focused);
}

void CPaintManagerUI::Invalidate() {
  if (window_) InvalidateWindow(window_);
}

void CPaintManagerUI::AddMessageFilter(UIMessageFilter* filter) { filters_.push_back(filter); }

void CPaintManagerUI::RemoveMessageFilter(UIMessageFilter* filter) {
  // Does nothing for a filter that was never added, which an input's destructor relies on when its
  // native window could not be created.
  filters_.erase(std::remove(filters_.begin(), filters_.end(), filter), filters_.end());
}

// ---- messages ----

bool CPaintManagerUI::MessageHandler(unsigned msg, UIWParam wParam, UILParam lParam, UIResult& result) {
  if (!window_) return false;
  // The loop walks a copy, so a filter may change filters_ meanwhile. The first one to answer true
  // ends the handling.
  for (UIMessageFilter* filter : std::vector<UIMessageFilter*>(filters_)) {
    if (filter->FilterMessage(msg, wParam, lParam, result)) return true;
  }
  switch (msg) {
    case kWmPaint:
      Paint();
      result = 0;
      return true;
    case kWmEraseBkgnd:
      // Claims the erase as done, since painting covers the whole client area; a separate erase
      // would flicker.
      result = 1;
      return true;
    case kWmSize:
      LayOut();
      Invalidate();
      return false;
    case kWmSetFocus:
      if (focus_) focus_->OnFocusChanged(true);
      return false;
    case kWmMouseMove:
      OnMouseMove(PointOf(lParam));
      return false;
    case kWmMouseLeave:
      if (!pushed_) SetHot(nullptr);
      return false;
    case kWmLButtonDown:
      OnButtonDown(PointOf(lParam));
      result = 0;
      return true;
    case kWmLButtonUp:
      OnButtonUp(PointOf(lParam));
      result = 0;
      return true;
    default:
      return false;
  }
}

void CPaintManagerUI::LayOut() {
  if (root_ && window_) root_->SetPos(GetClientRectOf(window_));
}

void CPaintManagerUI::Paint() {
  std::unique_ptr<UIRender> render = BeginWindowPaint(window_, fonts_);
  if (render && root_) root_->Paint(*render);
}

void CPaintManagerUI::SetHot(CControlUI* control) {
  if (control == hot_) return;
  if (hot_) hot_->OnHover(false);
  hot_ = control;
  if (hot_) hot_->OnHover(true);
}

void CPaintManagerUI::OnMouseMove(UIPoint point) {
  TrackMouseLeave(window_);
  CControlUI* under = FindControl(point);
  // While a control is pressed only it can be hot: it shows whether a release would count.
  if (pushed_) under = under == pushed_ ? pushed_ : nullptr;
  SetHot(under && under->IsEnabled() ? under : nullptr);
}

void CPaintManagerUI::OnButtonDown(UIPoint point) {
  CControlUI* under = FindControl(point);
  if (!under || !under->IsEnabled()) {
    SetFocus(nullptr);
    return;
  }
  // A click outside a field takes the keyboard back to the window, so that the window's own
  // keys work again.
  SetFocus(under->IsFocusable() ? under : nullptr);
  pushed_ = under;
  BeginMouseCapture(window_);
  under->OnPress();
}

void CPaintManagerUI::OnButtonUp(UIPoint point) {
  if (!pushed_) return;
  CControlUI* pushed = pushed_;
  // Cleared before the callback, so no press is left over whatever OnRelease sets off. OnRelease
  // comes last and gets the point even when it lies outside the control.
  pushed_ = nullptr;
  EndMouseCapture(window_);
  pushed->OnRelease(point);
}
