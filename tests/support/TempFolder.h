#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

// A new, empty folder under the system's temporary directory (TMPDIR honoured), named from the prefix;
// empty on failure.
inline std::string MakeTempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}
