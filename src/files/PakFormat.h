#pragma once
// The pak archive format shared by the reader and the pak writer.
#include <cstdint>

namespace PakFormat {

constexpr uint32_t kMagic = 0xBAC04AC0u;
constexpr uint32_t kVersion = 0;
constexpr uint8_t kEndOfTable = 0x80;  // flags bit that ends the entry table

// Every stored byte at file offset o is the plain byte XOR low8(o * kOffsetMultiplier) XOR kKeyByte.
constexpr uint8_t kOffsetMultiplier = 0x6B;
constexpr uint8_t kKeyByte = 0xC5;

constexpr uint8_t ScrambleMask(uint64_t offset) {
    return static_cast<uint8_t>(static_cast<uint8_t>(offset) * kOffsetMultiplier) ^ kKeyByte;
}

}  // namespace PakFormat
