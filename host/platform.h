// platform.h: the small host services the log and the call need, one file per platform
// behind it (platform_posix.cpp / platform_win.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};

// The local wall-clock time, to the millisecond.
LocalTime ReadLocalTime();

// Seconds since 1970 (calendar clock) and the local date of such an instant.
std::int64_t CalendarSeconds();
void LocalDateOf(std::int64_t seconds, int& year, int& month, int& day);

// The folder of the process's executable, ending with the path separator ("" if unknown).
std::string ExecutableFolder();

// The path separator of the platform ("\\" or "/").
const char* PathSeparator();

// Creates a folder, on POSIX for its owner alone (0700); an existing folder or any failure is ignored.
void MakeFolder(const std::string& path);

// Names (without folder) of the plain files in `folder` (ending with the separator)
// whose names match "*.txt" as Windows matches it: case-insensitively. On POSIX only regular
// files count (no symbolic link, folder or device).
std::vector<std::string> ListTextFiles(const std::string& folder);

// Opens a file for appending in text mode ("a+", created when missing, no sharing restriction);
// nullptr when it cannot be opened. Long paths are handed to the system in the form it needs.
// On POSIX the file is its owner's alone (0600), and only a regular file at the path itself is
// opened: a symbolic link is not followed.
std::FILE* OpenForAppending(const std::string& path);

// Appends `prefix` (`prefixLength` bytes), the NUL-terminated `text` and a line break to a file of
// OpenForAppending, all with one write of the system where it takes them whole (POSIX: writev on
// the descriptor; Win32: the CRT's text mode, which writes the line break as CR LF, then a flush).
void AppendLineToFile(std::FILE* file, const char* prefix, std::size_t prefixLength, const char* text);

// Deletes a file; a failure is ignored.
void RemoveFile(const std::string& path);

// The value of an environment variable, or "" when it is not set.
std::string ReadSetting(const char* name);

// A zero-filled block of `size` bytes straight from the system, so that pages never written
// cost no memory; nullptr when it cannot be had. Freed with FreeZeroedBlock, which keeps up to the
// three blocks a call uses for the next call; ReleaseKeptBlocks hands those back to the system (at
// unload). (zeroed_block_*.cpp, files of their own: the allocation-failure test links its own form.)
char* AllocateZeroedBlock(std::size_t size);
void FreeZeroedBlock(char* block, std::size_t size);
void ReleaseKeptBlocks();
