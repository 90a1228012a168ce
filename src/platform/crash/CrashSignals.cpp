/*
 * Catches fatal signals and offers a crash handler the means to describe them. InstallCrashHandler
 * saves the previous dispositions and routes the listed signals to OnSignal, which fills a
 * CrashEvent, calls the handler and then gives the signal back to the saved disposition. The other
 * functions gather details for a report, such as memory, modules, stack frames and versions, and
 * put their results into buffers the caller supplies. A mutex guards installation, while OnSignal
 * takes no lock and gets the handler through an atomic.
 */
#include "platform/crash/CrashSignals.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "platform/Thread.h"
#include "platform/crash/FixedText.h"

namespace plat {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Large enough for the report windows and the symbol lookup that run on it after the first write.
constexpr size_t kSignalStackSize = 1024 * 1024;

std::atomic<CrashHandler> gHandler{nullptr};
// Runs parallel to kSignals: entry i holds the disposition that kSignals[i] had before
// installation.
struct sigaction gPrevious[kSignalCount];
bool gInstalled = false;
// 0 means that no thread start hook has been added yet.
int gHookId = 0;
std::mutex gInstallMutex;
// Read end first, write end second, both -1 while there is no pipe.
int gProbePipe[2] = {-1, -1};

struct SignalStack {
    void* memory = nullptr;
    ~SignalStack()
    {
        if (!memory)
            return;
        // The kernel must stop using the stack before its memory is unmapped, or a later signal on
        // this thread would run on a missing page.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, kSignalStackSize);
    }
};
thread_local SignalStack tSignalStack;

void RestorePrevious(int signal)
{
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal)
            sigaction(signal, &gPrevious[i], nullptr);
}

// The signal being handled stays blocked until this returns, so a raise made here is delivered
// only afterwards, to the disposition just restored.
void OnSignal(int signal, siginfo_t* info, void* rawContext)
{
    auto* context = static_cast<ucontext_t*>(rawContext);
    CrashEvent event;
    event.signal = signal;
    event.signalCode = info ? info->si_code : 0;
    event.faultAddress = info ? uintptr_t(info->si_addr) : 0;
    event.registers = RegistersFromContext(context);
    event.address = uintptr_t(event.registers.rip);
    event.threadId = CurrentThreadId();
    event.context = context;
    event.exceptionCode =
        ExceptionCodeForSignal(signal, event.signalCode, event.faultAddress, uintptr_t(event.registers.rsp));

    // Only one fault is handled; a second one (on any thread) goes to the previous disposition.
    static std::atomic<bool> handling{false};
    // The flag is never cleared, so the handler runs at most once in the life of the process, even
    // if it is installed again.
    if (handling.exchange(true)) {
        RestorePrevious(signal);
        // Codes of zero or below mark signals sent by a process, such as the one abort() sends
        // itself; returning from these would not bring them back.
        if (event.signalCode <= 0)
            raise(signal);
        return;
    }
    if (CrashHandler handler = gHandler.load())
        handler(event);
    RestorePrevious(signal);
    // A fault taken again re-runs the instruction; a signal that was sent must be sent again.
    if (event.signalCode <= 0)
        raise(signal);
}

}  // namespace

void InstallSignalStackOnThisThread()
{
    // A thread that already has a stack keeps it, so calling this again on the same thread is
    // harmless.
    if (tSignalStack.memory)
        return;
    void* memory = mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kSignalStackSize);
        return;
    }
    // Recorded only once sigaltstack has accepted the memory, so the destructor never disables or
    // unmaps a stack that was not put in force.
    tSignalStack.memory = memory;
}

