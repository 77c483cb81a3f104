// dialog_builder.h: CDialogBuilder, which builds a control tree from an XML skin file.
#pragma once

#include "ui/layer/controls.h"

class CPaintManagerUI;

class CDialogBuilder {
 public:
  // Reads `xmlFile` (a bare name is looked up in the manager's resource folder), applies the
  // window's settings (size, caption, size box, fonts) to `manager` and answers the root
  // control, or nullptr when the file is missing or not a skin. The caller takes the tree
  // (AttachDialog), or deletes it. A given `parent` receives the root as its last child.
  CControlUI* Create(const char* xmlFile, CPaintManagerUI* manager, CControlUI* parent = nullptr);
};
