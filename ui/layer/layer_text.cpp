// layer_text.cpp: the layer's texts are UTF-8 on both platforms (what Xft draws; what the Win32 backend
// turns into UTF-16 for the wide calls); the scan field's text goes to the host in the call's code page.
#include "ui/layer/layer_text.h"

#include "host/codepage.h"

std::string LayerTextFromUtf8(const char* utf8Text) { return utf8Text ? utf8Text : ""; }

std::string AnsiFromLayerText(const std::string& layerText, const CallCodePage& page) {
  return page.FromUtf8(layerText);
}
