/*
 * Gives a test its own directory on disk for as long as the object lives, with helpers that build
 * paths in it and write files, creating subfolders as needed.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it.
class GameTempFolder {
public:
    GameTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvarra-game-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs a writable buffer.
        mPath = ::mkdtemp(pattern.data());
    }
    ~GameTempFolder()
    {
        std::error_code ignored;
        // The error_code form reports failure without throwing, which a destructor must not do.
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::path path = std::filesystem::path(mPath) / name;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

private:
    std::string mPath;
};
