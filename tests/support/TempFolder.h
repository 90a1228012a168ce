#pragma once
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

// A new, empty folder under the system's temporary directory (TMPDIR honoured), named from the prefix;
// empty on failure.
inline std::string MakeTempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "kelvarra-test") : mPath(MakeTempFolder(prefix)) {}
    ~TempFolder()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string Path(const std::string& name) const { return mPath + "/" + name; }
    std::string operator/(const std::string& name) const { return Path(name); }

    // Writes the file, making the folders on its way; its path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        return Write(name, bytes.data(), bytes.size());
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        return Write(name, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string Write(const std::string& name, std::initializer_list<uint8_t> bytes) const
    {
        return Write(name, std::vector<uint8_t>(bytes));
    }

private:
    std::string Write(const std::string& name, const char* bytes, size_t size) const
    {
        const std::filesystem::path path = std::filesystem::path(mPath) / name;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream(path, std::ios::binary).write(bytes, std::streamsize(size));
        return path.string();
    }

    std::string mPath;
};
