#pragma once
#include "graphics/ImageLib.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>

// The decoders behind ImageLib's loaders, over any byte source, so that they can be fed from a
// data file or straight from memory.
namespace Vrim::ImageLib {

class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual size_t Read(void* dest, size_t bytes) = 0; // bytes actually read
    virtual void Seek(int64_t offset) = 0;             // absolute
    virtual int64_t Tell() = 0;
    virtual int64_t Size() = 0;
    // All Size() bytes when they lie in memory, else null.
    virtual const uint8_t* InMemory() { return nullptr; }
    int64_t Remaining();
    bool ReadExact(void* dest, size_t bytes) { return Read(dest, bytes) == bytes; }
    bool Skip(int64_t bytes);
};

class MemorySource : public ImageSource {
public:
    MemorySource(const void* data, size_t size) : mData(static_cast<const uint8_t*>(data)), mSize(size) {}
    size_t Read(void* dest, size_t bytes) override;
    void Seek(int64_t offset) override;
    int64_t Tell() override { return static_cast<int64_t>(mPos); }
    int64_t Size() override { return static_cast<int64_t>(mSize); }
    const uint8_t* InMemory() override { return mData; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// Pictures beyond this many pixels are refused: pixel counts and byte counts stay inside int32.
constexpr int64_t kMaxImagePixels = int64_t(1) << 28;
bool ImageSizeAllowed(int64_t width, int64_t height);

// Why the last decode on this thread refused its input, for the loader's failure text. A decoder
// that gives no reason leaves it empty.
std::nullptr_t Refuse(std::string reason);
const std::string& DecodeRefusal();
void ClearDecodeRefusal();
// Adds "path: reason" to the thread's load failure text.
void NoteLoadFailure(const std::string& path, const std::string& reason);

// A new image whose buffer is not cleared, for readers that write every pixel before they
// return it; null mPixels when memory is short. The size must be allowed.
Image* NewUnclearedImage(int width, int height);

// Each gives a new image that the caller owns; null on failure, with the reason in DecodeRefusal.
[[nodiscard]] Image* DecodeTga(ImageSource& src);
[[nodiscard]] Image* DecodeGif(ImageSource& src);
[[nodiscard]] Image* DecodePng(ImageSource& src);
[[nodiscard]] Image* DecodeJpeg(ImageSource& src);
[[nodiscard]] Image* DecodeJpeg2000(ImageSource& src);
bool EncodePng(std::FILE* out, const Image& image);

// Joins a main image and its alpha companion (either may be null; both are taken over).
// An alpha-only picture takes alphaOnlyColor as its red, green and blue.
Image* ApplyAlphaCompanion(Image* main, Image* companion, uint32_t alphaOnlyColor = gAlphaOnlyColor);

} // namespace Vrim::ImageLib
