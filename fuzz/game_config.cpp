// Arbitrary bytes as the game's settings file, parsed and stored into fresh tables.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <tinyxml.h>

#include "game/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    // TinyXML 2.6.2 reads past the end of UTF-8 names cut short by the end of the text, so the
    // harness parses bytes as Latin-1; this target is about the settings reader.
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error())
        return 0;
    Vrim::PropertyTables tables;
    std::map<std::string, Vrim::Rect> rects;
    ReadSettingsDocument(document, tables, rects);
    size_t total = rects.size();
    for (const auto& [name, value] : tables.mStringProperties)
        total += name.size() + value.size();
    volatile size_t sink = total + tables.mIntProperties.size() + tables.mDoubleProperties.size();
    (void)sink;
    return 0;
}
