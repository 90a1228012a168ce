// Reads arbitrary text item by item with the framework XML reader. The first byte chooses the
// source (a string, or a file read through one of the character readers) and whether comments
// are kept.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "files/XMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    Vrim::XMLParser parser;
    parser.mKeepComments = (mode & 1) != 0;
    static const std::string path = "/tmp/kelvarra-fuzz-xml-" + std::to_string(::getpid()) + ".xml";
    if (mode & 2) {
        FILE* fp = std::fopen(path.c_str(), "wb");
        if (!fp)
            return 0;
        std::fwrite(text.data(), 1, text.size(), fp);
        std::fclose(fp);
        if (!parser.OpenSourceFile(path))
            return 0;
    } else {
        parser.SetSourceText(text);
    }
    size_t total = 0;
    Vrim::XmlItem item;
    while (parser.ReadItem(&item)) {
        total += item.mValue.size() + item.mInstruction.size() + item.mSection.size();
        for (const std::string& name : item.mAttributeOrder)
            total += item.mAttributes.at(name).size();
    }
    total += parser.GetErrorMessage().size() + static_cast<size_t>(parser.GetCurrentLineNum());
    if (mode & 2)
        std::remove(path.c_str());
    volatile size_t sink = total;
    (void)sink;
    return 0;
}
