// load_config_x64_win.cpp: the load configuration of a 64-bit Windows program built with Control Flow Guard
// (compiled with -cfguard, linked with -guard:cf), which the mingw-w64 runtime does not supply.
//
// The program's load-config directory points at _load_config_used (the linker finds it by name and takes its
// size from its first field). Its Control Flow Guard fields name the tables that the linker makes
// (__guard_fids_table: every function that may be called indirectly; __guard_flags; the address-taken import
// and long-jump tables) and the two pointers through which the compiled code makes its indirect calls:
// __guard_dispatch_icall_fptr (checks the target in %rax, then jumps to it) and __guard_check_icall_fptr
// (checks the target in %rcx). Windows replaces both, in their own read-only section .00cfg, with its own
// functions when the process runs with Control Flow Guard; until then they jump to the target, or check
// nothing. Layout: the PE format's IMAGE_LOAD_CONFIG_DIRECTORY64, up to the long-jump table (192 bytes).
asm(R"(
        .text
        .p2align 4
        .def lumora_guard_check_nothing; .scl 3; .type 32; .endef
lumora_guard_check_nothing:       # the call's target in %rcx; every register kept
        ret
        .p2align 4
        .def lumora_guard_dispatch_unchecked; .scl 3; .type 32; .endef
lumora_guard_dispatch_unchecked:  # the call's target in %rax, its arguments in place
        jmp *%rax

        .section .00cfg,"dr"
        .globl __guard_check_icall_fptr
        .globl __guard_dispatch_icall_fptr
        .p2align 3
__guard_check_icall_fptr:
        .quad lumora_guard_check_nothing
__guard_dispatch_icall_fptr:
        .quad lumora_guard_dispatch_unchecked

        .section .rdata,"dr"
        .globl _load_config_used
        .p2align 3
_load_config_used:
        .long 192                         # Size
        .long 0                           # TimeDateStamp
        .short 0, 0                       # MajorVersion, MinorVersion
        .long 0, 0, 0                     # GlobalFlagsClear, GlobalFlagsSet, CriticalSectionDefaultTimeout
        .quad 0, 0, 0, 0, 0, 0            # DeCommitFreeBlockThreshold ... ProcessAffinityMask
        .long 0                           # ProcessHeapFlags
        .short 0, 0                       # CSDVersion, Reserved
        .quad 0                           # EditList
        .quad 0                           # SecurityCookie
        .quad 0, 0                        # SEHandlerTable, SEHandlerCount (x86 only)
        .quad __guard_check_icall_fptr    # GuardCFCheckFunctionPointer
        .quad __guard_dispatch_icall_fptr # GuardCFDispatchFunctionPointer
        .quad __guard_fids_table          # GuardCFFunctionTable
        .quad __guard_fids_count          # GuardCFFunctionCount
        .long __guard_flags               # GuardFlags
        .short 0, 0                       # CodeIntegrity: Flags, Catalog
        .long 0, 0                        # CodeIntegrity: CatalogOffset, Reserved
        .quad __guard_iat_table           # GuardAddressTakenIatEntryTable
        .quad __guard_iat_count           # GuardAddressTakenIatEntryCount
        .quad __guard_longjmp_table       # GuardLongJumpTargetTable
        .quad __guard_longjmp_count       # GuardLongJumpTargetCount
)");
