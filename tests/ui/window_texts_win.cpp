// window_texts_win.cpp: prints the title of the foreground window and the text of each of its child windows
// (a message box's text and button), one per line in UTF-8, read with the wide calls; or, with --pixels, a
// hash of what the window shows outside its child windows (the text it draws itself); for the Windows
// build's scan window tests under Wine, where only the title shows on the X side.
//
// Usage: window_texts_win.exe [--pixels]. Nothing when there is no foreground window.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void PrintText(HWND window) {
  wchar_t wide[1024] = L"";
  const int units = GetWindowTextW(window, wide, 1024);
  char text[4096] = "";
  const int bytes = units > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, units, text, sizeof text - 1, nullptr, nullptr) : 0;
  std::fwrite(text, 1, bytes > 0 ? static_cast<std::size_t>(bytes) : 0, stdout);
  std::fputc('\n', stdout);
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  PrintText(child);
  return TRUE;
}

BOOL CALLBACK BlankChild(HWND child, LPARAM pixelsParam) {
  auto& pixels = *reinterpret_cast<std::vector<std::uint32_t>*>(pixelsParam);
  const HWND parent = GetAncestor(child, GA_PARENT);
  RECT client{}, rect{};
  GetClientRect(parent, &client);
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  for (LONG y = rect.top < 0 ? 0 : rect.top; y < rect.bottom && y < client.bottom; ++y) {
    for (LONG x = rect.left < 0 ? 0 : rect.left; x < rect.right && x < client.right; ++x) {
      pixels[static_cast<std::size_t>(y * client.right + x)] = 0;
    }
  }
  return TRUE;
}

// "WIDTHxHEIGHT HASH" of the window's client area, its child windows (a blinking caret) left out.
void PrintPixels(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return;
  const HDC source = GetDC(window);
  const HDC memory = CreateCompatibleDC(source);
  const HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);
  EnumChildWindows(window, BlankChild, reinterpret_cast<LPARAM>(&pixels));
  std::uint64_t hash = 1469598103934665603ull;
  for (const std::uint32_t pixel : pixels) hash = (hash ^ (pixel & 0xFFFFFF)) * 1099511628211ull;
  std::printf("%dx%d %016llx\n", width, height, static_cast<unsigned long long>(hash));
}

}  // namespace

int main(int argc, char** argv) {
  const HWND foreground = GetForegroundWindow();
  if (!foreground) return 0;
  if (argc > 1 && std::strcmp(argv[1], "--pixels") == 0) {
    PrintPixels(foreground);
    std::fflush(stdout);
    return 0;
  }
  PrintText(foreground);
  EnumChildWindows(foreground, PrintChild, 0);
  std::fflush(stdout);
  return 0;
}
