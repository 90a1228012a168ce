// The folders of src/ are layers: a file includes headers of its own folder and of the folders
// below it only, and only the platform includes the operating system's own headers. The checker
// reads every source's includes as text; its own cases run on a small tree it writes into a
// temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Lowest first; the composition root binds the game's shell, field and town on top.
const std::vector<std::string> kLayers = {
    "raster", "platform",    "files", "graphics", "sound", "widgets", "display", "resources",
    "app",    "diagnostics", "game",  "field",    "town",  "kelvarra",
};

// The operating system's headers, which the platform alone includes: by name, or by folder.
bool IsSystemHeader(const std::string& name)
{
    static const std::set<std::string> kNames = {
        "unistd.h", "fcntl.h",  "dirent.h", "strings.h", "fnmatch.h", "poll.h",  "pthread.h", "signal.h",
        "dlfcn.h",  "ucontext.h", "pwd.h",  "netdb.h",   "link.h",    "SDL.h",   "termios.h", "syslog.h",
    };
    static const std::vector<std::string> kFolders = {"sys/", "netinet/", "arpa/", "SDL2/"};
    return kNames.count(name) != 0 ||
           std::any_of(kFolders.begin(), kFolders.end(), [&](const std::string& f) { return name.rfind(f, 0) == 0; });
}

int LayerOf(const std::string& folder)
{
    const auto it = std::find(kLayers.begin(), kLayers.end(), folder);
    return it == kLayers.end() ? -1 : int(it - kLayers.begin());
}

bool IsSource(const fs::path& path)
{
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".inc", ".c", ".cc", ".cpp"};
    return kExtensions.count(path.extension().string()) != 0;
}

// The first folder of a path under src, or "" for a path outside it or a file at its top.
std::string TopFolder(const fs::path& underSrc)
{
    auto part = underSrc.begin();
    if (part == underSrc.end() || *part == "..")
        return "";
    return std::next(part) == underSrc.end() ? "" : part->string();
}

// Every include of a file of src that reaches a higher layer or, outside the platform, the
// system, and every source in no layer's folder, one line each
// ("src/display/DDImage.cpp:9: display includes app/VrimAppBase.h").
// files counts the sources read.
std::vector<std::string> LayerBreaks(const fs::path& root, int& files)
{
    static const std::regex kInclude(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
    const fs::path src = root / "src";
    std::vector<std::string> breaks;
    files = 0;
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src))
        if (entry.is_regular_file() && IsSource(entry.path()))
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        ++files;
        const fs::path relative = path.lexically_relative(src);
        const std::string name = "src/" + relative.generic_string();
        const std::string folder = TopFolder(relative);
        const int layer = LayerOf(folder);
        if (layer < 0) {
            breaks.push_back(name + ": in no layer");
            continue;
        }
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, kInclude))
                continue;
            // As the compiler looks: a quoted name beside the including file first, then from src.
            const fs::path header(match[1].str());
            const fs::path beside = (path.parent_path() / header).lexically_normal();
            const bool quoted = line[match.position(1) - 1] == '"';
            const fs::path underSrc = quoted && fs::exists(beside) ? beside.lexically_relative(src) : header;
            if (folder != "platform" && !quoted && IsSystemHeader(match[1].str())) {
                breaks.push_back(name + ":" + std::to_string(number) + ": " + folder + " includes the system's " +
                                 match[1].str());
                continue;
            }
            // Only the project's own folders are layers: <vector> or <gtest/gtest.h> are not.
            const int targetLayer = LayerOf(TopFolder(underSrc));
            if (targetLayer > layer)
                breaks.push_back(name + ":" + std::to_string(number) + ": " + folder + " includes " + match[1].str());
        }
    }
    return breaks;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

}  // namespace

TEST(Layers, EveryFolderOfSrcIsALayerAndEveryLayerAFolder)
{
    const fs::path src = fs::path(KELVARRA_SOURCE_DIR) / "src";
    std::set<std::string> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(src))
        if (entry.is_directory())
            folders.insert(entry.path().filename().string());
    EXPECT_EQ(folders, std::set<std::string>(kLayers.begin(), kLayers.end()));
}

TEST(Layers, NoIncludeRunsFromAFolderToOneAboveItNorToTheSystemOutsideThePlatform)
{
    int files = 0;
    const std::vector<std::string> breaks = LayerBreaks(KELVARRA_SOURCE_DIR, files);
    EXPECT_GT(files, 100);  // the tree was found
    EXPECT_TRUE(breaks.empty()) << "includes that reach up a layer:\n" << Lines(breaks);
}

// The checker on a small tree of its own: what it lets pass and what it reports.
TEST(Layers, TheCheckerTellsUpFromDownAndAcross)
{
    const std::string root = MakeTempFolder("kelvarra-layers");
    ASSERT_FALSE(root.empty());
    const auto write = [&](const std::string& name, const std::string& text) {
        const fs::path path = fs::path(root) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    write("src/app/App.h", "#pragma once\n");
    write("src/game/Game.h", "#pragma once\n");
    write("src/graphics/Image.h", "#pragma once\n#include <vector>\n#include \"Color.h\"\n");
    write("src/graphics/Color.h", "#pragma once\n#include <sys/stat.h>\n");
    write("src/platform/Files.cpp", "#include <unistd.h>\n#include <sys/stat.h>\n");
    write("src/display/Display.cpp",
          "#include \"display/Display.h\"\n"     // its own folder
          "#include \"graphics/Image.h\"\n"      // below
          "#include <gtest/gtest.h>\n"           // no folder of src
          "  #  include \"app/App.h\"\n"         // above, however spaced
          "#include <game/Game.h>\n"             // above, in angle brackets
          "#include \"../app/App.h\"\n"          // above, through a relative path
          "// #include in a comment names nothing\n");
    write("src/display/Display.h", "#pragma once\n#include \"sub/Part.h\"\n");
    write("src/display/sub/Part.h", "#pragma once\n#include \"../../game/Game.h\"\n");
    write("src/Loose.cpp", "int x;\n");
    write("src/extra/Odd.cpp", "#include \"graphics/Color.h\"\n");

    int files = 0;
    const std::vector<std::string> breaks = LayerBreaks(root, files);
    EXPECT_EQ(files, 10);
    EXPECT_EQ(breaks, (std::vector<std::string>{
                          "src/Loose.cpp: in no layer",
                          "src/display/Display.cpp:4: display includes app/App.h",
                          "src/display/Display.cpp:5: display includes game/Game.h",
                          "src/display/Display.cpp:6: display includes ../app/App.h",
                          "src/display/sub/Part.h:2: display includes ../../game/Game.h",
                          "src/extra/Odd.cpp: in no layer",
                          "src/graphics/Color.h:2: graphics includes the system's sys/stat.h",
                      }))
        << Lines(breaks);
    fs::remove_all(root);
}
