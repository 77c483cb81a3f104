// layer_text.h: the encoding of the layer's texts: UTF-8 on both platforms (the Win32 backend converts to
// UTF-16 at each window call, so that no text depends on the system's ANSI code page).
#pragma once

#include <string>

#include "host/codepage.h"

// A text kept in UTF-8 (the skin's texts, the module's fixed messages) in the layer's encoding.
std::string LayerTextFromUtf8(const char* utf8Text);

// A text in the layer's encoding (what the scan field holds) in the host's code page of the call.
std::string AnsiFromLayerText(const std::string& layerText, const CallCodePage& page);
