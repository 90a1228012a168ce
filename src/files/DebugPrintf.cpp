/*
 * Formats into a stack buffer and turns to the heap only for text that does not fit.
 */
#include "files/DebugPrintf.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Debug.h"

namespace Vrim {

void DebugPrintf(const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (size_t(n) < sizeof(small)) {
        plat::DebugOutput(std::string_view(small, size_t(n)));
    } else {
        // One extra byte for the terminator, cut off again below.
        std::string text(size_t(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(size_t(n));
        plat::DebugOutput(text);
    }
    va_end(again);
}

} // namespace Vrim
