#pragma once
// The sound file readers, over a byte source so that they read pak entries, plain files and
// memory alike. Each makes one sound buffer holding the whole decoded sound.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/AudioDevice.h"

namespace Vrim {

class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual size_t Read(void* destination, size_t bytes) = 0;
    virtual bool Seek(int64_t offset, int origin) = 0;  // origin 0 start, 1 current, 2 end
    virtual int64_t Tell() = 0;
    virtual int64_t Size() = 0;
};

class MemorySoundSource : public SoundSource {
public:
    MemorySoundSource(const void* data, size_t size) : mData(static_cast<const uint8_t*>(data)), mSize(size) {}
    size_t Read(void* destination, size_t bytes) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return mPos; }
    int64_t Size() override { return static_cast<int64_t>(mSize); }

private:
    const uint8_t* mData;
    size_t mSize;
    int64_t mPos = 0;
};

// Opens a sound file through the data-file layer (pak entry first, else the file on disk); null on
// failure.
[[nodiscard]] std::unique_ptr<SoundSource> OpenSoundFile(const std::string& name);

// Makes the buffer a reader fills: the device's, or a detached one when there is no device.
using SoundBufferMaker = std::function<plat::AudioResult(const plat::BufferDesc&, std::unique_ptr<plat::SoundBuffer>&)>;
SoundBufferMaker MakerFor(plat::AudioDevice* device);

// Each returns true when the whole sound was read. A failure after the buffer was made leaves it
// in `buffer`, as the manager's slot keeps it.
[[nodiscard]] bool ReadWavSound(SoundSource& source, const SoundBufferMaker& make, std::unique_ptr<plat::SoundBuffer>& buffer);
[[nodiscard]] bool ReadOggSound(SoundSource& source, const SoundBufferMaker& make, std::unique_ptr<plat::SoundBuffer>& buffer);
[[nodiscard]] bool ReadAuSound(SoundSource& source, const SoundBufferMaker& make, std::unique_ptr<plat::SoundBuffer>& buffer);

// Why the last reader on this thread refused its file; empty when it gave no reason.
const std::string& SoundRefusal();
void ClearSoundRefusal();

// G.711 mu-law.
int16_t MuLawToSample(uint8_t code);

// The file's last write time in 100-nanosecond units since 1601, read from the disk directly
// (never from a pak); false and 0 when the file cannot be had.
bool GetFileWriteTime(const std::string& name, uint64_t& time);

// The buffer description every reader uses.
plat::BufferDesc SoundBufferDesc(uint32_t bytes, const plat::WaveFormat& format);

}  // namespace Vrim
