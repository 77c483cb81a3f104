// module_win_test.cpp: Lumora.dll as a Windows host meets it, 32- or 64-bit: the export table, the version resource
// and the manifest read back from the built file, the import library, and the module shell's load and unload
// (shell probe DLL). The 32-bit stdcall calls are tests/win/stdcall_win_test.cpp's.
#include <gtest/gtest.h>

#include <windows.h>

#include <tinyxml2.h>

#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "lumora.h"

namespace {

std::vector<std::string> g_shellEvents;

// The setting that makes RecordShellEvent also append each event, as a line, to the file it names: a child
// process that ends with the probe loaded reports its events so.
constexpr char kShellEventsFile[] = "LUMORA_TEST_SHELL_EVENTS";

// Appends a line with the system's own file calls, which still work while the process ends.
void AppendEventLine(const char* event) {
  char path[MAX_PATH] = {};
  if (GetEnvironmentVariableA(kShellEventsFile, path, sizeof path) == 0) return;
  const HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(event) + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

// Called by the shell probe DLL (tests/win/app_layer_probe.cpp) for each step of its application object and of
// the kept state.
extern "C" __declspec(dllexport) void RecordShellEvent(const char* event) {
  g_shellEvents.emplace_back(event);
  AppendEventLine(event);
}

namespace {

const char kUrl[] = "http://127.0.0.1:9/";
const char kNotJson[] = "not json";
const wchar_t kWideUrl[] = L"http://127.0.0.1:9/";
const wchar_t kWideNotJson[] = L"not json";

// Lumora.dll as this program imported it (through Lumora.lib), and the path of its file.
HMODULE Module() { return GetModuleHandleA("Lumora.dll"); }

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, n);
}

std::string ExeFolder() {
  const std::string exe = ModulePath(nullptr);
  return exe.substr(0, exe.rfind('\\') + 1);
}

class LumoraDll : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("LUMORA_APP_ID", "DEMO0000000000000000000000000001");
    SetEnvironmentVariableA("LUMORA_APP_KEY", "00112233445566778899AABBCCDDEEFF");
    module_ = Module();
    ASSERT_NE(nullptr, module_);
  }
  HMODULE module_ = nullptr;
};

// The PE headers of a loaded module, in the form of this program's own architecture.
const IMAGE_NT_HEADERS* Headers(HMODULE module) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

const bool k64Bit = sizeof(void*) == 8;

TEST_F(LumoraDll, IsADllOfTheHostsMachineThatExportsFourPlainNames) {
  const IMAGE_NT_HEADERS* nt = Headers(module_);
  EXPECT_EQ(k64Bit ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386, nt->FileHeader.Machine);
  EXPECT_EQ(Headers(GetModuleHandleA(nullptr))->FileHeader.Machine, nt->FileHeader.Machine) << "the program's own machine";
  EXPECT_EQ(k64Bit ? IMAGE_NT_OPTIONAL_HDR64_MAGIC : IMAGE_NT_OPTIONAL_HDR32_MAGIC, nt->OptionalHeader.Magic);
  EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);

  const auto* base = reinterpret_cast<const unsigned char*>(module_);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(0u, directory.VirtualAddress);
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> exported;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) exported.insert(reinterpret_cast<const char*>(base + names[i]));
  EXPECT_EQ((std::set<std::string>{"LumoraTrans", "LumoraTransEx", "LumoraTransUtf8", "LumoraTransW"}), exported);
  // Every function the table gives has a name (lld leaves ordinal 0 as an empty slot, address 0).
  const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
  DWORD given = 0;
  for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) given += functions[i] != 0;
  EXPECT_EQ(4u, given) << "nothing exported by ordinal alone";
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module_, "LumoraTrans")),
            reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(1))))
      << "LumoraTrans is ordinal 1";
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module_, "LumoraTransEx")),
            reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(2))))
      << "LumoraTransEx is ordinal 2";
  EXPECT_STREQ("Lumora.dll", reinterpret_cast<const char*>(base + exports->Name));

  for (const char* decorated : {"LumoraTrans@12", "_LumoraTrans@12", "LumoraTransEx@16", "_LumoraTransEx@16",
                                "LumoraTransUtf8@16", "_LumoraTransUtf8@16", "LumoraTransW@16", "_LumoraTransW@16"}) {
    EXPECT_EQ(nullptr, reinterpret_cast<void*>(GetProcAddress(module_, decorated))) << decorated;
  }
}

