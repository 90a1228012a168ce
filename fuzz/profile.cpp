// Arbitrary bytes as the content of a profile slot file, checked and decoded into a record; an
// accepted record must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/UserProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UserInfo record;
    std::string reason;
    if (!record.FromFileBytes(data, size, &reason))
        return 0;
    uint8_t again[kProfileRecordSize];
    record.ToFileBytes(again);
    if (std::memcmp(again, data, kProfileRecordSize) != 0)
        std::abort();
    volatile size_t sink = std::strlen(record.mName) + std::strlen(record.mSavedKinds);
    (void)sink;
    return 0;
}
