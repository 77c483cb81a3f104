// layer_text_win.cpp: the layer's texts on Windows are in the system's ANSI code page, as the narrow
// Win32 calls (MessageBoxA, DrawTextA, the EDIT control) take them, whatever the host's code page of the call.
#include "ui/layer/layer_text.h"

#include "host/codepage.h"

std::string LayerTextFromUtf8(const char* utf8Text) { return utf8Text ? Utf8ToSystemAnsi(utf8Text) : ""; }

// The scan field's text in the host's code page: as it is for an ANSI host, in UTF-8 for a Unicode one.
std::string AnsiFromLayerText(const std::string& layerText, const CallCodePage& page) {
  return page.host() == HostCodePage::kAnsi ? layerText : SystemAnsiToUtf8(page.system(), layerText);
}
