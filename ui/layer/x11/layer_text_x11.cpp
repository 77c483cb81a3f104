// layer_text_x11.cpp: the layer's texts on X11 are UTF-8, as Xft draws them.
#include "ui/layer/layer_text.h"

#include "host/codepage.h"

std::string LayerTextFromUtf8(const char* utf8Text) { return utf8Text ? utf8Text : ""; }

std::string AnsiFromLayerText(const std::string& layerText, const CallCodePage& page) {
  return page.FromUtf8(layerText);
}
