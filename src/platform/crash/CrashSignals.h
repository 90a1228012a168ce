#pragma once
#include <cstddef>
#include <cstdint>
#include <ucontext.h>

namespace plat {

// The registers of a faulting thread, as the signal's machine context gives them.
struct CrashRegisters {
    uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    uint64_t rip = 0, rsp = 0, rbp = 0;
    uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
    uint64_t flags = 0;
};

// One caught fault. The exception code is the Windows code of the fault where one matches
// (access violation, divide by zero...), else the signal number.
struct CrashEvent {
    int signal = 0;
    int signalCode = 0;
    uint32_t exceptionCode = 0;
    uintptr_t address = 0;  // the faulting instruction
    uintptr_t faultAddress = 0;  // the data address of a memory fault
    uint32_t threadId = 0;
    CrashRegisters registers;
    ucontext_t* context = nullptr;  // null when the event was made by hand
};

// Called on the faulting thread, on its signal stack, with the fault's signal still in force.
// It may return: the previous disposition is then restored and the fault taken again by it.
using CrashHandler = void (*)(const CrashEvent& event);

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP, a signal stack on
// this thread and on every thread started by plat::Thread from now on. Idempotent.
void InstallCrashHandler(CrashHandler handler);
// Puts the dispositions kept at installation back.
void RemoveCrashHandler();
bool IsCrashHandlerInstalled();
// Gives the calling thread a signal stack of its own, freed when the thread ends.
void InstallSignalStackOnThisThread();

// The Windows exception code for a signal (see CrashEvent).
uint32_t ExceptionCodeForSignal(int signal, int signalCode, uintptr_t faultAddress, uintptr_t stackPointer);
CrashRegisters RegistersFromContext(const ucontext_t* context);

// Copies n bytes from a possibly unmapped address; false when any of them cannot be read.
// Safe in a signal handler.
[[nodiscard]] bool ReadMemorySafely(uintptr_t address, void* out, size_t n);

// The loaded module holding an address: its file path and the address's logical form, the
// 1-based number of its loadable segment and the offset within it (both ends of a segment
// included). Safe in a signal handler.
bool AddressToModuleSegment(uintptr_t address, char* name, size_t nameLength, uint32_t& segment,
                            uint32_t& offset);

struct StackFrame {
    uintptr_t pc = 0;
    uintptr_t sp = 0;
    uintptr_t nameOffset = 0;
    bool named = false;
    char name[256] = {};  // as the symbol table gives it (not demangled)
};

// Walks the stack from a signal's context (null: from the caller). Returns the number of frames
// filled; error is the unwinder's error code when a step failed, 0 when the walk reached the
// stack's end or the frame limit. -1 when the walk could not start.
int WalkStack(ucontext_t* context, StackFrame* frames, int maxFrames, int& error);

// "sysname release version machine" of the running kernel.
void SystemVersion(char* out, size_t length);

// "SDL x.y.z": the library behind the display and the sound.
void MediaLibraryVersion(char* out, size_t length);

// Replaces the file with the bytes; false when it cannot be opened or written whole. Safe in a
// signal handler.
[[nodiscard]] bool WriteFileSafely(const char* path, const char* data, size_t length);

}  // namespace plat
