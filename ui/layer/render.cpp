// render.cpp: the drawing operations built on a render target's primitives.
#include "ui/layer/render.h"

#include <algorithm>

// Builds frames and aligned text on the FillRect and DrawTextAt of the platform's render target.
// The side strips start below the top one and end above the bottom one.
void UIRender::FrameRect(const UIRect& rect, UIColor color, int width) {
  if (width <= 0) return;
  const int w = std::min(width, std::max(rect.Width(), rect.Height()));
  FillRect({rect.left, rect.top, rect.right, rect.top + w}, color);
  FillRect({rect.left, rect.bottom - w, rect.right, rect.bottom}, color);
  FillRect({rect.left, rect.top + w, rect.left + w, rect.bottom - w}, color);
  FillRect({rect.right - w, rect.top + w, rect.right, rect.bottom - w}, color);
}

void UIRender::DrawText(const UIRect& rect, const std::string& text, const UIFontSpec& font,
                        UIColor color, UIAlign align) {
  if (text.empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
  int x = rect.left;
  if (align != UIAlign::kLeft) {
    // In a 100-pixel rect, a 60-pixel text starts 20 in when centred and 40 when right-aligned; a
    // 130-pixel one gives a negative offset and is held at the left edge.
    const int spare = rect.Width() - TextWidth(text, font);
    x += align == UIAlign::kCenter ? spare / 2 : spare;
    x = std::max(x, rect.left);
  }
  DrawTextAt(rect, x, text, font, color);
}