TEST_F(LumoraDll, ImportedAndLookedUpEntriesAreTheSame) {
  // This program links through Lumora.lib, the import library for MSVC hosts; the mingw one is tried by c_host.
  EXPECT_EQ(reinterpret_cast<void*>(&LumoraTrans), reinterpret_cast<void*>(GetProcAddress(module_, "LumoraTrans")));
  EXPECT_EQ(reinterpret_cast<void*>(&LumoraTransEx),
            reinterpret_cast<void*>(GetProcAddress(module_, "LumoraTransEx")));
  EXPECT_EQ(reinterpret_cast<void*>(&LumoraTransUtf8),
            reinterpret_cast<void*>(GetProcAddress(module_, "LumoraTransUtf8")));
  EXPECT_EQ(reinterpret_cast<void*>(&LumoraTransW), reinterpret_cast<void*>(GetProcAddress(module_, "LumoraTransW")));
  static char result[4096];
  EXPECT_STREQ("-1", LumoraTrans(kUrl, kNotJson, result));
  EXPECT_EQ(0, std::strncmp(result, "{\"code\":-1,\"codeMessage\":\"", 26)) << result;
  EXPECT_STREQ("-1", LumoraTransUtf8(kUrl, kNotJson, result, sizeof result));
  static wchar_t wideResult[4096];
  EXPECT_STREQ(L"-1", LumoraTransW(kWideUrl, kWideNotJson, wideResult, 4096));
  EXPECT_EQ(0, std::wcsncmp(wideResult, L"{\"code\":-1,\"codeMessage\":\"", 26));
}

// One value of the version resource, or "" when it has none.
std::string VersionValue(const std::vector<char>& info, const char* name) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), name, &value, &length) || !value) return "";
  return std::string(static_cast<const char*>(value), length ? length - 1 : 0);
}

TEST_F(LumoraDll, VersionResourceNamesVersionTranslationAndFile) {
  const std::string path = ModulePath(module_);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_NE(0u, size) << path;
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
  EXPECT_EQ(0x00010000u, fixed->dwFileVersionMS);
  EXPECT_EQ(0x00000001u, fixed->dwFileVersionLS);
  EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);
  EXPECT_EQ(0x00000001u, fixed->dwProductVersionLS);
  EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);
  EXPECT_EQ(static_cast<DWORD>(VOS_NT_WINDOWS32), fixed->dwFileOS);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(4u, length) << "one translation";
  EXPECT_EQ(0x0804, translation[0]) << "Chinese (PRC)";
  EXPECT_EQ(0x04B0, translation[1]) << "Unicode";

  EXPECT_EQ("Lumora.dll", VersionValue(info, "\\StringFileInfo\\080404b0\\OriginalFilename"));
  EXPECT_EQ("Lumora.dll", VersionValue(info, "\\StringFileInfo\\080404b0\\InternalName"));
  EXPECT_EQ("1.0.0.1", VersionValue(info, "\\StringFileInfo\\080404b0\\FileVersion"));
  EXPECT_EQ("1.0.0.1", VersionValue(info, "\\StringFileInfo\\080404b0\\ProductVersion"));
  // The numbers stay the original module's; the release that built the file is named in Comments.
  EXPECT_EQ(std::string("Lumora release ") + LUMORA_VERSION,
            VersionValue(info, "\\StringFileInfo\\080404b0\\Comments"));
  EXPECT_EQ("Lumora", VersionValue(info, "\\StringFileInfo\\080404b0\\CompanyName"));
  EXPECT_EQ("Lumora", VersionValue(info, "\\StringFileInfo\\080404b0\\ProductName"));
  EXPECT_NE(std::string::npos,
            VersionValue(info, "\\StringFileInfo\\080404b0\\LegalCopyright").find("Apache License, Version 2.0"));
}

BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR list) {
  auto* names = reinterpret_cast<std::vector<ULONG_PTR>*>(list);
  names->push_back(reinterpret_cast<ULONG_PTR>(name));
  return TRUE;
}

// The text of the element at `path` (names separated by "/") below `element`, or nullptr.
const tinyxml2::XMLElement* Below(const tinyxml2::XMLElement* element, const std::vector<const char*>& path) {
  for (const char* name : path) element = element ? element->FirstChildElement(name) : nullptr;
  return element;
}

