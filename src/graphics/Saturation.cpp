/*
 * Builds at compile time the table that clamps a channel sum: 200 + 100 = 300 reads 255.
 */
#include "graphics/Saturation.h"

namespace Vrim {

namespace {
constexpr std::array<uint8_t, 512> MakeSaturationTable()
{
    std::array<uint8_t, 512> t{};
    for (int i = 0; i < 512; ++i)
        t[i] = uint8_t(i < 256 ? i : 255);
    return t;
}
} // namespace

constinit const std::array<uint8_t, 512> gSaturationTable = MakeSaturationTable();

} // namespace Vrim
