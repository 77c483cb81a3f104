// scan_window.h: the modal window that reads a voucher code from a keyboard-wedge scanner.
#pragma once

#include <cstddef>

#include "host/limits.h"

// Points the window layer at the module's skin folder ("skin" beside the module file).
void InitSkinPath();

// Runs the scan window on the calling thread until a scan is accepted or the window is
// closed; leaves the accepted text in `buffer` (zero-filled, kTextBlockSize bytes), or
// leaves it empty. Always answers 0.
int ShowScanWindow(char* buffer);

// Puts an accepted scan of `length` bytes at the start of `buffer` (kTextBlockSize bytes) with a
// zero byte after it, cut to kTextBlockSize - 1 bytes; an empty scan leaves the buffer as it is.
void CopyScanText(const char* text, std::size_t length, char* buffer);
