// Feeds arbitrary bytes to the font descriptor reader: the language (commands,
// quotes, lists, defines) and the argument conversions every command uses.
#include "graphics/DescParser.h"

#include <cstddef>
#include <cstdint>
#include <strings.h>

namespace {

class FuzzParser : public Vrim::DescParser {
public:
    bool ExecuteCommand(Vrim::ListDataElement& command) override
    {
        const std::string name = ElementToText(command[0]);
        if (strcasecmp(name.c_str(), "Define") == 0)
            return ExecuteDefine(command);
        for (size_t i = 1; i < command.Size(); ++i) {
            const Vrim::DataElement& arg = command[i];
            std::vector<std::string> texts;
            std::vector<int> ints;
            std::vector<double> doubles;
            Vrim::ListDataElement list;
            std::string text;
            ToStringList(arg, &texts);
            ToIntList(arg, &ints);
            ToDoubleList(arg, &doubles);
            if (DataToList(arg, &list)) {
                for (size_t j = 0; j < list.Size(); ++j)
                    ToIntList(list[j], &ints);
            }
            ValueToText(arg, &text);
            StripQuotes(ElementToText(arg));
        }
        return name != "Stop";
    }

    bool Read(const uint8_t* data, size_t size, int flags)
    {
        mCommandEndFlags = flags;
        size_t pos = 0;
        return ReadCommands([&]() { return pos < size ? static_cast<int>(data[pos++]) : -1; });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the command-end rules.
    FuzzParser parser;
    parser.Read(data + 1, size - 1, 1 + (data[0] % 3));
    return 0;
}
