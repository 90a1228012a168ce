#pragma once
#include <array>
#include <cstdint>

namespace Vrim {

// Entry i is i below 256 and 255 from 256 on: the sum of two channels, saturated.
extern const std::array<uint8_t, 512> gSaturationTable;

} // namespace Vrim
