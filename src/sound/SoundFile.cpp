/*
 * Adapts a file opened through the data-file layer to the byte-source interface that the sound
 * readers work on. The source owns the open file and closes it when destroyed.
 */
#include <cstdio>

#include "files/PakInterface.h"
#include "sound/SoundReaders.h"

namespace Vrim {

namespace {

class DataFileSoundSource : public SoundSource {
public:
    explicit DataFileSoundSource(PakFile* file) : mFile(file) {}
    ~DataFileSoundSource() override { PakFileClose(mFile); }
    size_t Read(void* destination, size_t bytes) override { return bytes ? PakFileRead(destination, 1, bytes, mFile) : 0; }
    bool Seek(int64_t offset, int origin) override { return PakFileSeek(mFile, static_cast<long>(offset), origin) == 0; }
    int64_t Tell() override { return PakFileTell(mFile); }
    int64_t Size() override
    {
        // The size is measured once, on the first call, by seeking to the end; the position is
        // then put back, so a reader may ask in mid-parse.
        if (mSize < 0) {
            const long at = PakFileTell(mFile);
            PakFileSeek(mFile, 0, SEEK_END);
            mSize = PakFileTell(mFile);
            PakFileSeek(mFile, at, SEEK_SET);
        }
        return mSize;
    }

private:
    PakFile* mFile;
    int64_t mSize = -1;
};

}  // namespace

std::unique_ptr<SoundSource> OpenSoundFile(const std::string& name)
{
    PakFile* file = OpenDataFile(name, "rb");
    if (!file) return nullptr;
    return std::make_unique<DataFileSoundSource>(file);
}

}  // namespace Vrim
