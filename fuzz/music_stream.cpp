#include "platform/music/PcmSource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Input: a byte giving where to seek (as a share of the length), then a music file (WAV or Ogg)
// as the music libraries' stand-ins read it from memory: decoded to the end, seeked, read again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<uint8_t> file(data + 1, data + size);  // the exact size, so overreads show
    plat::DecodeFailure why;
    auto source = plat::OpenPcmSource(file.data(), file.size(), &why);
    if (!source)
        return 0;
    std::vector<int16_t> block(512 * 2);
    uint64_t frames = 0;
    for (size_t got; (got = source->Read(block.data(), 512)) > 0 && frames < (1u << 22);)
        frames += got;
    source->Seek(source->Frames() * data[0] / 255);
    source->Read(block.data(), 512);
    return 0;
}
