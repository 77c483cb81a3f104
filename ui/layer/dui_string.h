// dui_string.h: CDuiString, the window layer's growable narrow text.
#pragma once

#include <cstring>
#include <string>

class CDuiString {
 public:
  CDuiString() = default;
  CDuiString(const char* text) : text_(text ? text : "") {}
  explicit CDuiString(const std::string& text) : text_(text) {}

  // Exact, case-sensitive comparison with a narrow text.
  bool operator==(const char* text) const { return text && text_ == text; }

  // Length in bytes.
  int GetLength() const { return static_cast<int>(text_.size()); }

  // The bytes, followed by a zero byte.
  const char* GetData() const { return text_.c_str(); }

  // Appends a narrow text (up to its zero byte).
  CDuiString& operator+=(const char* text) {
    if (text) text_.append(text);
    return *this;
  }

 private:
  std::string text_;
};
