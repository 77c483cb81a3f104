// codepage_dump.cpp: writes what the build's code-page conversion gives for every code-page-936 character
// and for the malformed inputs around them, one line per input, so that tests/win/host_compare.sh can compare
// the Linux build (LUMORA_CODEPAGE=GBK) with the DLL's host layer under Wine (ACP 936) byte for byte.
//
// Usage: codepage_dump OUTPUT_FILE. Lines: "ansi IN OUT" (AnsiToUtf8), "utf8 IN OUT" (Utf8ToAnsi),
// "lead BYTES" (the lead bytes), bytes in upper-case hexadecimal.
//        codepage_dump --characters JSON_GBK_FILE UTF8_FILE: every character of code page 936 (all pairs,
// 0x80, 0xFF), in GBK as a host writes it inside a JSON string (the second byte 0x5C as "\\"), and the
// same characters converted to UTF-8 by the build.
//        codepage_dump --second-backslash FILE: the 118 characters whose second byte is 0x5C (the user-defined
// ones aside), a line "HEX CHARACTER" each.
#include <cstdio>
#include <string>
#include <vector>

#include "host/codepage.h"
#include "host/unicode.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text.empty() ? "-" : text;
}

std::string Utf8Of(unsigned code) {
  std::string text;
  AppendUtf8(text, code);
  return text;
}

// Every text of `length` bytes drawn from `alphabet`.
void AllTexts(const std::vector<unsigned char>& alphabet, std::size_t length, std::vector<std::string>& texts,
              std::string prefix = "") {
  if (prefix.size() == length) {
    texts.push_back(prefix);
    return;
  }
  for (unsigned char byte : alphabet) AllTexts(alphabet, length, texts, prefix + static_cast<char>(byte));
}

}  // namespace

bool WriteFile(const char* path, const std::string& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

int WriteCharacters(const char* jsonGbkPath, const char* utf8Path) {
  std::string gbk, json;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned second = 0x40; second <= 0xFE; ++second) {
      if (second == 0x7F) continue;
      const std::string pair{static_cast<char>(lead), static_cast<char>(second)};
      gbk += pair;
      json += second == 0x5C ? std::string{static_cast<char>(lead), '\\', '\\'} : pair;
    }
  }
  gbk += "\x80\xff";
  json += "\x80\xff";
  return WriteFile(jsonGbkPath, json) && WriteFile(utf8Path, AnsiToUtf8(gbk)) ? 0 : 1;
}

// The characters whose second byte is 0x5C, the user-defined ones (private use, U+E000-U+F8FF) aside: one line
// each, "HEX CHARACTER" (the GBK bytes in hexadecimal, the character in UTF-8).
int WriteSecondBackslashes(const char* path) {
  std::string lines;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    const std::string pair{static_cast<char>(lead), '\\'};
    const std::string utf8 = AnsiToUtf8(pair);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const char32_t code = NextCodePoint(p, p + utf8.size());
    if (utf8 != "?" && (code < 0xE000 || code > 0xF8FF)) lines += Hex(pair) + " " + utf8 + "\n";
  }
  return WriteFile(path, lines) ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--characters") return WriteCharacters(argv[2], argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--second-backslash") return WriteSecondBackslashes(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: codepage_dump OUTPUT_FILE | --characters JSON_GBK_FILE UTF8_FILE | "
                         "--second-backslash FILE\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  auto ansi = [out](const std::string& text) {
    std::fprintf(out, "ansi %s %s\n", Hex(text).c_str(), Hex(AnsiToUtf8(text)).c_str());
  };
  auto utf8 = [out](const std::string& text) {
    std::fprintf(out, "utf8 %s %s\n", Hex(text).c_str(), Hex(Utf8ToAnsi(text)).c_str());
  };

  // Every byte alone and before "0", every lead byte with every byte after it, then "0" (which no lead byte
  // takes) to show where the conversion goes on.
  for (unsigned first = 0x01; first <= 0xFF; ++first) {
    ansi(std::string(1, static_cast<char>(first)));
    ansi(std::string(1, static_cast<char>(first)) + "0");
    if (first < 0x81 || first > 0xFE) continue;
    for (unsigned second = 0x01; second <= 0xFF; ++second) {
      ansi(std::string{static_cast<char>(first), static_cast<char>(second), '0'});
    }
  }
  // Every UTF-16 unit outside the surrogates as UTF-8, and characters beyond U+FFFF.
  for (unsigned code = 0x01; code <= 0xFFFF; ++code) {
    if (code < 0xD800 || code > 0xDFFF) utf8(Utf8Of(code));
  }
  for (unsigned code : {0x10000u, 0x1F600u, 0x20000u, 0x2A6D6u, 0x10FFFFu}) utf8(Utf8Of(code) + "0");
  // Malformed UTF-8: every text of up to three bytes, and of four bytes, over bytes at the edges of the
  // sequence rules.
  const std::vector<unsigned char> edges = {0x30, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
                                            0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
  const std::vector<unsigned char> fewer = {0x30, 0x80, 0x8F, 0x90, 0xBF, 0xC2, 0xE0, 0xED, 0xF0, 0xF4, 0xFF};
  std::vector<std::string> texts;
  for (std::size_t length = 1; length <= 3; ++length) AllTexts(edges, length, texts);
  AllTexts(fewer, 4, texts);
  for (const std::string& text : texts) utf8(text);

  const LeadBytes leadBytes = AnsiLeadBytes();
  std::string leads;
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    if (leadBytes.isLead[byte]) leads += static_cast<char>(byte);
  }
  std::fprintf(out, "lead %s\n", Hex(leads).c_str());
  return std::fclose(out) == 0 ? 0 : 1;
}
