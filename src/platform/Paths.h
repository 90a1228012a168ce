#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Folders of the program and of the user. Paths are returned without a trailing '/'.
namespace plat {

std::string ProgramPath();    // the executable's full path
std::string ProgramFolder();  // its folder
std::string GetWorkingFolder();
bool SetWorkingFolder(const std::string& folder);

// $XDG_DATA_HOME or ~/.local/share, and $XDG_CONFIG_HOME or ~/.config (a relative XDG value is
// ignored, as the XDG rules say). Always set: without a home folder the system's temporary folder
// stands in. Created on demand.
std::string DataHome();
std::string ConfigHome();

// DataHome()/company/product (company left out when empty), created on demand; "" when it cannot be.
std::string AppDataFolder(std::string_view company, std::string_view product);
std::string AppConfigFolder(std::string_view company, std::string_view product);

// Creates every missing level of the folder; true when it exists afterwards.
bool CreateFolderPath(const std::string& folder);
// Creates the one folder (its parent must exist); true when it was made.
bool MakeFolder(const std::string& folder);

// What the file system tells of a path, a link followed; times count 100 ns from 1601.
struct PathInfo {
    bool isFolder = false;
    bool isFile = false;  // a regular file
    uint64_t size = 0;
    uint64_t creationTime = 0;  // the last status change: Linux keeps no creation time
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
};
// False when nothing is there.
bool GetPathInfo(const std::string& path, PathInfo& info);
// Whether anything is there, a dangling link included.
bool PathEntryExists(const std::string& path);
// The names in the folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);

}  // namespace plat
