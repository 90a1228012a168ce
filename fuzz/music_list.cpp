// Arbitrary bytes as the game's music list, read into a music interface that keeps the names.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tinyxml.h>

#include "game/MusicManager.h"
#include "sound/MusicInterface.h"

namespace {

class NameSink : public Vrim::MusicInterface {
public:
    bool LoadSong(int songId, const std::string& fileName) override
    {
        mTotal += size_t(songId) + fileName.size();
        return true;
    }
    size_t mTotal = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    // Parsed as Latin-1: TinyXML's own UTF-8 name reading runs past a text cut short.
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error())
        return 0;
    NameSink sink;
    const int loaded = ReadMusicList(document, &sink);
    if (loaded < 0 || loaded > 4)
        __builtin_trap();
    volatile size_t keep = sink.mTotal;
    (void)keep;
    return 0;
}
