// load_config_x86_win.cpp: the load configuration of a 32-bit Windows program built with Control Flow Guard
// (compiled with -cfguard, linked with -guard:cf), which the mingw-w64 runtime does not supply.
//
// The program's load-config directory points at _load_config_used (the linker finds it by name and takes its
// size from its first field). Its Control Flow Guard fields name the tables that the linker makes
// (__guard_fids_table: every function that may be called indirectly; __guard_flags; the address-taken import
// and long-jump tables) and the pointer through which the compiled code checks each indirect call,
// __guard_check_icall_fptr. Windows replaces that pointer, in its own read-only section .00cfg, with its checking
// function when the process runs with Control Flow Guard; until then it points at a function that checks
// nothing. The SafeSEH fields name the linker's handler table (empty: the code unwinds by DWARF tables and
// registers no SEH handler). Layout: the PE format's IMAGE_LOAD_CONFIG_DIRECTORY32, up to the long-jump table
// (120 bytes).
asm(R"(
        .text
        .p2align 4
        .def _lumora_guard_check_nothing; .scl 3; .type 32; .endef
_lumora_guard_check_nothing:      # the call's target in %ecx; every register kept
        ret

        .section .00cfg,"dr"
        .globl ___guard_check_icall_fptr
        .p2align 2
___guard_check_icall_fptr:
        .long _lumora_guard_check_nothing

        .section .rdata,"dr"
        .globl __load_config_used
        .p2align 2
__load_config_used:
        .long 120                         # Size
        .long 0                           # TimeDateStamp
        .short 0, 0                       # MajorVersion, MinorVersion
        .long 0, 0, 0                     # GlobalFlagsClear, GlobalFlagsSet, CriticalSectionDefaultTimeout
        .long 0, 0, 0, 0, 0, 0            # DeCommitFreeBlockThreshold ... ProcessAffinityMask
        .long 0                           # ProcessHeapFlags
        .short 0, 0                       # CSDVersion, Reserved
        .long 0                           # EditList
        .long 0                           # SecurityCookie
        .long ___safe_se_handler_table    # SEHandlerTable
        .long ___safe_se_handler_count    # SEHandlerCount
        .long ___guard_check_icall_fptr   # GuardCFCheckFunctionPointer
        .long 0                           # GuardCFDispatchFunctionPointer (x64 only)
        .long ___guard_fids_table         # GuardCFFunctionTable
        .long ___guard_fids_count         # GuardCFFunctionCount
        .long ___guard_flags              # GuardFlags
        .short 0, 0                       # CodeIntegrity: Flags, Catalog
        .long 0, 0                        # CodeIntegrity: CatalogOffset, Reserved
        .long ___guard_iat_table          # GuardAddressTakenIatEntryTable
        .long ___guard_iat_count          # GuardAddressTakenIatEntryCount
        .long ___guard_longjmp_table      # GuardLongJumpTargetTable
        .long ___guard_longjmp_count      # GuardLongJumpTargetCount
)");
