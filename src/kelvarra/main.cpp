// The program: the game's application, started and run to its end.
#include <cstdio>
#include <exception>
#include <memory>

#include "diagnostics/CrashReporter.h"
#include "kelvarra/GameApp.h"

int main(int argc, char** argv)
{
    // The crash reporter watches the whole run (naming it here also links it into the program).
    if (!Vrim::CrashReporter::IsInstalled())
        std::fprintf(stderr, "kelvarra: crash reports are off\n");
    Vrim::VrimAppBase::SetCommandLine(argc, argv);
    try {
        auto app = std::make_unique<GameApp>();
        app->Init();
        // Init ends early (without exiting) only when the start-up could not go on.
        if (!app->mInitialized)
            return 1;
        app->Start();
        // The loading thread failed: the title screen stayed up until the window was closed.
        return app->mLoadingFailed ? 1 : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvarra: %s\n", error.what());
        return 1;
    }
}
