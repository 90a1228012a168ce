/*
 * Turns code addresses of the running process into function names and source lines through
 * libdwfl. The SymbolSession constructor reports the process's loaded modules once, and Lookup
 * then finds the module, its symbol and its line, with FindLineInUnits as the second way to a
 * line. A session that failed to open stays usable, and each Lookup on it answers false.
 */
#include "platform/crash/Symbols.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>

namespace plat {

namespace {
const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

// The line of an address by the compile units' own address ranges. The module's lookup goes
// through the address-range table, which clang leaves out unless asked for it.
bool FindLineInUnits(Dwfl_Module* module, uintptr_t address, SymbolSession::Symbol& symbol)
{
    Dwarf_Addr bias = 0;
    for (Dwarf_Die* unit = dwfl_module_nextcu(module, nullptr, &bias); unit;
         unit = dwfl_module_nextcu(module, unit, &bias)) {
        // The debug information counts from the module's own base: with a bias of 0x7f0000000000,
        // address 0x7f0000001234 is looked up as 0x1234.
        const Dwarf_Addr inUnit = address - bias;
        if (dwarf_haspc(unit, inUnit) <= 0)
            continue;
        Dwarf_Line* line = dwarf_getsrc_die(unit, inUnit);
        Dwarf_Addr lineAddress = 0;
        int lineNumber = 0;
        const char* file = line ? dwarf_linesrc(line, nullptr, nullptr) : nullptr;
        // The unit holding the address has been found, so the search ends even when it has no
        // line.
        if (!file || dwarf_lineaddr(line, &lineAddress) != 0 || dwarf_lineno(line, &lineNumber) != 0)
            return false;
        symbol.file = file;
        symbol.line = lineNumber;
        symbol.lineDisplacement = inUnit >= lineAddress ? uintptr_t(inUnit - lineAddress) : 0;
        return true;
    }
    return false;
}

}  // namespace

std::string Demangle(const char* name)
{
    if (!name)
        return {};
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // Status is 0 only for a valid mangled name; a plain C name such as main comes back unchanged.
    std::string result = status == 0 && readable ? readable : name;
    std::free(readable);
    return result;
}

SymbolSession::SymbolSession()
{
    Dwfl* dwfl = dwfl_begin(&kCallbacks);
    if (!dwfl)
        return;
    // mDwfl is set only after both steps succeed, so a half-reported session is never used.
    if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        dwfl_end(dwfl);
        return;
    }
    mDwfl = dwfl;
}

SymbolSession::~SymbolSession()
{
    if (mDwfl)
        dwfl_end(mDwfl);
}

bool SymbolSession::Lookup(uintptr_t address, Symbol& symbol)
{
    if (!mDwfl)
        return false;
    Dwfl_Module* module = dwfl_addrmodule(mDwfl, address);
    if (!module)
        return false;
    GElf_Off offset = 0;
    GElf_Sym sym;
    const char* name = dwfl_module_addrinfo(module, address, &offset, &sym, nullptr, nullptr, nullptr);
    if (!name)
        return false;
    symbol.name = Demangle(name);
    symbol.displacement = uintptr_t(offset);
    // The caller may pass a Symbol from an earlier lookup; an old file name left here would keep
    // the fallback below from running.
    symbol.file.clear();
    symbol.line = 0;
    symbol.lineDisplacement = 0;
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
        Dwarf_Addr lineAddress = 0;
        int lineNumber = 0;
        if (const char* file = dwfl_lineinfo(line, &lineAddress, &lineNumber, nullptr, nullptr, nullptr)) {
            symbol.file = file;
            symbol.line = lineNumber;
            symbol.lineDisplacement = address >= lineAddress ? uintptr_t(address - lineAddress) : 0;
        }
    }
    // The result is ignored, since a name without a line is still a successful lookup.
    if (symbol.file.empty())
        FindLineInUnits(module, address, symbol);
    return true;
}

}  // namespace plat
