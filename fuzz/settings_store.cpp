// The settings file reader: any input is either rejected with a reason or read into data that
// writes back out and reads again to the same data.
#include "platform/SettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    plat::SettingsData parsed;
    std::string error;
    if (!plat::ParseSettingsText(text, parsed, error)) {
        if (error.empty() || !parsed.keys.empty())
            std::abort();
        return 0;
    }
    const std::string written = plat::FormatSettingsText(parsed);
    plat::SettingsData again;
    if (!plat::ParseSettingsText(written, again, error) || !(again == parsed))
        std::abort();
    if (plat::FormatSettingsText(again) != written)
        std::abort();
    return 0;
}
