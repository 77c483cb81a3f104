// window_wnd.h: CWindowWnd, a top-level window that hands its messages to a virtual handler.
#pragma once

#include <cstdint>

#include "ui/layer/ui_defs.h"

class CWindowWnd {
 public:
  CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  UIHandle GetHWND() const { return m_hWnd; }
  operator UIHandle() const { return m_hWnd; }

  // Registers the class answered by GetWindowClassName, creates the window and delivers
  // WM_CREATE before it returns. Answers the window, or nullptr when none could be created.
  UIHandle Create(UIHandle parent, const char* name, std::uint32_t style, std::uint32_t exStyle,
                  int x = kCwUseDefault, int y = kCwUseDefault, int cx = kCwUseDefault,
                  int cy = kCwUseDefault, void* menu = nullptr);
  void CenterWindow();
  // Shows the window and runs the calling thread's messages until the window is gone; answers
  // the value given to Close.
  unsigned ShowModal();
  // Queues a close request (WM_CLOSE); default processing destroys the window.
  void Close(unsigned result = kIdOk);

  virtual const char* GetWindowClassName() const = 0;
  virtual const char* GetSuperClassName() const { return nullptr; }
  virtual unsigned GetClassStyle() const { return 0; }
  // Default processing of a message.
  virtual UIResult HandleMessage(unsigned msg, UIWParam wParam, UILParam lParam);
  virtual void OnFinalMessage(UIHandle /*window*/) {}
  // Destroys the window if it still exists.
  virtual ~CWindowWnd();

  // Called by the backend: the window's handle is known (creation), the window is gone.
  void AttachWindow(UIHandle window) { m_hWnd = window; }
  void DetachWindow(UIHandle window);

 protected:
  UIHandle m_hWnd = nullptr;

 private:
  unsigned closeResult_ = 0;
  bool holdsSession_ = false;  // the X11 backend holds the display session for the object
};
