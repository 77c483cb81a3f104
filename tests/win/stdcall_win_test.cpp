// stdcall_win_test.cpp: the 32-bit Lumora.dll's stdcall entries called through pointers, with the stack and the
// callee-saved registers checked around each call (x86 only: x64 has one calling convention).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwchar>

// Calls `function` with `count` pointer-sized arguments pushed right to left and answers how far the stack
// pointer moved over the call and its arguments: 0 when the callee removed exactly its arguments (stdcall),
// -4 * count when it left them (cdecl). The function's answer goes to *answer; *changedRegisters counts the
// callee-saved registers (ebx, edi) that did not keep their values across the call.
extern "C" int MeasureStdcall(const void* function, const void* const* arguments, int count, const void** answer,
                              int* changedRegisters);

asm(R"(
  .text
  .globl _MeasureStdcall
  .def _MeasureStdcall; .scl 2; .type 32; .endef
_MeasureStdcall:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 12(%ebp), %edx
  movl 16(%ebp), %ecx
  movl %esp, %esi
1:
  testl %ecx, %ecx
  jz 2f
  decl %ecx
  pushl (%edx,%ecx,4)
  jmp 1b
2:
  movl 8(%ebp), %eax
  movl $0x5EB1C0DE, %ebx
  movl $0x5EB1C0DF, %edi
  call *%eax
  movl %esp, %ecx
  subl %esi, %ecx
  movl %esi, %esp
  movl 20(%ebp), %edx
  movl %eax, (%edx)
  xorl %eax, %eax
  cmpl $0x5EB1C0DE, %ebx
  je 3f
  incl %eax
3:
  cmpl $0x5EB1C0DF, %edi
  je 4f
  incl %eax
4:
  movl 24(%ebp), %edx
  movl %eax, (%edx)
  movl %ecx, %eax
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
)");

namespace {

const char kUrl[] = "http://127.0.0.1:9/";
const char kNotJson[] = "not json";
const wchar_t kWideUrl[] = L"http://127.0.0.1:9/";
const wchar_t kWideNotJson[] = L"not json";

TEST(Stdcall, ThousandCallsThroughStdcallPointersKeepTheStackBalanced) {
  SetEnvironmentVariableA("LUMORA_APP_ID", "DEMO0000000000000000000000000001");
  SetEnvironmentVariableA("LUMORA_APP_KEY", "00112233445566778899AABBCCDDEEFF");
  const HMODULE module = LoadLibraryA("Lumora.dll");
  ASSERT_NE(nullptr, module);
  static char result[4096];
  static wchar_t wideResult[4096];
  const void* narrow[4] = {kUrl, kNotJson, result, reinterpret_cast<const void*>(sizeof result)};
  const void* wide[4] = {kWideUrl, kWideNotJson, wideResult, reinterpret_cast<const void*>(4096)};
  const struct {
    const char* name;
    const void* const* arguments;
    int count;
  } entries[] = {{"LumoraTrans", narrow, 3}, {"LumoraTransEx", narrow, 4}, {"LumoraTransUtf8", narrow, 4},
                 {"LumoraTransW", wide, 4}};
  for (const auto& entry : entries) {
    const void* function = reinterpret_cast<const void*>(GetProcAddress(module, entry.name));
    ASSERT_NE(nullptr, function) << entry.name;
    const bool isWide = entry.arguments == wide;
    int unbalanced = 0, changed = 0, wrongCode = 0;
    for (int i = 0; i < 250; ++i) {
      const void* answer = nullptr;
      int registers = 0;
      const int moved = MeasureStdcall(function, entry.arguments, entry.count, &answer, &registers);
      unbalanced += moved != 0;
      changed += registers != 0;
      wrongCode += answer == nullptr || (isWide ? std::wcscmp(static_cast<const wchar_t*>(answer), L"-1")
                                                : std::strcmp(static_cast<const char*>(answer), "-1")) != 0;
      if (moved != 0 && unbalanced == 1) ADD_FAILURE() << entry.name << " moved the stack by " << moved;
    }
    EXPECT_EQ(0, unbalanced) << entry.name << ": calls that left the stack unbalanced";
    EXPECT_EQ(0, changed) << entry.name << ": calls that changed ebx or edi";
    EXPECT_EQ(0, wrongCode) << entry.name << ": calls that did not return \"-1\"";
  }

  // The probe itself tells stdcall from cdecl: a cdecl function leaves its arguments behind.
  const void* answer = nullptr;
  int registers = 0;
  const void* oneArgument[1] = {"abc"};
  EXPECT_EQ(-4, MeasureStdcall(reinterpret_cast<const void*>(&std::strlen), oneArgument, 1, &answer, &registers));
}

}  // namespace
