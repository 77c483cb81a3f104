// dialog_builder.cpp: CDialogBuilder: reads a skin file with tinyxml2 and builds its control tree.
//
// A skin is one <Window> element: its attributes size, mininfo, caption and sizebox set up the
// window; its <Font> children (name, size, bold, default) are numbered from 0 in order; its one
// control element is the root. Control elements nest; unknown attributes are ignored, an
// unknown element makes the file no skin.
#include "ui/layer/dialog_builder.h"

#include <cstring>
#include <memory>
#include <string>

#include <tinyxml2.h>

#include "host/platform.h"
#include "ui/layer/attributes.h"
#include "ui/layer/paint_manager.h"

namespace {

struct ControlKind {
  const char* element;
  std::unique_ptr<CControlUI> (*make)();
};

template <typename T>
std::unique_ptr<CControlUI> Make() {
  return std::make_unique<T>();
}

const ControlKind kControlKinds[] = {
    {"Control", Make<CControlUI>},
    {"VerticalLayout", Make<CVerticalLayoutUI>},
    {"HorizontalLayout", Make<CHorizontalLayoutUI>},
    {"Label", Make<CLabelUI>},
    {"Text", Make<CTextUI>},
    {"Button", Make<CButtonUI>},
    {"Edit", Make<CEditUI>},
};

constexpr int kMaxDepth = 32;

std::unique_ptr<CControlUI> MakeControl(const char* element) {
  for (const ControlKind& kind : kControlKinds) {
    if (std::strcmp(kind.element, element) == 0) return kind.make();
  }
  return nullptr;
}

// Builds an element and its children; nullptr if any element in it is unknown.
std::unique_ptr<CControlUI> BuildControl(const tinyxml2::XMLElement& element, int depth) {
  if (depth > kMaxDepth) return nullptr;
  std::unique_ptr<CControlUI> control = MakeControl(element.Name());
  if (!control) return nullptr;
  for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
    control->SetAttribute(a->Name(), a->Value());
  }
  for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    std::unique_ptr<CControlUI> item = BuildControl(*child, depth + 1);
    if (!item || !control->Add(std::move(item))) return nullptr;
  }
  return control;
}

void ApplyFont(const tinyxml2::XMLElement& element, CPaintManagerUI& manager) {
  UIFontSpec font;
  if (const char* name = element.Attribute("name")) font.name = name;
  ParseInt(element.Attribute("size"), font.size);
  ParseBool(element.Attribute("bold"), font.bold);
  bool isDefault = false;
  ParseBool(element.Attribute("default"), isDefault);
  manager.AddFont(font, isDefault);
}

void ApplyWindow(const tinyxml2::XMLElement& window, CPaintManagerUI& manager) {
  UIRect rect;
  if (ParseRect(window.Attribute("caption"), rect)) manager.SetCaptionRect(rect);
  if (ParseRect(window.Attribute("sizebox"), rect)) manager.SetSizeBox(rect);
  UISize size;
  if (ParseSize(window.Attribute("mininfo"), size)) manager.SetMinInfo(size.cx, size.cy);
  if (ParseSize(window.Attribute("size"), size)) manager.SetInitSize(size.cx, size.cy);
}

std::string SkinPath(const char* xmlFile) {
  const std::string folder = CPaintManagerUI::GetResourcePath().GetData();
  if (folder.empty() || std::strpbrk(xmlFile, "/\\")) return xmlFile;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + xmlFile : folder + PathSeparator() + xmlFile;
}

}  // namespace

CControlUI* CDialogBuilder::Create(const char* xmlFile, CPaintManagerUI* manager, CControlUI* parent) {
  if (!xmlFile || !manager) return nullptr;
  tinyxml2::XMLDocument document;
  if (document.LoadFile(SkinPath(xmlFile).c_str()) != tinyxml2::XML_SUCCESS) return nullptr;
  const tinyxml2::XMLElement* window = document.RootElement();
  if (!window || std::strcmp(window->Name(), "Window") != 0) return nullptr;

  // The whole tree is built before anything is applied to the window, so a broken skin leaves
  // the window as it was.
  std::unique_ptr<CControlUI> root;
  for (const tinyxml2::XMLElement* e = window->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (std::strcmp(e->Name(), "Font") == 0) continue;
    if (root) return nullptr;  // one root control only
    root = BuildControl(*e, 0);
    if (!root) return nullptr;
  }
  if (!root) return nullptr;

  for (const tinyxml2::XMLElement* e = window->FirstChildElement("Font"); e; e = e->NextSiblingElement("Font")) {
    ApplyFont(*e, *manager);
  }
  ApplyWindow(*window, *manager);
  CControlUI* result = root.get();
  if (parent && !parent->Add(std::move(root))) return nullptr;
  return root ? root.release() : result;
}
