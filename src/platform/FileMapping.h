#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// A read-only view of a whole file, mapped with mmap. The file descriptor is closed once the view
// exists; the view lives until Close or destruction.
class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping() { Close(); }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;

    // False when the file cannot be opened, is not a regular file, is empty or cannot be mapped.
    [[nodiscard]] bool Open(const std::string& path);
    void Close();

    bool IsOpen() const { return mData != nullptr; }
    const uint8_t* Data() const { return mData; }
    uint64_t Size() const { return mSize; }
    // Last write time as a Windows FILETIME (100 ns since 1601-01-01 UTC).
    uint64_t WriteTime() const { return mWriteTime; }

private:
    const uint8_t* mData = nullptr;
    uint64_t mSize = 0;
    uint64_t mWriteTime = 0;
};

// Seconds and nanoseconds since the Unix epoch as a Windows FILETIME.
uint64_t UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds);

}  // namespace plat
