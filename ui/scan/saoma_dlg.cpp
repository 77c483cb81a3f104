// saoma_dlg.cpp: CSaomaDlg: skin set-up, message dispatch, the end-of-scan timer, keys, hit test.
#include "ui/scan/saoma_dlg.h"

#include <cctype>

#include "ui/layer/dialog_builder.h"
#include "ui/layer/layer_text.h"
#include "ui/layer/window_api.h"

namespace {

constexpr const char* kClassName = "SaoMaFrame";
constexpr const char* kScanFieldName = "sminfo";
constexpr const char* kCloseButtonName = "closebtn";

constexpr unsigned kScanTimerId = 1;
constexpr unsigned kScanQuietMs = 100;  // a scan has ended after this long without a change
constexpr int kShortestScan = 4;        // bytes; anything shorter asks for another scan

// The messages the window shows (UTF-8 here, the layer's encoding when shown).
struct Message {
  const char* text;
  const char* caption;
  unsigned flags;
};
// The text names "UISkin2.xml" although the skin file is UISkinLumoraQR.xml: hosts know the message as it is.
const Message kSkinMissing = {"找不到skin\\UISkin2.xml", "提示", kMbOk | kMbSystemModal};
const Message kScanAgain = {"请重新扫码", "提示", kMbOk | kMbSystemModal};
const Message kWrongConfig = {"错误的配置文件", "错误", kMbOk};
const Message kNotSupported = {"暂不支持", "提示", kMbOk};

void Show(const Message& message) {
  ShowMessageBox(LayerTextFromUtf8(message.text).c_str(), LayerTextFromUtf8(message.caption).c_str(),
                 message.flags);
}

// Controls in the caption that keep their mouse input instead of dragging the window.
const char* const kCaptionControls[] = {"ButtonUI", "OptionUI", "TextUI"};

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

bool KeepsMouseInCaption(const char* controlClass) {
  for (const char* name : kCaptionControls) {
    if (EqualsIgnoringCase(controlClass, name)) return true;
  }
  return false;
}

}  // namespace

CSaomaDlg::CSaomaDlg() = default;

const char* CSaomaDlg::GetWindowClassName() const { return kClassName; }

UIResult CSaomaDlg::HandleMessage(unsigned msg, UIWParam wParam, UILParam lParam) {
  switch (msg) {
    case kWmCreate:
      return OnCreate();
    case kWmKeyDown:
      return OnKeyDown(wParam);
    case kWmTimer:
      OnScanTimer();
      return 0;
    case kWmNcActivate:
      if (IsWindowIconic(m_hWnd)) return PassOn(msg, wParam, lParam);
      return wParam == 0 ? 1 : 0;
    case kWmNcCalcSize:
    case kWmNcPaint:
      return 0;
    case kWmNcHitTest: {
      bool handled = true;
      return OnNcHitTest(msg, wParam, lParam, handled);
    }
    default:
      return PassOn(msg, wParam, lParam);
  }
}

// The default way: the paint manager first, then default processing.
UIResult CSaomaDlg::PassOn(unsigned msg, UIWParam wParam, UILParam lParam) {
  UIResult result = 0;
  if (m_PaintManager.MessageHandler(msg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

UIResult CSaomaDlg::OnCreate() {
  m_PaintManager.Init(m_hWnd, nullptr);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(kScanSkinFile, &m_PaintManager, nullptr);
  if (!root) {
    Show(kSkinMissing);
    Close(1);
    return 0;
  }
  m_PaintManager.AttachDialog(root);
  m_PaintManager.AddNotifier(this);
  CControlUI* field = ScanField();
  if (!field) {
    Show(kWrongConfig);
    Close(1);
    return 0;
  }
  m_bSkinLoaded = true;
  field->SetEnabled(true);
  field->SetFocus();
  SetWindowTopmost(m_hWnd);
  return 0;
}

void CSaomaDlg::Notify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.sType == "click" && msg.pSender->GetName() == kCloseButtonName) {
    Close(1);
  } else if (msg.sType == "textchanged" && msg.pSender->GetName() == kScanFieldName) {
    SetWindowTimer(m_hWnd, kScanTimerId, kScanQuietMs);
  }
}

// The scan timer fired: the field has not changed for the quiet period.
void CSaomaDlg::OnScanTimer() {
  CControlUI* field = ScanField();
  if (!field) {
    KillWindowTimer(m_hWnd, kScanTimerId);
    return;
  }
  const CDuiString text = field->GetText();
  field->SetEnabled(false);
  KillWindowTimer(m_hWnd, kScanTimerId);
  if (text.GetLength() < kShortestScan) {
    Show(kScanAgain);
    // SetText raises no "textchanged", so emptying the field starts no timer.
    field->SetEnabled(true);
    field->SetText("");
    field->SetFocus();
    return;
  }
  m_strScanText = text;
  Close(1);
}

UIResult CSaomaDlg::OnKeyDown(UIWParam key) {
  if (key == kVk1) {
    if (CControlUI* field = ScanField()) {
      field->SetEnabled(true);
      field->SetFocus();
    } else {
      Show(kWrongConfig);
      Close(1);
    }
  } else if (key == kVk2) {
    Show(kNotSupported);
  } else if (key == kVk3) {
    Close(1);
  }
  return 0;
}

UIResult CSaomaDlg::OnNcHitTest(unsigned /*msg*/, UIWParam /*wParam*/, UILParam lParam, bool& /*handled*/) {
  const UIPoint point = ScreenToClientPoint(m_hWnd, {LowSigned16(lParam), HighSigned16(lParam)});
  const CControlUI* under = m_PaintManager.FindControl(point);
  return ComputeHitTest(point, GetClientRectOf(m_hWnd), m_PaintManager.GetSizeBox(),
                        m_PaintManager.GetCaptionRect(), IsWindowZoomed(m_hWnd),
                        under ? under->GetClass() : nullptr);
}

CControlUI* CSaomaDlg::ScanField() const { return m_PaintManager.FindControl(kScanFieldName); }

UIResult ComputeHitTest(UIPoint p, const UIRect& r, const UIRect& s, const UIRect& c, bool zoomed,
                        const char* controlClass) {
  if (!zoomed) {
    const bool left = p.x < r.left + s.left;
    const bool right = p.x > r.right - s.right;
    if (p.y < r.top + s.top) return left ? kHtTopLeft : right ? kHtTopRight : kHtTop;
    if (p.y > r.bottom - s.bottom) return left ? kHtBottomLeft : right ? kHtBottomRight : kHtBottom;
    if (left) return kHtLeft;
    if (right) return kHtRight;
  }
  const bool inCaption = p.x >= r.left + c.left && p.x < r.right - c.right && p.y >= c.top && p.y < c.bottom;
  if (inCaption && controlClass && !KeepsMouseInCaption(controlClass)) return kHtCaption;
  return kHtClient;
}
