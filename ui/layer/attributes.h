// attributes.h: reading the values of skin attributes (numbers, sizes, rectangles, colours, flags).
#pragma once

#include "ui/layer/ui_defs.h"

// Each answers false and leaves `out` unchanged when the text is not of its form.
bool ParseInt(const char* text, int& out);                // "12"
bool ParseSize(const char* text, UISize& out);            // "420,260"
bool ParseRect(const char* text, UIRect& out);            // "left,top,right,bottom"
bool ParseColor(const char* text, UIColor& out);          // "#AARRGGBB" or "#RRGGBB"
bool ParseBool(const char* text, bool& out);              // "true" or "false"
