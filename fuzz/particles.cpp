// Reads arbitrary bytes as a particle configuration file, then spawns, runs, moves and draws its
// emitters.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/particles/ParticleConfig.h"
#include "game/particles/ParticleManager.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace {

// A fixture built once holds the file path, a small sprite and a drawing target, and each input is
// written to that path and loaded as a configuration. If "fuzz" is then found, two managers with
// different constructor arguments spawn emitters from it, step through the same ticks and draw to
// the shared target.
struct Fixture {
    Fixture()
    {
        // Prefers the memory-backed folder where it is writable, which spares the disk a write per
        // input.
        const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path = std::string(folder) + "/kelvarra-fuzz-particles-" + std::to_string(::getpid()) + ".xml";
        sprite.Create(3, 2);
        uint32_t* pixels = sprite.GetPixels();
        // Gives the six pixels different colours and alphas: pixel 0 is 0x80FFFFFF, pixel 1 is
        // 0x81FDFCFB.
        for (int i = 0; i < 6; ++i)
            pixels[i] = 0x80FFFFFFu ^ uint32_t(i * 0x01020304);
        sprite.MarkPixelsChanged();
        target.Create(48, 48);
        sImage = &sprite;
        // The lambda needs no capture because sImage is static; every non-empty id gets the same
        // sprite.
        gParticleShell.getImageById = [](const std::string& id) -> Vrim::Image* { return id.empty() ? nullptr : sImage; };
    }
    static inline Vrim::MemoryImage* sImage = nullptr;
    std::string path;
    Vrim::MemoryImage sprite;
    Vrim::MemoryImage target;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = new Fixture();
    FILE* fp = std::fopen(fixture->path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);

    ParticleConfigManager* configs = ParticleConfigManager::GetInstance();
    ParticleConfig config;
    if (configs->Load(fixture->path, "fuzz") && FindParticleConfig("fuzz", config)) {
        ParticleManager manager(0.0f);
        ParticleManager timed(30.0f);
        manager.mDrawOffsetX = 1.5f;
        manager.Spawn(&config, 20, 20);
        manager.Spawn(&config, 5, 40);
        timed.Spawn(&config, 10, 30);
        const float ticks[] = {1.0f, 2.5f, 0.0f, 7.0f, 1.0f};
        Vrim::Graphics g(&fixture->target);
        for (int i = 0; i < 5; ++i) {
            // The manager drops finished emitters, so the moved one is looked up each time.
            if (manager.HasEmitters() && i == 2)
                manager.mEmitters[0]->Move(30, 12, false);
            if (manager.HasEmitters() && i == 3)
                manager.mEmitters[0]->Move(25, 25, true);
            manager.UpdatePartial(ticks[i]);
            timed.UpdatePartial(ticks[i]);
            // Comes after the fourth update, so the last tick and the drawing run with one manager
            // stopped and the other started.
            if (i == 3) {
                manager.StopAll(false);
                timed.StartAll();
            }
        }
        manager.Draw(&g);
        timed.Draw(&g);
    }
    // Both managers were destroyed at the end of the block above, before the configurations go.
    delete configs;
    return 0;
}
