// message_box_x11.cpp: the message box on X11: a small modal window of the layer itself, titled
// by its caption, with the text and an OK button that Return (or Escape, or a click) activates.
#include "ui/layer/window_api.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ui/layer/x11/backend_x11.h"
#include "ui/layer/paint_manager.h"
#include "ui/layer/window_wnd.h"

namespace {

// Shows a modal message box and reports whether it could be shown. ShowMessageBox takes its own
// hold on the X11 session, creates the box on the stack and blocks in ShowModal. While Create
// runs, the create message makes Build measure the text, assemble the controls and publish the
// text as a window property. Keys and the button both end in Close, which only posts a message, so
// the box is torn down after the handler has returned. Afterwards the keyboard goes back to the
// window that had it, and the session hold is dropped last.
constexpr const char* kBoxClassName = "LumoraMessageBox";
constexpr const char* kOkButtonName = "okbtn";
constexpr const char* kOkText = "确定";
constexpr const char* kFontFamily = "WenQuanYi Micro Hei";
// A property holding the box's text, for tools that read the screen (and the tests).
constexpr const char* kTextProperty = "LUMORA_MESSAGE";

// These three heights add up to the fixed window height, 34 + 76 + 52 = 162; only the width
// follows the text.
constexpr int kCaptionHeight = 34;
constexpr int kBodyHeight = 76;
constexpr int kButtonRowHeight = 52;
constexpr int kMinWidth = 300;
constexpr int kMaxWidth = 640;
constexpr int kTextMargin = 36;

// Both pointers are borrowed, from literals or from the box's own strings, which outlive the
// MakeControl call.
struct Attribute {
  const char* name;
  const char* value;
};

template <typename T>
std::unique_ptr<CControlUI> MakeControl(std::initializer_list<Attribute> attributes) {
  auto control = std::make_unique<T>();
  for (const Attribute& a : attributes) control->SetAttribute(a.name, a.value);
  return control;
}

class CMessageBoxWnd final : public CWindowWnd, public INotifyUI {
 public:
  CMessageBoxWnd(std::string text, std::string caption) : text_(std::move(text)), caption_(std::move(caption)) {}

  const char* GetWindowClassName() const override { return kBoxClassName; }

  // Create, key and hit-test messages end here; the rest goes to the paint manager first and to
  // the default processing only if the manager did not take it.
  UIResult HandleMessage(unsigned msg, UIWParam wParam, UILParam lParam) override {
    switch (msg) {
      // Arrives from inside Create, when m_hWnd is already set. An answer of -1 would make Create
      // destroy the window.
      case kWmCreate:
        Build();
        return 0;
      case kWmKeyDown:
        if (wParam == kVkReturn || wParam == kVkEscape || wParam == kVkSpace) Close(kIdOk);
        return 0;
      case kWmNcHitTest: {
        // The position comes as two signed 16-bit screen coordinates, so negative ones survive the
        // unpacking.
        const UIPoint p = ScreenToClientPoint(m_hWnd, {LowSigned16(lParam), HighSigned16(lParam)});
        const CControlUI* under = manager_.FindControl(p);
        const bool onButton = under && under->GetName() == kOkButtonName;
        // The top strip acts as the caption: y = 33 still belongs to it, y = 34 is client area.
        return p.y < kCaptionHeight && !onButton ? kHtCaption : kHtClient;
      }
      default: {
        UIResult result = 0;
        if (manager_.MessageHandler(msg, wParam, lParam, result)) return result;
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
      }
    }
  }

  void Notify(TNotifyUI& msg) override {
    if (msg.sType == "click" && msg.pSender && msg.pSender->GetName() == kOkButtonName) Close(kIdOk);
  }

