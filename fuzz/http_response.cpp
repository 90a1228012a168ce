// The HTTP response reader over arbitrary bytes, fed in pieces whose size the first byte picks.
#include <cstddef>
#include <cstdint>

#include "diagnostics/HTTPTransfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    Vrim::HTTPResponseReader reader;
    size_t fed = 0;
    for (;;) {
        const auto step = reader.Pass();
        if (step == Vrim::HTTPResponseReader::Step::End)
            break;
        if (step == Vrim::HTTPResponseReader::Step::NeedData) {
            if (fed >= length)
                break;
            const size_t n = length - fed < piece ? length - fed : piece;
            reader.Feed(bytes + fed, n);
            fed += n;
        }
    }
    // The body is never longer than what was received.
    if (reader.Content().size() > length)
        __builtin_trap();
    return 0;
}
