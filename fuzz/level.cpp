// Level files: the first bytes up to a zero byte are the ".xml" kinds, the rest the ".level" rows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "field/BrickHelper.h"
#include "field/FieldBase.h"
#include "field/Level.h"

namespace {
// Splits the input at its first zero byte into two files named after the process id, then has the
// level code read the kinds first and the rows second. WriteFile returns its path even if the open
// failed.
std::string WriteFile(const char* suffix, const uint8_t* data, size_t size)
{
    std::string path = "/tmp/fuzz_level_" + std::to_string(::getpid()) + suffix;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t split = 0;
    while (split < size && data[split] != 0)
        ++split;
    const std::string xml = WriteFile(".xml", data, split);
    // Steps over the zero byte itself: with it at index 2 of 5, rows start at 3. Without one, the
    // rows file is written empty.
    const size_t rest = split < size ? split + 1 : size;
    const std::string cells = WriteFile(".level", data + rest, size - rest);
    static FieldBase* field = new FieldBase();
    Level* level = Level::GetInstance();
    level->ReadKindsFile(xml);
    Level::ReadCellFile(*field, cells, (size & 1) != 0);
    level->SetKindsText(level->GetKindsText());
    return 0;
}
