// Reads arbitrary bytes as a resource manifest, twice into one manager (so that repeated ids and
// carried-over defaults are met), then counts, looks up and unloads every group.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "resources/ResourceManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kelvarra-fuzz-manifest-" + std::to_string(::getpid()) + ".xml";
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);

    Vrim::ResourceManager manager(nullptr);
    (void)manager.LoadManifest(path);
    manager.mAllowRedefinition = (size & 1) != 0;
    (void)manager.LoadManifest(path);
    size_t total = manager.GetFailureText().size();
    total += size_t(manager.CountGroupResources(""));
    for (const auto& [group, records] : manager.mGroups) {
        total += size_t(manager.CountGroupResources(group));
        for (const auto* res : records)
            total += res->mId.size() + res->mPath.size();
        manager.UnloadGroup(group);
    }
    for (const auto& [id, res] : manager.mImages)
        total += manager.FindImage(id).GetImage() ? 1 : 0;
    for (const auto& [id, res] : manager.mSounds)
        total += size_t(manager.FindSoundId(id) + 1);
    for (const auto& [id, res] : manager.mFonts)
        total += manager.FindFont(id) ? 1 : 0;
    std::remove(path.c_str());
    volatile size_t sink = total;
    (void)sink;
    return 0;
}
