#include <cstdio>

#include "sound/SoundReaders.h"

namespace Vrim {

namespace {

class StdioSoundSource : public SoundSource {
public:
    explicit StdioSoundSource(std::FILE* f) : mFile(f) {}
    ~StdioSoundSource() override { std::fclose(mFile); }
    size_t Read(void* destination, size_t bytes) override { return std::fread(destination, 1, bytes, mFile); }
    bool Seek(int64_t offset, int origin) override { return fseeko(mFile, offset, origin) == 0; }
    int64_t Tell() override { return ftello(mFile); }
    int64_t Size() override
    {
        const off_t at = ftello(mFile);
        fseeko(mFile, 0, SEEK_END);
        const off_t end = ftello(mFile);
        fseeko(mFile, at, SEEK_SET);
        return end;
    }

private:
    std::FILE* mFile;
};

}  // namespace

std::unique_ptr<SoundSource> OpenSoundFile(const std::string& name)
{
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return nullptr;
    return std::make_unique<StdioSoundSource>(f);
}

}  // namespace Vrim
