// Parses arbitrary bytes as a properties file into fresh tables.
#include <cstddef>
#include <cstdint>

#include "files/PropertiesParser.h"

// Lets the parser fill the tables from a Buffer, then looks each stored string up again by name;
// the parse result is ignored, so tables from a rejected input are walked too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Vrim::Buffer buffer;
    buffer.SetData(data, size);
    Vrim::PropertyTables tables;
    Vrim::PropertiesParser parser(tables);
    (void)parser.ParseBuffer(buffer);
    size_t total = parser.GetErrorText().size();
    for (const auto& [name, value] : tables.mStringProperties)
        total += name.size() + tables.GetStringProperty(name).size();
    volatile size_t sink = total;
    (void)sink;
    return 0;
}
