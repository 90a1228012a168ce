#pragma once
// Writing pak archives: the table of named entries, then their data, every byte scrambled.
#include <cstdint>
#include <string>
#include <vector>

struct PakSourceEntry {
    std::string mName;  // relative, '\' between folders
    std::vector<uint8_t> mData;
    uint64_t mFileTime = 0;  // Windows FILETIME
};

// The archive's bytes before scrambling; false when a name is over 255 bytes, an entry over 4 GB, or
// two names differ only in case or in the form of their separators.
bool BuildPakImage(const std::vector<PakSourceEntry>& entries, std::vector<uint8_t>& image, std::string& error);
// XOR every byte with its position's mask; applying it twice gives the bytes back.
void ScramblePakBytes(std::vector<uint8_t>& bytes);
// Every regular file under folder, named relative to it (a symbolic link by its own name), in byte
// order of the names.
[[nodiscard]] bool CollectPakFolder(const std::string& folder, std::vector<PakSourceEntry>& entries, std::string& error);
[[nodiscard]] bool WritePakFile(const std::string& path, const std::vector<PakSourceEntry>& entries, std::string& error);
