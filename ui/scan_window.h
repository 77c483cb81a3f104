// scan_window.h: the modal window that reads a voucher code from a keyboard-wedge scanner.
#pragma once

constexpr int kScanBufferSize = 10485760;

// Points the window layer at the module's skin folder ("skin" beside the module file).
void InitSkinPath();

// Runs the scan window on the calling thread until a scan is accepted or the window is
// closed; leaves the accepted text in `buffer` (zero-filled, kScanBufferSize bytes), or
// leaves it empty. Always answers 0.
int ShowScanWindow(char* buffer);
