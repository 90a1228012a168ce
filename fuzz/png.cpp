#include "graphics/ImageDecoders.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Vrim::ImageLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySource src(data, size);
    std::unique_ptr<Image> image(DecodePng(src));
    if (image) {
        // Every pixel must be readable: none stays unset or out of the buffer.
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(image->mWidth) * size_t(image->mHeight); ++i)
            sum += image->mPixels[i];
        volatile uint32_t sink = sum;
        (void)sink;
    }
    return 0;
}
