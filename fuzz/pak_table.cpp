// Mounts arbitrary archives and reads every entry: the input is an archive before scrambling, so
// the fuzzer works on the table itself.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/PakInterface.h"
#include "files/PakWriter.h"

// Puts the input through ScramblePakBytes, writes it to a file named after the process id and
// mounts that in a local PakInterface. Each entry that opens is then read in blocks, by character
// and by line before it is closed, and a wildcard search follows. What is read goes into one sum.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kelvarra-fuzz-pak-" + std::to_string(::getpid()) + ".pak";
    std::vector<uint8_t> bytes(data, data + size);
    ScramblePakBytes(bytes);
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);

    PakInterface pak;  // not published: the process's own layer stays in place
    (void)pak.MountPakFile(path);
    uint32_t sum = 0;
    for (auto& [key, entry] : pak.mPakEntryMap) {
        PakFile* file = pak.Open(key, "rb");
        if (!file)
            continue;
        uint8_t chunk[64];
        size_t n;
        while ((n = pak.Read(chunk, 1, sizeof chunk, file)) > 0)
            for (size_t i = 0; i < n; ++i)
                sum += chunk[i];
        // For an entry shorter than three bytes this asks for a position before its start.
        pak.Seek(file, -3, SEEK_END);
        for (int c; (c = pak.GetChar(file)) != -1;)
            sum += static_cast<uint32_t>(c);
        pak.UngetChar('x', file);
        char line[16];
        // The character loop ran until -1, so the line reads need the position put back.
        pak.Seek(file, 0, SEEK_SET);
        while (pak.ReadLine(line, sizeof line, file))
            sum += static_cast<uint8_t>(line[0]);
        pak.Close(file);
    }
    PakFindData found;
    if (PakFindState* search = pak.FindFirst("*", &found)) {
        while (pak.FindNext(search, &found))
            sum += found.mSizeLow;
        pak.FindClose(search);
    }
    // The volatile store keeps the sum, and so the reads behind it, from being optimized away.
    volatile uint32_t sink = sum;
    (void)sink;
    std::remove(path.c_str());
    return 0;
}
