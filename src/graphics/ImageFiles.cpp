#include "graphics/ImageDecoders.h"
#include "files/PakInterface.h"

#include <cstdio>
#include <cstdint>
#include <vector>

namespace Vrim::ImageLib {

namespace {

// An image file opened through the data-file layer; closed by the destructor on every path.
class DataFileSource : public ImageSource {
public:
    explicit DataFileSource(const std::string& path) : mFile(OpenDataFile(path, "rb")) {}
    ~DataFileSource() override
    {
        if (mFile)
            PakFileClose(mFile);
    }
    bool IsOpen() const { return mFile != nullptr; }
    size_t Read(void* dest, size_t bytes) override { return bytes ? PakFileRead(dest, 1, bytes, mFile) : 0; }
    void Seek(int64_t offset) override { PakFileSeek(mFile, long(offset), SEEK_SET); }
    int64_t Tell() override { return PakFileTell(mFile); }
    int64_t Size() override
    {
        if (mSize < 0) {
            long here = PakFileTell(mFile);
            PakFileSeek(mFile, 0, SEEK_END);
            mSize = PakFileTell(mFile);
            PakFileSeek(mFile, here, SEEK_SET);
        }
        return mSize;
    }

private:
    PakFile* mFile;
    int64_t mSize = -1;
};

// Files up to this size are read whole and decoded from memory by the readers that take it.
constexpr int64_t kWholeFileLimit = int64_t(64) << 20;

enum class Reading { Streamed, Whole };

// A file that is there but gives no image is noted with the decoder's reason.
Image* LoadWith(const std::string& path, Image* (*decode)(ImageSource&), const char* format,
                Reading reading = Reading::Streamed)
{
    DataFileSource src(path);
    if (!src.IsOpen())
        return nullptr;
    ClearDecodeRefusal();
    const int64_t size = reading == Reading::Whole ? src.Size() : -1;
    const bool whole = size >= 0 && size <= kWholeFileLimit;
    std::vector<uint8_t> bytes;
    if (whole) {
        // One read in place of many; a read cut short leaves the decoder the bytes that came.
        bytes.resize(size_t(size));
        bytes.resize(src.Read(bytes.data(), bytes.size()));
    }
    MemorySource inMemory(bytes.data(), bytes.size());
    Image* image = whole ? decode(inMemory) : decode(src);
    if (!image)
        NoteLoadFailure(path, DecodeRefusal().empty() ? std::string("not a readable ") + format + " file"
                                                      : DecodeRefusal());
    return image;
}

} // namespace

Image* LoadTga(const std::string& path) { return LoadWith(path, DecodeTga, "TGA"); }
Image* LoadJpeg(const std::string& path) { return LoadWith(path, DecodeJpeg, "JPEG", Reading::Whole); }
Image* LoadPng(const std::string& path) { return LoadWith(path, DecodePng, "PNG", Reading::Whole); }
Image* LoadGif(const std::string& path) { return LoadWith(path, DecodeGif, "GIF"); }
Image* LoadJpeg2000(const std::string& path) { return LoadWith(path, DecodeJpeg2000, "JPEG 2000"); }

bool SavePng(const std::string& path, const Image* image)
{
    if (!image)
        return false;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool ok = EncodePng(out, *image);
    // A full disk shows only when the buffered bytes go out.
    if (std::fclose(out) != 0)
        ok = false;
    return ok;
}

} // namespace Vrim::ImageLib
