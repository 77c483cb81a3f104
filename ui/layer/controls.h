// controls.h: the controls a skin is built of: the base CControlUI, layouts, label, text, button, edit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/layer/dui_string.h"
#include "ui/layer/render.h"
#include "ui/layer/ui_defs.h"

class CPaintManagerUI;
class EditInput;

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // What a window uses of a control.
  const CDuiString& GetName() const { return name_; }
  virtual const char* GetClass() const { return "ControlUI"; }
  virtual CDuiString GetText() const { return text_; }
  virtual void SetText(const char* text);
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  // Gives the control the keyboard focus, if it is one that takes it.
  void SetFocus();

  // The rest serves the layer itself: the builder sets attributes and adds children, the paint
  // manager attaches, lays out, paints and feeds the mouse.
  virtual void SetAttribute(const char* name, const char* value);
  virtual bool Add(std::unique_ptr<CControlUI> child);  // false: not a container
  virtual void Attach(CPaintManagerUI* manager);
  CPaintManagerUI* GetManager() const { return manager_; }
  virtual void SetPos(const UIRect& rect) { pos_ = rect; }
  const UIRect& GetPos() const { return pos_; }
  UISize GetFixedSize() const { return fixed_; }  // 0 in a dimension: takes a share of the rest
  const UIRect& GetPadding() const { return padding_; }
  virtual void Paint(UIRender& render);
  virtual CControlUI* FindAt(UIPoint point);
  virtual CControlUI* FindByName(const char* name);
  virtual bool IsFocusable() const { return false; }
  virtual void OnFocusChanged(bool /*focused*/) {}
  virtual void OnHover(bool /*hot*/) {}
  virtual void OnPress() {}
  virtual void OnRelease(UIPoint /*point*/) {}

 protected:
  void Invalidate();
  void PaintBackground(UIRender& render, UIColor background, UIColor border);
  const UIFontSpec& Font() const;

  CPaintManagerUI* manager_ = nullptr;
  CDuiString name_;
  CDuiString text_;
  bool enabled_ = true;
  UIRect pos_;
  UISize fixed_;
  UIRect padding_;
  UIColor bkColor_ = 0;  // alpha 0: nothing drawn
  UIColor borderColor_ = 0;
  int borderSize_ = 0;
  int font_ = -1;  // -1: the manager's default font
};

// A control with children, laid out along one axis.
class CContainerUI : public CControlUI {
 public:
  const char* GetClass() const override { return "ContainerUI"; }
  void SetAttribute(const char* name, const char* value) override;
  bool Add(std::unique_ptr<CControlUI> child) override;
  void Attach(CPaintManagerUI* manager) override;
  void SetPos(const UIRect& rect) override;
  void Paint(UIRender& render) override;
  CControlUI* FindAt(UIPoint point) override;
  CControlUI* FindByName(const char* name) override;

 protected:
  explicit CContainerUI(bool horizontal) : horizontal_(horizontal) {}

 private:
  bool horizontal_;
  UIRect inset_;
  int childPadding_ = 0;
  std::vector<std::unique_ptr<CControlUI>> items_;
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  CVerticalLayoutUI() : CContainerUI(false) {}
  const char* GetClass() const override { return "VerticalLayoutUI"; }
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  CHorizontalLayoutUI() : CContainerUI(true) {}
  const char* GetClass() const override { return "HorizontalLayoutUI"; }
};

// One line of text.
class CLabelUI : public CControlUI {
 public:
  const char* GetClass() const override { return "LabelUI"; }
  void SetAttribute(const char* name, const char* value) override;
  void Paint(UIRender& render) override;

 protected:
  UIRect TextRect() const;
  UIColor TextColor() const { return enabled_ ? textColor_ : disabledTextColor_; }

  UIColor textColor_ = 0xFF000000;
  UIColor disabledTextColor_ = 0xFF9AA3AE;
  UIAlign align_ = UIAlign::kLeft;
  UIRect textPadding_;
};

// A label that keeps its mouse input inside a window's caption.
class CTextUI : public CLabelUI {
 public:
  const char* GetClass() const override { return "TextUI"; }
};

// A push button: raises "click" when released over itself.
class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  const char* GetClass() const override { return "ButtonUI"; }
  void SetAttribute(const char* name, const char* value) override;
  void Paint(UIRender& render) override;
  void OnHover(bool hot) override;
  void OnPress() override;
  void OnRelease(UIPoint point) override;

 private:
  bool hot_ = false;
  bool pushed_ = false;
  UIColor hotBkColor_ = 0;
  UIColor pushedBkColor_ = 0;
  UIColor hotTextColor_ = 0;
};

// A one-line text field. Its keyboard input runs through a platform input of its own (a native
// EDIT on Windows, the layer's own field on X11), so typed keys never reach the window's key
// handling. It raises "textchanged" when the user changes its text, not when SetText does.
class CEditUI : public CLabelUI {
 public:
  CEditUI();
  ~CEditUI() override;
  const char* GetClass() const override { return "EditUI"; }
  CDuiString GetText() const override;
  void SetText(const char* text) override;
  void SetEnabled(bool enabled) override;
  void SetAttribute(const char* name, const char* value) override;
  void Attach(CPaintManagerUI* manager) override;
  void SetPos(const UIRect& rect) override;
  void Paint(UIRender& render) override;
  bool IsFocusable() const override { return true; }
  void OnFocusChanged(bool focused) override;

  // Called by the platform input.
  void OnUserEdit();
  bool HasFocus() const { return focused_; }
  UIRect InputRect() const { return TextRect(); }
  const UIFontSpec& InputFont() const { return Font(); }
  UIColor InputTextColor() const { return TextColor(); }
  UIColor InputBackground() const { return enabled_ ? bkColor_ : disabledBkColor_; }

 private:
  std::unique_ptr<EditInput> input_;
  bool focused_ = false;
  UIColor focusBorderColor_ = 0;
  UIColor disabledBkColor_ = 0xFFF2F4F7;
};
