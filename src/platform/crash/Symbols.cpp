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
}  // namespace

std::string Demangle(const char* name)
{
    if (!name)
        return {};
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && readable ? readable : name;
    std::free(readable);
    return result;
}

SymbolSession::SymbolSession()
{
    Dwfl* dwfl = dwfl_begin(&kCallbacks);
    if (!dwfl)
        return;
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
    return true;
}

}  // namespace plat
