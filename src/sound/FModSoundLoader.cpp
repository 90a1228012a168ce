// The sound manager's use of the FMOD-shaped library: set-up and ".mp3" sound effects.
#include <cstring>

#include "sound/DSoundManager.h"
#include "sound/FModMusicInterface.h"
#include "sound/SoundReaders.h"

namespace Vrim {

// Takes a share of the library for this manager. The window and buffer size are set before
// FSOUND_Init because the library expects them before it starts.
void DSoundManager::SetupFMod(void* window)
{
    AcquireFMod();
    gFMod->FSOUND_SetHWND(window);
    gFMod->FSOUND_SetBufferSize(200);
    gFMod->FSOUND_Init(44100, 64, 2);
}

// Decodes the file with the library, then copies the PCM into a platform buffer of the same
// format. The decoded sample is temporary and is freed on each path once loaded.
bool DSoundManager::LoadWithFMod(int id, const std::string& fileName)
{
    if (!IsValidId(id) || !gFMod) return false;
    plat::fmod::Sample* sample = gFMod->FSOUND_Sample_Load(-1, fileName.c_str(), 0, 0);
    if (!sample) return false;
    const uint32_t mode = gFMod->FSOUND_Sample_GetMode(sample);
    int frequency = 0;
    gFMod->FSOUND_Sample_GetDefaults(sample, &frequency, nullptr, nullptr, nullptr);
    const uint16_t channels = mode & plat::fmod::kMono ? 1 : 2;
    const uint16_t bits = mode & plat::fmod::k8Bits ? 8 : 16;
    const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    // Multiplied in 64 bits so the limit check sees the true size: 2^30 stereo 16-bit samples need
    // 2^32 bytes, which would wrap to 0 in 32 bits.
    const uint64_t bytes = uint64_t{gFMod->FSOUND_Sample_GetLength(sample)} * blockAlign;

    plat::WaveFormat format;
    format.channels = channels;
    format.samplesPerSec = static_cast<uint32_t>(frequency);
    format.bitsPerSample = bits;
    format.blockAlign = blockAlign;
    format.avgBytesPerSec = format.samplesPerSec * blockAlign;
    std::unique_ptr<plat::SoundBuffer> buffer;
    // The size test runs first, so the narrowing cast only sees values within the limit.
    if (bytes > plat::kBufferBytesMax ||
        plat::AudioFailed(MakerFor(mDevice.get())(SoundBufferDesc(static_cast<uint32_t>(bytes), format), buffer))) {
        gFMod->FSOUND_Sample_Free(sample);
        return false;
    }
    void* dst1 = nullptr;
    void* dst2 = nullptr;
    uint32_t dstLen1 = 0, dstLen2 = 0;
    if (!plat::AudioFailed(buffer->Lock(0, static_cast<uint32_t>(bytes), &dst1, &dstLen1, &dst2, &dstLen2))) {
        void* src1 = nullptr;
        void* src2 = nullptr;
        unsigned int srcLen1 = 0, srcLen2 = 0;
        if (gFMod->FSOUND_Sample_Lock(sample, 0, static_cast<int>(bytes), &src1, &src2, &srcLen1, &srcLen2)) {
            // Copies the shorter of the two locked lengths to stay inside both regions.
            std::memcpy(dst1, src1, std::min<uint32_t>(dstLen1, srcLen1));
            gFMod->FSOUND_Sample_Unlock(sample, src1, src2, srcLen1, srcLen2);
        }
        buffer->Unlock(dst1, dstLen1, dst2, dstLen2);
    }
    gFMod->FSOUND_Sample_Free(sample);
    // Without a device the slot stays untouched, yet the load still reports success. The lock
    // covers only the slot change, not the decoding.
    if (mDevice) {
        std::lock_guard<std::recursive_mutex> guard(mSlotLock);
        mSoundBuffers[id] = std::move(buffer);
    }
    return true;
}

}  // namespace Vrim
