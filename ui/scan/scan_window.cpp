// scan_window.cpp: the scan step: pointing the layer at the skin, running CSaomaDlg, the result.
#include "ui/scan/scan_window.h"

#include <cstring>
#include <string>

#include "host/module_instance.h"
#include "host/platform.h"
#include "ui/layer/layer_text.h"
#include "ui/layer/module_path.h"
#include "ui/layer/paint_manager.h"
#include "ui/layer/window_api.h"
#include "ui/scan/saoma_dlg.h"

namespace {

constexpr const char* kSkinFolder = "skin";

// The bytes of the scan the caller's buffer takes with a zero byte after them.
constexpr std::size_t kLongestScan = kTextBlockSize - 1;

// Creation values of the scan window: no owner, no title, visible overlapped window, default
// place and size (the skin gives the size).
constexpr std::uint32_t kCreateStyle = kWsVisible | kWsOverlappedWindow;
constexpr std::uint32_t kCreateExStyle = kWsExWindowEdge;
// The style rewrite after creation: no caption (WS_BORDER and WS_DLGFRAME), and clipping.
constexpr std::uint32_t kKeepStyleMask = 0xFF3FFFFF;
constexpr std::uint32_t kAddStyle = kWsClipSiblings | kWsClipChildren;

// Whether the window could be made at all (not without a display).
bool RunScanWindow(CSaomaDlg& dialog) {
  if (!dialog.Create(nullptr, "", kCreateStyle, kCreateExStyle, kCwUseDefault, kCwUseDefault,
                     kCwUseDefault, kCwUseDefault, nullptr)) {
    return false;
  }
  const UIHandle window = dialog.GetHWND();
  SetWindowStyle(window, (GetWindowStyle(window) & kKeepStyleMask) | kAddStyle);
  dialog.CenterWindow();
  dialog.ShowModal();
  // The loop can end with the window still there (a quit request, a lost display): the window
  // goes before the object.
  if (IsWindowAlive(dialog.GetHWND())) DestroyNativeWindow(dialog.GetHWND());
  return true;
}

ScanOutcome OutcomeOf(const CSaomaDlg& dialog, bool created) {
  if (!created) return ScanOutcome::kNoWindow;
  if (!dialog.SkinLoaded()) return ScanOutcome::kSkinMissing;
  // The text counts up to its first NUL, as it is taken from the field.
  return dialog.GetScanText().GetData()[0] != '\0' ? ScanOutcome::kScanned : ScanOutcome::kClosedWithoutScan;
}

}  // namespace

void InitSkinPath() {
  CPaintManagerUI::SetInstance(ModuleInstanceHandle());
  const std::string path = ChooseSkinFolder(CPaintManagerUI::GetInstancePath().GetData(), kSkinFolder, kScanSkinFile);
  CPaintManagerUI::SetResourcePath(path.c_str());
}

std::string ScanSkinFilePath() {
  const std::string folder = CPaintManagerUI::GetResourcePath().GetData();
  return folder + PathSeparator() + kScanSkinFile;
}

std::string ScanVoucherText(const CallCodePage& page, ScanOutcome* outcome) {
  CPaintManagerUI::SetLongestPaste(kTextBlockSize);
  CSaomaDlg dialog;
  const bool created = RunScanWindow(dialog);
  if (outcome) *outcome = OutcomeOf(dialog, created);
  // The field's text up to its first NUL, converted, up to the first NUL of its converted form.
  const std::string text = AnsiFromLayerText(dialog.GetScanText().GetData(), page);
  return std::string(text.c_str());
}

int ShowScanWindow(char* buffer, ScanOutcome* outcome) {
  const std::string text = ScanVoucherText(CallCodePage(HostCodePage::kAnsi), outcome);
  CopyScanText(text.data(), text.size(), buffer);
  return 0;
}

void CopyScanText(const char* text, std::size_t length, char* buffer) {
  if (!buffer || !text || length == 0) return;
  // A text too long for the buffer with its zero byte is cut to fit.
  if (length > kLongestScan) length = kLongestScan;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}
