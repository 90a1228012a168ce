// Reads arbitrary bytes as a demo file and, when it is accepted, replays its stream update by
// update, asking now and then for a result that passes through it as the program's operations
// would: a buffer, a text, a registry value and a write's outcome, a file's content and existence.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/VrimAppBase.h"
#include "files/Buffer.h"
#include "platform/Backend.h"
#include "platform/headless/HeadlessBackend.h"

namespace {

Vrim::VrimAppBase& App()
{
    static Vrim::VrimAppBase* app = [] {
        plat::SetBackend(std::make_unique<plat::HeadlessBackend>());
        auto* made = new Vrim::VrimAppBase();
        made->mProductVersion = "1.10";
        return made;
    }();
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kelvarra-fuzz-demo-" + std::to_string(::getpid()) + ".dmo";
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);

    Vrim::VrimAppBase& app = App();
    app.mShutdown = false;
    app.mCloseRequested = false;
    app.mUpdateCount = 0;
    app.mDemoFileName = path;
    app.mPlayingDemo = true;
    app.mDemoStarted = true;  // as Init leaves it: results pass through the stream
    std::string error;
    if (app.ReadDemoFile(error)) {
        const int32_t updates = std::min<int32_t>(std::max<int32_t>(app.mDemoLength, 0), 4000);
        for (int32_t i = 0; i < updates && !app.mShutdown; ++i) {
            app.ReplayDemoRecords();
            if (i % 97 == 13) {
                Vrim::Buffer buffer;
                std::string text;
                int32_t number = 0;
                switch (i / 97 % 6) {
                case 0: app.PassBufferThroughDemo(buffer); break;
                case 1: app.PassStringThroughDemo(text); break;
                case 2: (void)app.GetRegistryInt("Value", number); break;
                case 3: app.PutRegistryInt("Value", number); break;
                case 4: (void)app.ReadFileToBuffer("file", buffer); break;
                default: app.FileExistsReplayable("file"); break;
                }
            }
            ++app.mUpdateCount;
        }
    }
    app.mPlayingDemo = false;
    std::remove(path.c_str());
    return 0;
}
