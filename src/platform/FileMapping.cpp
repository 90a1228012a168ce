/*
 * Maps one regular file read-only into memory and carries its size and last write time beside the
 * view. Open, Close and the moves keep the three fields in step: they describe a live mapping, or
 * they are null and zero.
 */
#include "platform/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace plat {

uint64_t UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds) {
    constexpr int64_t kEpochDifference = 11644473600;  // seconds from 1601 to 1970
    // The Unix epoch itself, 0 and 0, gives 116444736000000000; the division drops anything below
    // 100 ns.
    return static_cast<uint64_t>((seconds + kEpochDifference) * 10000000 + nanoseconds / 100);
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)),
      mSize(std::exchange(other.mSize, 0)),
      mWriteTime(std::exchange(other.mWriteTime, 0)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        Close();
        mData = std::exchange(other.mData, nullptr);
        mSize = std::exchange(other.mSize, 0);
        mWriteTime = std::exchange(other.mWriteTime, 0);
    }
    return *this;
}

bool FileMapping::Open(const std::string& path) {
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // mmap refuses a length of zero, so an empty file has to fail here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    void* view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED)
        return false;
    // Close has already run, so every failure above leaves the object closed.
    mData = static_cast<const uint8_t*>(view);
    mSize = static_cast<uint64_t>(st.st_size);
    mWriteTime = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

void FileMapping::Close() {
    if (mData)
        ::munmap(const_cast<uint8_t*>(mData), static_cast<size_t>(mSize));
    mData = nullptr;
    mSize = 0;
    mWriteTime = 0;
}

}  // namespace plat
