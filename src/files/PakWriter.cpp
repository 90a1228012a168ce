/*
 * Builds a pak archive in memory and puts it on disk. A caller can gather entries with
 * CollectPakFolder and hand them to WritePakFile, which has BuildPakImage lay out header, table
 * and data, then scrambles the finished image and writes it. Failures come back as false with a
 * message in error, and no state is kept between calls.
 */
#include "files/PakWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "files/PakFormat.h"
#include "files/PakInterface.h"
#include "platform/FileMapping.h"
#include "platform/Paths.h"

namespace {
// Lowest byte first: 0x01020304 in 4 bytes gives 04 03 02 01. bytes must not exceed 8, since
// shifting a 64-bit value by 64 is undefined.
void PutLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

// An entry takes 14 table bytes plus its name: one 3-byte file "a.txt" gives 8 for the header, 19
// for the entry, 1 for the end mark and 3 of data, 31 in all. After a failure image is left partly
// filled.
bool BuildPakImage(const std::vector<PakSourceEntry>& entries, std::vector<uint8_t>& image, std::string& error) {
    image.clear();
    PutLittleEndian(image, PakFormat::kMagic, 4);
    PutLittleEndian(image, PakFormat::kVersion, 4);
    uint64_t total = 0;
    // The reader finds entries by a key without case, so two names of one key would leave one unreachable.
    std::map<std::string, const std::string*> keys;
    for (const PakSourceEntry& entry : entries) {
        auto [it, added] = keys.emplace(NormalizeFileName(entry.mName), &entry.mName);
        if (!added) {
            error = "two entries would be found by one name: " + *it->second + " and " + entry.mName +
                    " (names are matched without regard to case)";
            return false;
        }
        // The table stores the name's length in one byte.
        if (entry.mName.size() > 255) {
            error = "name longer than 255 bytes: " + entry.mName;
            return false;
        }
        if (entry.mData.size() > UINT32_MAX) {
            error = "entry larger than 4 GB: " + entry.mName;
            return false;
        }
        total += entry.mData.size();
        image.push_back(0);
        image.push_back(static_cast<uint8_t>(entry.mName.size()));
        image.insert(image.end(), entry.mName.begin(), entry.mName.end());
        PutLittleEndian(image, entry.mData.size(), 4);
        PutLittleEndian(image, entry.mFileTime, 8);
    }
    image.push_back(PakFormat::kEndOfTable);
    if (image.size() + total > UINT32_MAX) {
        error = "archive larger than 4 GB";
        return false;
    }
    // The table holds sizes but no offsets, so the data must follow in the table's order.
    for (const PakSourceEntry& entry : entries)
        image.insert(image.end(), entry.mData.begin(), entry.mData.end());
    return true;
}

void ScramblePakBytes(std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] ^= PakFormat::ScrambleMask(i);
}

bool CollectPakFolder(const std::string& folder, std::vector<PakSourceEntry>& entries, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path root(folder);
    if (!fs::is_directory(root, ec)) {
        error = "not a folder: " + folder;
        return false;
    }
    // Gathered apart from entries, which stays unchanged when a later file fails.
    std::vector<PakSourceEntry> found;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        PakSourceEntry entry;
        // Named by where it stands in the folder: a symbolic link under its own name, not its target's.
        entry.mName = it->path().lexically_relative(root).generic_string();
        std::replace(entry.mName.begin(), entry.mName.end(), '/', '\\');
        std::ifstream in(it->path(), std::ios::binary);
        entry.mData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            error = "cannot read " + it->path().string();
            return false;
        }
        if (plat::PathInfo info; plat::GetPathInfo(it->path().string(), info))
            entry.mFileTime = info.lastWriteTime;
        found.push_back(std::move(entry));
    }
    // A failed listing step also ends the loop; ec tells it from the normal end.
    if (ec) {
        error = "cannot list " + folder + ": " + ec.message();
        return false;
    }
    // Directory order is unspecified, so sorting gives the same folder the same archive layout
    // each time.
    std::sort(found.begin(), found.end(),
              [](const PakSourceEntry& a, const PakSourceEntry& b) { return a.mName < b.mName; });
    entries.insert(entries.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

bool WritePakFile(const std::string& path, const std::vector<PakSourceEntry>& entries, std::string& error) {
    std::vector<uint8_t> image;
    if (!BuildPakImage(entries, image, error))
        return false;
    // The mask goes by position from the first byte, so the image must be complete before this
    // step.
    ScramblePakBytes(image);
    // Written beside the target and renamed, so a failed write leaves no half archive.
    std::string temp = path + ".tmp";
    FILE* fp = std::fopen(temp.c_str(), "wb");
    if (!fp) {
        error = "cannot create " + temp;
        return false;
    }
    bool ok = std::fwrite(image.data(), 1, image.size(), fp) == image.size();
    // fclose writes out buffered bytes and can fail too. It stands before ok so that the file is
    // closed even after a short write.
    ok = std::fclose(fp) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}
