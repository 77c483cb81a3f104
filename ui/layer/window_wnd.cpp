// window_wnd.cpp: the platform-free part of CWindowWnd.
#include "ui/layer/window_wnd.h"

CWindowWnd::CWindowWnd() = default;

void CWindowWnd::DetachWindow(UIHandle window) {
  if (m_hWnd == window) m_hWnd = nullptr;
  OnFinalMessage(window);
}
