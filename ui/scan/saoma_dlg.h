// saoma_dlg.h: CSaomaDlg, the modal window that collects one scan from a keyboard-wedge scanner.
#pragma once

#include "ui/layer/dui_string.h"
#include "ui/layer/paint_manager.h"
#include "ui/layer/window_wnd.h"

// The skin file, looked up in the resource folder.
constexpr const char* kScanSkinFile = "UISkinLumoraQR.xml";

class CSaomaDlg : public CWindowWnd, public INotifyUI {
 public:
  CSaomaDlg();

  const char* GetWindowClassName() const override;
  UIResult HandleMessage(unsigned msg, UIWParam wParam, UILParam lParam) override;
  virtual UIResult OnNcHitTest(unsigned msg, UIWParam wParam, UILParam lParam, bool& handled);
  void Notify(TNotifyUI& msg) override;
  UIResult OnKeyDown(UIWParam key);

  // The accepted scan in the layer's encoding (layer_text.h), empty when the window closed without one.
  const CDuiString& GetScanText() const { return m_strScanText; }
  // Whether the skin was read and held the scan field (else the window closed at once).
  bool SkinLoaded() const { return m_bSkinLoaded; }

 private:
  UIResult OnCreate();
  UIResult PassOn(unsigned msg, UIWParam wParam, UILParam lParam);
  void OnScanTimer();
  CControlUI* ScanField() const;

  CDuiString m_strScanText;
  bool m_bSkinLoaded = false;
  CPaintManagerUI m_PaintManager;
};

// The hit test of a point in client coordinates, given the client rectangle, the skin's size box
// and caption rectangle, whether the window is maximised and the class name of the control under
// the point (nullptr: none).
UIResult ComputeHitTest(UIPoint point, const UIRect& client, const UIRect& sizeBox,
                        const UIRect& caption, bool zoomed, const char* controlClass);
