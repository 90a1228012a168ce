#pragma once
// Decoders of the music stand-ins: WAV (PCM, 8 or 16 bits, also in the extensible layout) and Ogg
// Vorbis over a block of memory, read as interleaved signed 16-bit frames of one or two channels.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

class PcmSource {
public:
    virtual ~PcmSource() = default;
    int Channels() const { return mChannels; }
    uint32_t Rate() const { return mRate; }
    uint64_t Frames() const { return mFrames; }
    // Fills up to count frames; fewer only at the end of the data.
    virtual size_t Read(int16_t* out, size_t count) = 0;
    virtual bool Seek(uint64_t frame) = 0;
    virtual uint64_t Tell() const = 0;

protected:
    int mChannels = 0;
    uint32_t mRate = 0;
    uint64_t mFrames = 0;
};

enum class DecodeFailure {
    None,
    Unsupported,  // a format the stand-ins do not decode (tracker modules, MP3, compressed WAV)
    Malformed,    // WAV or Ogg that does not hold together
};

// The data is not copied: it has to outlive the source. Null on failure, with its kind in failure
// when given.
[[nodiscard]] std::unique_ptr<PcmSource> OpenPcmSource(const void* data, size_t size, DecodeFailure* failure);

}  // namespace plat
