// layer_text_win.cpp: the layer's texts on Windows are in the ANSI code page, as the narrow
// Win32 calls (MessageBoxA, DrawTextA, the EDIT control) take them.
#include "ui/layer/layer_text.h"

#include "host/codepage.h"

std::string LayerTextFromUtf8(const char* utf8Text) { return utf8Text ? Utf8ToAnsi(utf8Text) : ""; }

std::string AnsiFromLayerText(const std::string& layerText) { return layerText; }
