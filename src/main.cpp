/*
 * Configures a plain application object, runs it to its end and deletes it.
 */
#include "KelvarraConfig.h"

int main(int argc, char** argv)
{
    Vrim::VrimAppBase::SetCommandLine(argc, argv);
    auto* app = new Vrim::VrimAppBase();
    ConfigureKelvarra(*app);
    app->mProductVersion = KELVARRA_VERSION;
    app->Init();
    app->Start();
    delete app;
    return 0;
}
