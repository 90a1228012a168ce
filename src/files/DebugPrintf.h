#pragma once

namespace Vrim {

// printf-style text to the debugger output.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Vrim
