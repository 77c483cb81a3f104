// paint_manager.h: CPaintManagerUI, which serves one window's control tree, and the notifications.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "ui/layer/controls.h"
#include "ui/layer/dui_string.h"
#include "ui/layer/render.h"
#include "ui/layer/ui_defs.h"

// A notification from a control: its type ("click", "textchanged") and its sender.
struct TNotifyUI {
  CDuiString sType;
  CControlUI* pSender = nullptr;
};

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  ~INotifyUI() = default;
};

// A part of the layer that wants a window's messages before the manager handles them (the
// native text field on Windows hears its parent's WM_COMMAND and colour requests this way).
class UIMessageFilter {
 public:
  virtual bool FilterMessage(unsigned msg, UIWParam wParam, UILParam lParam, UIResult& result) = 0;

 protected:
  ~UIMessageFilter() = default;
};

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Where the module and its resources are.
  static void SetInstance(UIInstance instance);
  static UIInstance GetInstance();
  static CDuiString GetInstancePath();  // the module file's folder, ending in a path separator
  static void SetResourcePath(const char* path);
  static const CDuiString& GetResourcePath();
  // The longest text a paste into an edit field takes, in bytes (the X11 backend reads the
  // clipboard's text up to it); the layer's user sets it from the buffer the text ends up in.
  static void SetLongestPaste(std::size_t bytes);
  static std::size_t GetLongestPaste();

  void Init(UIHandle window, const char* name = nullptr);
  UIHandle GetPaintWindow() const { return window_; }
  bool AttachDialog(CControlUI* root);  // takes ownership of the tree
  bool AddNotifier(INotifyUI* notifier);
  CControlUI* FindControl(const char* name) const;
  CControlUI* FindControl(UIPoint point) const;
  const UIRect& GetCaptionRect() const { return caption_; }
  const UIRect& GetSizeBox() const { return sizeBox_; }
  bool MessageHandler(unsigned msg, UIWParam wParam, UILParam lParam, UIResult& result);

  // The rest serves the layer itself (the builder and the controls).
  void SetInitSize(int cx, int cy);
  void SetMinInfo(int cx, int cy);
  void SetCaptionRect(const UIRect& rect) { caption_ = rect; }
  void SetSizeBox(const UIRect& rect) { sizeBox_ = rect; }
  int AddFont(const UIFontSpec& font, bool isDefault);
  const UIFontSpec& GetFont(int index) const;
  UIFontCache* GetFontCache() const { return fonts_; }
  void SendNotify(CControlUI* sender, const char* type);
  void SetFocus(CControlUI* control);
  CControlUI* GetFocus() const { return focus_; }
  // Called by a native input that took or lost the keyboard by itself (a click into it, the
  // activation of another window).
  void OnNativeFocus(CControlUI* control, bool focused);
  void Invalidate();
  void AddMessageFilter(UIMessageFilter* filter);
  void RemoveMessageFilter(UIMessageFilter* filter);

 private:
  void LayOut();
  void Paint();
  void OnMouseMove(UIPoint point);
  void OnButtonDown(UIPoint point);
  void OnButtonUp(UIPoint point);
  void SetHot(CControlUI* control);

  UIHandle window_ = nullptr;
  UIFontCache* fonts_ = nullptr;
  std::vector<UIFontSpec> fontList_;
  int defaultFont_ = -1;
  UIRect caption_;
  UIRect sizeBox_;
  std::unique_ptr<CControlUI> root_;
  std::vector<INotifyUI*> notifiers_;
  std::vector<UIMessageFilter*> filters_;
  CControlUI* focus_ = nullptr;
  CControlUI* hot_ = nullptr;
  CControlUI* pushed_ = nullptr;
};
