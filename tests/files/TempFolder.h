/*
 * Gives a test a private directory for one object's lifetime, with helpers that build paths and
 * files inside it.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp rewrites the six X's in place, so the pattern must be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvarra-files-XXXXXX").string();
        mPath = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

    std::string Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::path p = std::filesystem::path(mPath) / name;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes here, so the bytes are written before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

private:
    std::string mPath;
};