 private:
  void Build() {
    manager_.Init(m_hWnd);
    manager_.AddFont({kFontFamily, 14, false}, true);
    manager_.AddFont({kFontFamily, 14, true}, false);
    manager_.AddFont({kFontFamily, 16, false}, false);
    // Index 2 is the third font added above, the 16 pixel one that the body label names too.
    // Changing the order of the AddFont calls would measure with another font than the one drawn.
    const int textWidth = MeasureTextWidth(manager_.GetFontCache(), manager_.GetFont(2), text_);
    // A text 200 wide gives 272 and is raised to 300, 400 gives 472, and 600 gives 672 and is cut
    // to 640. If no font opens, the measured width is 0 and the box gets the minimum.
    const int width = std::clamp(textWidth + 2 * kTextMargin, kMinWidth, kMaxWidth);

    // A plain dialog look (grey caption, grey frame) that stands apart from the window it serves.
    auto root = MakeControl<CVerticalLayoutUI>({{"bkcolor", "#FFFFFFFF"}, {"bordercolor", "#FF8B95A3"}, {"bordersize", "1"}});
    auto bar = MakeControl<CHorizontalLayoutUI>({{"height", "33"}, {"bkcolor", "#FFF1F3F6"}, {"padding", "1,1,1,0"}});
    bar->Add(MakeControl<CLabelUI>({{"text", caption_.c_str()}, {"font", "1"}, {"textcolor", "#FF1F2937"}, {"textpadding", "14,0,14,0"}}));
    auto line = MakeControl<CControlUI>({{"height", "1"}, {"bkcolor", "#FFDDE1E7"}, {"padding", "1,0,1,0"}});
    auto body = MakeControl<CLabelUI>({{"text", text_.c_str()}, {"font", "2"}, {"textcolor", "#FF1F2937"},
                                       {"align", "center"}, {"textpadding", "16,0,16,0"}});
    // The row's height of 32 and its padding of 20 make up kButtonRowHeight.
    auto row = MakeControl<CHorizontalLayoutUI>({{"height", "32"}, {"padding", "0,0,0,20"}});
    row->Add(MakeControl<CControlUI>({}));
    row->Add(MakeControl<CButtonUI>({{"name", kOkButtonName}, {"text", kOkText}, {"width", "92"},
                                     {"bkcolor", "#FF1F6FEB"}, {"hotbkcolor", "#FF3B82F6"},
                                     {"pushedbkcolor", "#FF1A5FCC"}, {"textcolor", "#FFFFFFFF"}}));
    row->Add(MakeControl<CControlUI>({}));
    root->Add(std::move(bar));
    root->Add(std::move(line));
    root->Add(std::move(body));
    root->Add(std::move(row));

    manager_.SetCaptionRect({0, 0, 0, kCaptionHeight});
    manager_.SetInitSize(width, kCaptionHeight + kBodyHeight + kButtonRowHeight);
    manager_.AttachDialog(root.release());
    manager_.AddNotifier(this);
    PublishText();
  }

  void PublishText() {
    X11Session& s = *m_hWnd->session;
    // Format 8 with an explicit length stores the UTF-8 bytes alone, without a terminating null.
    XChangeProperty(s.display, m_hWnd->xid, XInternAtom(s.display, kTextProperty, False), s.atoms.utf8String, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text_.data()),
                    static_cast<int>(text_.size()));
  }

  std::string text_;
  std::string caption_;
  CPaintManagerUI manager_;
};

// The window of ours that has the keyboard now, to give it back when the box goes.
UIWindowHandle* FocusedWindow(X11Session& s) {
  Window focus = 0;
  int revert = 0;
  // The focus may be None, PointerRoot or another program's window; none of these matches a
  // record, so the result is then null.
  XGetInputFocus(s.display, &focus, &revert);
  return FindX11Window(s, focus);
}

}  // namespace

// Returns kIdOk once the box has run, however it was closed, and 0 if there is no display or the
// window could not be created. Null texts count as empty.
int ShowMessageBox(const char* text, const char* caption, unsigned flags) {
  X11Session* s = AcquireX11Session();
  if (!s) return 0;
  UIWindowHandle* previous = FocusedWindow(*s);
  int answer = 0;
  {
    // The inner scope destroys the box, and with it the box's own session hold, before the focus
    // is given back. The hold taken above keeps the session open until then.
    CMessageBoxWnd box(text ? text : "", caption ? caption : "");
    if (box.Create(nullptr, caption ? caption : "", kWsPopup | kWsVisible | kWsSysMenu, 0)) {
      if (flags & kMbSystemModal) SetWindowTopmost(box);
      box.CenterWindow();
      box.ShowModal();
      answer = kIdOk;
    }
  }
  // Things may have changed while the modal loop ran, so the window is checked again. An unmapped
  // one is passed over, as FocusX11Window would only note the wish for its next mapping.
  if (UsableX11Window(previous) && previous->mapped) FocusX11Window(previous);
  ReleaseX11Session();
  return answer;
}
