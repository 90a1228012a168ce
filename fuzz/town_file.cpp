// Reads arbitrary bytes as the town description, then builds, syncs, hit-tests and draws the town.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/VrimAppBase.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "town/Town.h"
#include "town/TownBuildings.h"
#include "town/TownFactories.h"
#include "town/TownIds.h"
#include "town/TownMan.h"
#include "town/TownShell.h"

namespace {

class QuietApp : public Vrim::VrimAppBase {
public:
    // The size bounds the hit-test points in the fuzz entry, which wraps x at 800 and y at 600.
    QuietApp()
    {
        mWidth = 800;
        mHeight = 600;
    }
    // Answers at once with 1, so a message box raised by the town code cannot stop a run to wait
    // for a click.
    int ShowMessageBox(const std::string&, const std::string&, int) override { return 1; }
};

struct Fixture {
    Fixture()
    {
        // The file is rewritten for each input, so the memory-backed folder is preferred where it
        // can be written. The process id in the name keeps parallel fuzz processes from
        // overwriting each other's file.
        const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path = std::string(folder) + "/kelvarra-fuzz-town-" + std::to_string(::getpid()) + ".xml";
        app.SetStringProperty("town_file", path);
        image.Create(24, 16);
        uint32_t* pixels = image.GetPixels();
        for (int i = 0; i < 24 * 16; ++i)
            pixels[i] = uint32_t(i * 2654435761u);
        image.MarkPixelsChanged();
        image.mCols = 2;
        image.mCellCount = 2;
        target.Create(64, 64);
        TownShell& shell = GetTownShell();
        // An empty id gives null and any other id the one shared image, so both outcomes of a
        // lookup occur. The lambda holds this, so the fixture must neither move nor be freed while
        // the shell can call it.
        shell.getImageById = [this](const std::string& id) -> Vrim::Image* { return id.empty() ? nullptr : &image; };
        shell.isBuildingBought = [](int) { return true; };
        shell.isPeopleBonusGiven = [](int) { return true; };
    }
    QuietApp app;
    std::string path;
    Vrim::MemoryImage image;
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
    // Closing flushes the bytes to the file, so it has to come before the town is obtained and
    // read.
    std::fclose(fp);

    Town* town = Town::GetInstance();
    int found = 0;
    // Ten points along a slanted line: p = 0 gives (0, 0) and p = 63 gives (693, 315).
    for (int p = 0; p < 64; p += 7)
        found += town->GetBuildingAt(p * 11 % 800, p * 5 % 600);
    for (int id = 0; id < kBuildingCount; ++id) {
        BaseTownBuilding* b = BuildingsFactory::GetInstance()->GetById(id);
        found += b->HitTest(b->mX + 3, b->mY + 2) ? 1 : 0;
        found += int(b->mDustLines.size()) + b->mBonusKind;
    }
    for (int id = 0; id < kTownManCount; ++id)
        found += TownManFactory::GetInstance()->GetById(id)->GetFrameRect().mWidth;
    town->Update();
    town->UpdatePartial(1.5f);
    {
        Vrim::Graphics g(&fixture->target);
        town->Draw(&g);
    }
    town->SyncWithProfile();
    delete town;
    // Returning a value that depends on the sum keeps the compiler from dropping the reads that
    // feed it.
    return found == -12345 ? 1 : 0;
}
