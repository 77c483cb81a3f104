// scan_window.h: the modal window that reads a voucher code from a keyboard-wedge scanner.
#pragma once

#include <cstddef>
#include <string>

#include "host/codepage.h"
#include "host/limits.h"

// Points the window layer at the module's skin folder ("skin" beside the module file; on Linux, when
// that has no skin, the installed share/lumora/skin).
void InitSkinPath();

// How a scan window ended: with a scan, or why without one.
enum class ScanOutcome { kScanned, kNoWindow, kSkinMissing, kClosedWithoutScan };

// Runs the scan window on the calling thread until a scan is accepted or the window is
// closed; leaves the accepted text in `buffer` (zero-filled, kTextBlockSize bytes), or
// leaves it empty, and tells how it ended in `outcome` when given. Always answers 0.
int ShowScanWindow(char* buffer, ScanOutcome* outcome = nullptr);

// Runs the scan window as ShowScanWindow does and answers the accepted text in the host's code page of `page`
// (empty when none), whole: the caller puts it into a block of its size. One window at a time: the caller
// makes sure no other thread's scan window is open (the window layer's skin folder is the process's).
std::string ScanVoucherText(const CallCodePage& page, ScanOutcome* outcome);

// The skin file the scan window reads, with its folder.
std::string ScanSkinFilePath();

// Puts an accepted scan of `length` bytes at the start of `buffer` (kTextBlockSize bytes) with a
// zero byte after it, cut to kTextBlockSize - 1 bytes; an empty scan leaves the buffer as it is.
void CopyScanText(const char* text, std::size_t length, char* buffer);
