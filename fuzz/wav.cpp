// Feeds arbitrary bytes to the WAV reader, into a buffer of no device.
#include <cstddef>
#include <cstdint>

#include "sound/SoundReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vrim::MemorySoundSource source(data, size);
    std::unique_ptr<plat::SoundBuffer> buffer;
    (void)Vrim::ReadWavSound(source, Vrim::MakerFor(nullptr), buffer);
    return 0;
}
