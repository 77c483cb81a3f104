// edit_input.h: the platform part of a text field: where its text lives and how keys reach it.
#pragma once

#include <memory>
#include <string>

#include "ui/layer/render.h"
#include "ui/layer/ui_defs.h"

class CEditUI;
class CPaintManagerUI;

class EditInput {
 public:
  virtual ~EditInput() = default;
  virtual std::string GetText() const = 0;
  // Replaces the text without a "textchanged" notification.
  virtual void SetText(const std::string& text) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // Gives the keyboard to the field, or takes it back to the window.
  virtual void SetFocused(bool focused) = 0;
  virtual void SetRect(const UIRect& rect) = 0;
  // Draws the text and the caret where the platform does not draw them itself.
  virtual void Paint(UIRender& render) = 0;
};

// The field's input inside the manager's window (edit_x11.cpp / edit_win.cpp).
std::unique_ptr<EditInput> CreateEditInput(CEditUI& owner, CPaintManagerUI& manager);