void InstallCrashHandler(CrashHandler handler)
{
    std::lock_guard lock(gInstallMutex);
    // Stored before the signals are routed, so OnSignal finds it from the first one. When already
    // installed, a further call just replaces the handler.
    gHandler.store(handler);
    if (gInstalled)
        return;
    // Opening the pipe now spares ReadMemorySafely from doing so during a crash; if it fails here,
    // that function tries again.
    if (gProbePipe[0] < 0 && pipe2(gProbePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        gProbePipe[0] = gProbePipe[1] = -1;
    InstallSignalStackOnThisThread();
    struct sigaction action{};
    action.sa_sigaction = OnSignal;
    // SA_ONSTACK lets the handler run after a stack overflow, when the thread's normal stack has
    // no room left. SA_SIGINFO supplies the code, fault address and context that OnSignal reads.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &gPrevious[i]);
    // The hook outlives RemoveCrashHandler, so the id check keeps a reinstall from adding a second
    // one.
    if (gHookId == 0)
        gHookId = AddThreadStartHook([] { InstallSignalStackOnThisThread(); });
    gInstalled = true;
}

void RemoveCrashHandler()
{
    std::lock_guard lock(gInstallMutex);
    if (!gInstalled)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
    // The start hook stays: this runs at exit, when the hook table may already be gone, and a
    // signal stack on a later thread does no harm.
    gInstalled = false;
    // Cleared after the dispositions are back, so a signal arriving during the loop still finds
    // the handler.
    gHandler.store(nullptr);
}

bool IsCrashHandlerInstalled()
{
    std::lock_guard lock(gInstallMutex);
    return gInstalled;
}

uint32_t ExceptionCodeForSignal(int signal, int code, uintptr_t faultAddress, uintptr_t stackPointer)
{
    switch (signal) {
    case SIGSEGV:
        // A fault just below the stack pointer is the guard page of an overflowing stack.
        if (faultAddress != 0 && faultAddress < stackPointer + 4096 && faultAddress + 65536 > stackPointer)
            return 0xC00000FD;
        return 0xC0000005;
    case SIGBUS: return code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL: return code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0xC0000090;
        }
    case SIGTRAP: return code == TRAP_TRACE ? 0x80000004 : 0x80000003;
    // SIGABRT ends up here and keeps its own number, 6 on Linux.
    default: return uint32_t(signal);
    }
}

CrashRegisters RegistersFromContext(const ucontext_t* context)
{
    // A null context, or a processor other than x86-64, yields all zeros. The ds and es fields
    // stay zero in either case, as nothing here fills them.
    CrashRegisters r;
    if (!context)
        return r;
#if defined(__x86_64__)
    const greg_t* g = context->uc_mcontext.gregs;
    r.rax = g[REG_RAX]; r.rbx = g[REG_RBX]; r.rcx = g[REG_RCX]; r.rdx = g[REG_RDX];
    r.rsi = g[REG_RSI]; r.rdi = g[REG_RDI];
    r.r8 = g[REG_R8]; r.r9 = g[REG_R9]; r.r10 = g[REG_R10]; r.r11 = g[REG_R11];
    r.r12 = g[REG_R12]; r.r13 = g[REG_R13]; r.r14 = g[REG_R14]; r.r15 = g[REG_R15];
    r.rip = g[REG_RIP]; r.rsp = g[REG_RSP]; r.rbp = g[REG_RBP];
    // CSGSFS packs cs, gs and fs in its low three 16-bit words; ss follows in the fourth.
    const uint64_t segments = uint64_t(g[REG_CSGSFS]);
    r.cs = uint16_t(segments);
    r.gs = uint16_t(segments >> 16);
    r.fs = uint16_t(segments >> 32);
    r.ss = uint16_t(segments >> 48);
    r.flags = g[REG_EFL];
#endif
    return r;
}

bool ReadMemorySafely(uintptr_t address, void* out, size_t n)
{
    // The kernel checks the source of a write: EFAULT instead of a fault. The pipe is drained
    // straight after, so it never fills.
    if (gProbePipe[1] < 0 && pipe2(gProbePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gProbePipe[0] = gProbePipe[1] = -1;
        return false;
    }
    auto* dest = static_cast<char*>(out);
    while (n > 0) {
        // Pieces this small fit the pipe's atomic write size. A request for 600 bytes goes through
        // as 256, 256 and 88.
        const size_t piece = n < 256 ? n : 256;
        const ssize_t written = write(gProbePipe[1], reinterpret_cast<const void*>(address), piece);
        // Bytes left over from a partial write would be taken for data by the next call, so the
        // pipe is emptied first; being non-blocking, its read ends the loop once nothing is left.
        // Earlier pieces remain in out.
        if (written != ssize_t(piece)) {
            char drain[256];
            while (read(gProbePipe[0], drain, sizeof drain) > 0) {
            }
            return false;
        }
        if (read(gProbePipe[0], dest, piece) != ssize_t(piece))
            return false;
        address += piece;
        dest += piece;
        n -= piece;
    }
    return true;
}

namespace {
struct ModuleQuery {
    uintptr_t address;
    char* name;
    size_t nameLength;
    uint32_t segment = 0, offset = 0;
    bool found = false;
};

void CopyName(char* out, size_t length, const char* text)
{
    if (length == 0)
        return;
    size_t n = std::strlen(text);
    if (n >= length)
        n = length - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

int FindModule(dl_phdr_info* info, size_t, void* data)
{
    auto* query = static_cast<ModuleQuery*>(data);
    uint32_t number = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        // Only loadable segments are counted, so the number can differ from the program header's
        // index.
        ++number;
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        const uintptr_t size = ph.p_memsz > ph.p_filesz ? ph.p_memsz : ph.p_filesz;
        // Where one segment ends exactly at the start of the next, the shared address goes to the
        // earlier one. For a segment starting at 0x401000, address 0x401234 gives offset 0x234.
        if (query->address >= start && query->address <= start + size) {
            query->segment = number;
            query->offset = uint32_t(query->address - start);
            query->found = true;
            // The main executable is listed with an empty name, so its path comes from /proc
            // instead. The readlink call adds no terminator, hence the byte held back for it.
            if (info->dlpi_name && info->dlpi_name[0]) {
                CopyName(query->name, query->nameLength, info->dlpi_name);
            } else if (query->nameLength > 0) {
                const ssize_t n = readlink("/proc/self/exe", query->name, query->nameLength - 1);
                query->name[n > 0 ? n : 0] = '\0';
            }
            // A nonzero result stops dl_iterate_phdr, so no later module can overwrite the match.
            return 1;
        }
    }
    return 0;
}
}  // namespace

bool AddressToModuleSegment(uintptr_t address, char* name, size_t nameLength, uint32_t& segment,
                            uint32_t& offset)
{
    ModuleQuery query{address, name, nameLength};
    dl_iterate_phdr(FindModule, &query);
    if (!query.found)
        return false;
    segment = query.segment;
    offset = query.offset;
    return true;
}

int WalkStack(ucontext_t* context, StackFrame* frames, int maxFrames, int& error)
{
    error = 0;
    unw_context_t own;
    unw_cursor_t cursor;
    int started;
    if (context) {
        // The flag tells libunwind that the first pc is the interrupted instruction itself, not a
        // return address, which changes how it looks up that frame.
        started = unw_init_local2(&cursor, reinterpret_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME);
    } else {
        unw_getcontext(&own);
        started = unw_init_local(&cursor, &own);
    }
    if (started != 0) {
        error = started;
        return -1;
    }
    int count = 0;
    while (count < maxFrames) {
        unw_word_t pc = 0, sp = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &pc);
        unw_get_reg(&cursor, UNW_REG_SP, &sp);
        if (pc == 0)
            break;
        StackFrame& frame = frames[count++];
        frame.pc = pc;
        frame.sp = sp;
        unw_word_t offset = 0;
        // A name too long for the buffer also returns an error, so such a frame counts as unnamed
        // and its partial name is erased.
        frame.named = unw_get_proc_name(&cursor, frame.name, sizeof frame.name, &offset) == 0;
        frame.nameOffset = frame.named ? offset : 0;
        if (!frame.named)
            frame.name[0] = '\0';
        // Positive means another frame follows, zero the end of the stack, negative an error.
        // Frames gathered before an error are still returned.
        const int step = unw_step(&cursor);
        if (step < 0)
            error = step;
        if (step <= 0)
            break;
    }
    return count;
}

void SystemVersion(char* out, size_t length)
{
    FixedText text(out, length);
    utsname name{};
    if (uname(&name) == 0)
        text.Format("%s %s %s %s", name.sysname, name.release, name.version, name.machine);
}

void MediaLibraryVersion(char* out, size_t length)
{
    SDL_version version;
    SDL_GetVersion(&version);
    FixedText text(out, length);
    text.Format("SDL %d.%d.%d", version.major, version.minor, version.patch);
}

bool WriteFileSafely(const char* path, const char* data, size_t length)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        // Short writes continue from where they stopped; treating zero as failure keeps the loop
        // from spinning without progress.
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        length -= size_t(n);
    }
    // The close comes first in the condition so that it also happens after a failed write.
    return close(fd) == 0 && ok;
}

}  // namespace plat
