#include "graphics/ImageDecoders.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Vrim::ImageLib;

// Input: a byte choosing the two formats and whether each image is present, a byte giving the
// main image's share of the rest, then the main file and the companion file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static Image* (*const kDecoders[4])(ImageSource&) = {DecodeTga, DecodeGif, DecodePng, DecodeTga};
    int select = data[0];
    size_t rest = size - 2;
    size_t split = rest * data[1] / 255;
    MemorySource mainSrc(data + 2, split);
    MemorySource alphaSrc(data + 2 + split, rest - split);
    Image* main = (select & 0x10) ? nullptr : kDecoders[select & 3](mainSrc);
    Image* alpha = (select & 0x20) ? nullptr : kDecoders[(select >> 2) & 3](alphaSrc);
    gAlphaOnlyColor = (select & 0x40) ? 0x123456 : 0xFFFFFF;
    std::unique_ptr<Image> joined(ApplyAlphaCompanion(main, alpha));
    if (joined) {
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(joined->mWidth) * size_t(joined->mHeight); ++i)
            sum += joined->mPixels[i];
        volatile uint32_t sink = sum;
        (void)sink;
    }
    return 0;
}