TEST_F(LumoraDll, ManifestIsResourceTwoWithCommonControlsAsInvokerAndDpiAwareness) {
  // Read from the file on disk, as Windows reads a DLL's activation context.
  const HMODULE file = LoadLibraryExA(ModulePath(module_).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, file);
  std::vector<ULONG_PTR> names;
  EnumResourceNamesA(file, reinterpret_cast<LPCSTR>(RT_MANIFEST), &CollectName, reinterpret_cast<LONG_PTR>(&names));
  EXPECT_EQ((std::vector<ULONG_PTR>{2}), names) << "one manifest, resource 2";

  const HRSRC found = FindResourceA(file, MAKEINTRESOURCEA(2), reinterpret_cast<LPCSTR>(RT_MANIFEST));
  ASSERT_NE(nullptr, found);
  const HGLOBAL loaded = LoadResource(file, found);
  const std::string text(static_cast<const char*>(LockResource(loaded)), SizeofResource(file, found));
  FreeLibrary(file);

  tinyxml2::XMLDocument document;
  ASSERT_EQ(tinyxml2::XML_SUCCESS, document.Parse(text.c_str(), text.size())) << text;
  const tinyxml2::XMLElement* assembly = document.FirstChildElement("assembly");
  ASSERT_NE(nullptr, assembly);
  const auto* identity = Below(assembly, {"dependency", "dependentAssembly", "assemblyIdentity"});
  ASSERT_NE(nullptr, identity);
  EXPECT_STREQ("Microsoft.Windows.Common-Controls", identity->Attribute("name"));
  EXPECT_STREQ("6.0.0.0", identity->Attribute("version"));
  EXPECT_STREQ(k64Bit ? "amd64" : "x86", identity->Attribute("processorArchitecture")) << "the DLL's own";
  EXPECT_STREQ("win32", identity->Attribute("type"));
  const auto* level = Below(assembly, {"trustInfo", "security", "requestedPrivileges", "requestedExecutionLevel"});
  ASSERT_NE(nullptr, level);
  EXPECT_STREQ("asInvoker", level->Attribute("level"));
  EXPECT_STREQ("false", level->Attribute("uiAccess"));
  const auto* dpi = Below(assembly, {"application", "windowsSettings", "dpiAware"});
  ASSERT_NE(nullptr, dpi);
  EXPECT_STREQ("true", dpi->GetText());
}

std::string ProbePath() { return ExeFolder() + "lumora_shell_probe.dll"; }

DWORD WINAPI EndAtOnce(LPVOID) { return 0; }

// A thread that starts and ends while the module is loaded.
void RunAThread() {
  const HANDLE thread = CreateThread(nullptr, 0, &EndAtOnce, nullptr, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
}

TEST(ModuleShell, LoadAndUnloadRunInitInstanceAndExitInstanceOnceEach) {
  for (int round = 1; round <= 2; ++round) {
    g_shellEvents.clear();
    const HMODULE probe = LoadLibraryA(ProbePath().c_str());
    ASSERT_NE(nullptr, probe) << ProbePath() << " error " << GetLastError();
    EXPECT_EQ((std::vector<std::string>{"construct", "PrepareKeptState", "InitInstance"}), g_shellEvents)
        << "round " << round;

    using InstanceFunction = void* (*)();
    const auto instance =
        reinterpret_cast<InstanceFunction>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeModuleInstance")));
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(reinterpret_cast<void*>(probe), instance()) << "the DLL's own instance, not the program's";

    RunAThread();
    EXPECT_EQ(3u, g_shellEvents.size()) << "threads starting and ending run nothing of the application object";

    ASSERT_TRUE(FreeLibrary(probe));
    EXPECT_EQ((std::vector<std::string>{"construct", "PrepareKeptState", "InitInstance", "ExitInstance",
                                        "ReleaseKeptState", "destroy"}),
              g_shellEvents)
        << "round " << round;
    EXPECT_EQ(nullptr, GetModuleHandleA("lumora_shell_probe.dll")) << "unloaded";
  }
}

// Run as a child process by the next test: ends the process with the probe loaded.
TEST(ModuleShell, EndsTheProcessWithTheProbeLoaded) {
  if (GetEnvironmentVariableA(kShellEventsFile, nullptr, 0) == 0) GTEST_SKIP() << "run by the next test";
  ASSERT_NE(nullptr, LoadLibraryA(ProbePath().c_str()));
  ExitProcess(0);
}

TEST(ModuleShell, TheProcessEndReleasesNothing) {
  const std::string events = ExeFolder() + "shell_events.txt";
  DeleteFileA(events.c_str());
  std::string command = "\"" + ModulePath(nullptr) + "\" --gtest_filter=ModuleShell.EndsTheProcessWithTheProbeLoaded";
  SetEnvironmentVariableA(kShellEventsFile, events.c_str());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableA(kShellEventsFile, nullptr);
  ASSERT_TRUE(started) << GetLastError();
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.hProcess, 60000));
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  std::string text;
  const HANDLE file = CreateFileA(events.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  char buffer[512];
  for (DWORD n = 0; ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0;) text.append(buffer, n);
  CloseHandle(file);
  DeleteFileA(events.c_str());
  // Other threads may be gone at the process's end, holding locks: the kept state is left to the system.
  EXPECT_EQ("construct\nPrepareKeptState\nInitInstance\nExitInstance\ndestroy\n", text);
}

}  // namespace
