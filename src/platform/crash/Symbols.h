#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct Dwfl;

namespace plat {

// Function names and source lines of this process's code addresses, from the modules' symbol
// tables and debug information. Allocates: used only after the crash report is on disk.
class SymbolSession {
public:
    struct Symbol {
        std::string name;  // demangled
        uintptr_t displacement = 0;
        std::string file;  // empty when there is no line information
        int line = 0;
        uintptr_t lineDisplacement = 0;
    };

    SymbolSession();
    ~SymbolSession();
    SymbolSession(const SymbolSession&) = delete;
    SymbolSession& operator=(const SymbolSession&) = delete;

    bool IsOpen() const { return mDwfl != nullptr; }
    bool Lookup(uintptr_t address, Symbol& symbol);

private:
    ::Dwfl* mDwfl = nullptr;
};

// The readable form of a mangled name; the name itself when it is not one.
std::string Demangle(const char* name);

}  // namespace plat
