// scan_window_none.cpp: the scan step for builds without a window: no scan, an empty text.
#include "ui/scan_window.h"

void InitSkinPath() {}

int ShowScanWindow(char*) { return 0; }
