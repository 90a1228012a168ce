// Feeds arbitrary bytes to the font descriptor reader: the language (commands,
// quotes, lists, defines) and every font command with its argument checks.
#include "graphics/FontData.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class FuzzFontData : public Vrim::FontData {
public:
    bool Read(const uint8_t* data, size_t size, int flags)
    {
        // Image names resolve below a folder deeper than any input can climb
        // out of, so no command reaches a real file.
        static const std::string base = [] {
            std::string path;
            for (int i = 0; i < 3000; ++i)
                path += "fuzz/";
            return path + "font.txt";
        }();
        mSourcePath = base;
        mCommandEndFlags = flags;
        size_t pos = 0;
        mLoaded = ReadCommands([&]() { return pos < size ? static_cast<int>(data[pos++]) : -1; });
        return mLoaded;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    // The first byte picks the command-end rules.
    FuzzFontData font;
    font.Read(data + 1, size - 1, 1 + (data[0] % 3));
    return 0;
}
