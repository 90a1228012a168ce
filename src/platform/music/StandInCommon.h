#pragma once
// Shared by the music stand-ins; not for use outside src/platform/music.

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Mixer volume in hundredths of a decibel for a linear gain of 0 to 1.
int32_t VolumeForGain(double gain);
// Mixer pan for a balance of -1 (left) to 1 (right): the far side is attenuated linearly.
int32_t PanForBalance(double balance);
// Reads a file named Windows-style ('\' separators) from disk.
[[nodiscard]] bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes);

}  // namespace plat
