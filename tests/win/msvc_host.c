/* msvc_host.c: a host compiled and linked as an MSVC project is (clang --target=i686-pc-windows-msvc, lld-link
   with its x86 defaults, /safeseh among them) through Lumora.lib, without the C runtime: it declares the few
   kernel32 functions it calls. It calls both entry points without settings, so each must give "-6" and a -6
   result; it prints what it got and exits 0 when both did. */
#include "lumora.h"

typedef void* HANDLE;
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* bytes, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) int __stdcall SetEnvironmentVariableA(const char* name, const char* value);

static char result[4096];

static unsigned long Length(const char* text) {
  unsigned long n = 0;
  while (text[n]) ++n;
  return n;
}

static int StartsWith(const char* text, const char* prefix) {
  while (*prefix && *text == *prefix) ++text, ++prefix;
  return *prefix == 0;
}

static void Print(const char* text) {
  unsigned long written = 0;
  WriteFile(GetStdHandle((unsigned long)-11), text, Length(text), &written, 0);
}

static int Check(const char* name, const char* code) {
  Print(name);
  Print(" ");
  Print(code);
  Print(" ");
  Print(result);
  Print("\r\n");
  return code[0] == '-' && code[1] == '6' && code[2] == 0 && StartsWith(result, "{\"code\":-6,");
}

int mainCRTStartup(void) {
  static const char url[] = "http://127.0.0.1:9/";
  static const char request[] = "{\"data\":{\"QrMode\":1}}";
  int ok;
  SetEnvironmentVariableA("LUMORA_APP_ID", 0);
  SetEnvironmentVariableA("LUMORA_APP_KEY", 0);
  ok = Check("LumoraTrans", LumoraTrans(url, request, result));
  ok &= Check("LumoraTransEx", LumoraTransEx(url, request, result, sizeof result));
  ExitProcess(ok ? 0 : 1);
  return 0;
}
