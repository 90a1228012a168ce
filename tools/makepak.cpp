// Packs a folder into a pak archive: makepak <folder> <archive.pak>
#include <cstdio>
#include <string>
#include <vector>

#include "files/PakWriter.h"

// Gathers the folder's entries into a list and writes the archive from it; exits with 2 on wrong
// usage, 1 when either step fails.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <archive.pak>\n", argv[0]);
        return 2;
    }
    std::vector<PakSourceEntry> entries;
    std::string error;
    // The || stops at a failed collection, so WritePakFile never runs on an incomplete list.
    if (!CollectPakFolder(argv[1], entries, error) || !WritePakFile(argv[2], entries, error)) {
        std::fprintf(stderr, "makepak: %s\n", error.c_str());
        return 1;
    }
    std::printf("makepak: %zu files into %s\n", entries.size(), argv[2]);
    return 0;
}
