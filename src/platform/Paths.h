#pragma once
#include <string>
#include <string_view>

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

}  // namespace plat
