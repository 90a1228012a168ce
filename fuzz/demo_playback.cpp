// Reads arbitrary bytes as a demo file and, when it is accepted, replays its stream update by
// update, asking for a passed-through buffer now and then as the program's operations would.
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
    std::string error;
    if (app.ReadDemoFile(error)) {
        const int32_t updates = std::min<int32_t>(std::max<int32_t>(app.mDemoLength, 0), 4000);
        for (int32_t i = 0; i < updates && !app.mShutdown; ++i) {
            app.ReplayDemoRecords();
            if (i % 97 == 13) {
                Vrim::Buffer buffer;
                app.PassBufferThroughDemo(buffer);
            }
            ++app.mUpdateCount;
        }
    }
    app.mPlayingDemo = false;
    std::remove(path.c_str());
    return 0;
}
