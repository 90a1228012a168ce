#include "display/D3DTester.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Input: a card list file; the description it is matched against is fixed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!file)
        return 0;
    volatile bool found = Vrim::D3DTester::CardListMatches(file, "RADEON 9600 Pro (ATI Technologies)");
    (void)found;
    std::fclose(file);
    return 0;
}
