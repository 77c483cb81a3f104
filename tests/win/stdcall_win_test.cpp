// stdcall_win_test.cpp: the 32-bit Lumora.dll's stdcall entries called through pointers, with the stack and the
// callee-saved registers checked around each call (x86 only: x64 has one calling convention).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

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

TEST(Stdcall, ThousandCallsThroughStdcallPointersKeepTheStackBalanced) {
  SetEnvironmentVariableA("LUMORA_APP_ID", "DEMO0000000000000000000000000001");
  SetEnvironmentVariableA("LUMORA_APP_KEY", "00112233445566778899AABBCCDDEEFF");
  const HMODULE module = LoadLibraryA("Lumora.dll");
  ASSERT_NE(nullptr, module);
  const void* trans = reinterpret_cast<const void*>(GetProcAddress(module, "LumoraTrans"));
  const void* transEx = reinterpret_cast<const void*>(GetProcAddress(module, "LumoraTransEx"));
  ASSERT_NE(nullptr, trans);
  ASSERT_NE(nullptr, transEx);
  static char result[4096];
  const void* arguments[4] = {kUrl, kNotJson, result, reinterpret_cast<const void*>(sizeof result)};
  int unbalanced = 0, changed = 0, wrongCode = 0;
  for (int i = 0; i < 1000; ++i) {
    const bool ex = i % 2 == 1;
    const void* answer = nullptr;
    int registers = 0;
    const int moved = MeasureStdcall(ex ? transEx : trans, arguments, ex ? 4 : 3, &answer, &registers);
    unbalanced += moved != 0;
    changed += registers != 0;
    wrongCode += answer == nullptr || std::strcmp(static_cast<const char*>(answer), "-1") != 0;
    if (moved != 0 && unbalanced == 1) ADD_FAILURE() << (ex ? "LumoraTransEx" : "LumoraTrans") << " moved the stack by " << moved;
  }
  EXPECT_EQ(0, unbalanced) << "calls that left the stack unbalanced";
  EXPECT_EQ(0, changed) << "calls that changed ebx or edi";
  EXPECT_EQ(0, wrongCode) << "calls that did not return \"-1\"";

  // The probe itself tells stdcall from cdecl: a cdecl function leaves its arguments behind.
  const void* answer = nullptr;
  int registers = 0;
  const void* oneArgument[1] = {"abc"};
  EXPECT_EQ(-4, MeasureStdcall(reinterpret_cast<const void*>(&std::strlen), oneArgument, 1, &answer, &registers));
}

}  // namespace
