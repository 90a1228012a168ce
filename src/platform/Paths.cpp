/*
 * Finds the program's and the user's folders on Linux and answers small file system questions
 * around them. A base folder comes from an absolute XDG variable, else from the home folder, else
 * from the temporary folder; company and product are then appended and CreateFolderPath makes the
 * missing levels. Nothing is kept between calls: the environment and the disk are asked afresh, so
 * a changed variable counts from the next call on.
 */
#include "platform/Paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/FileMapping.h"

namespace plat {

namespace {

// A lone slash is kept, so "/a//" becomes "/a" but "//" becomes "/", and the root never turns into
// an empty path.
std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return StripTrailingSlashes(home);
    // Used when HOME is unset or relative. getpwuid hands out storage that a later call may
    // overwrite, so the folder is copied into a string at once.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return StripTrailingSlashes(pw->pw_dir);
    return {};
}

std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return StripTrailingSlashes(tmp && tmp[0] == '/' ? tmp : "/tmp");
}

std::string XdgFolder(const char* variable, const char* homeRelative, const char* tempName)
{
    const char* value = std::getenv(variable);
    std::string folder;
    // The user id in the last choice, as in /tmp/config-1000, keeps users who share a temporary
    // folder apart.
    if (value && value[0] == '/')
        folder = StripTrailingSlashes(value);
    else if (std::string home = HomeFolder(); !home.empty())
        folder = home + "/" + homeRelative;
    else
        folder = TempFolder() + "/" + tempName + "-" + std::to_string(getuid());
    // The result is ignored: the path is returned even when it could not be made, and AppFolder
    // reports that through its own call.
    CreateFolderPath(folder);
    return folder;
}

std::string AppFolder(std::string base, std::string_view company, std::string_view product)
{
    if (!company.empty())
        base += "/" + std::string(company);
    if (!product.empty())
        base += "/" + std::string(product);
    return CreateFolderPath(base) ? base : std::string();
}

}  // namespace

std::string ProgramPath()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the length must come from n.
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string ProgramFolder()
{
    const std::string path = ProgramPath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return GetWorkingFolder();
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string GetWorkingFolder()
{
    std::vector<char> buffer(4096);
    // ERANGE means the path did not fit, so the buffer grows from 4096 to 8192 and on; another
    // errno gives an empty path.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool SetWorkingFolder(const std::string& folder) { return chdir(folder.c_str()) == 0; }

std::string DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share", "data"); }

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config", "config"); }

std::string AppDataFolder(std::string_view company, std::string_view product)
{
    return AppFolder(DataHome(), company, product);
}

std::string AppConfigFolder(std::string_view company, std::string_view product)
{
    return AppFolder(ConfigHome(), company, product);
}

bool CreateFolderPath(const std::string& folder)
{
    if (folder.empty())
        return false;
    struct stat st;
    // Starting at 1 steps over a leading slash: "/a/b" is tried as "/a", then as "/a/b", where
    // find returns npos and the loop ends.
    for (size_t pos = 1;; ++pos) {
        pos = folder.find('/', pos);
        const std::string level = folder.substr(0, pos);
        if (stat(level.c_str(), &st) != 0) {
            // Another process may make the level between stat and mkdir, so EEXIST is accepted;
            // the stat after the loop still demands a folder.
            if (mkdir(level.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        } else if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        if (pos == std::string::npos)
            break;
    }
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& folder) { return mkdir(folder.c_str(), 0755) == 0; }

bool GetPathInfo(const std::string& path, PathInfo& info)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    info.isFolder = S_ISDIR(st.st_mode);
    info.isFile = S_ISREG(st.st_mode);
    info.size = static_cast<uint64_t>(st.st_size);
    info.creationTime = UnixTimeToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    info.lastAccessTime = UnixTimeToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    info.lastWriteTime = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

bool PathEntryExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        // This view points into the entry, which the next readdir may overwrite, so emplace_back
        // copies it. Names come in the file system's order, unsorted.
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(dir);
    return names;
}

}  // namespace plat
