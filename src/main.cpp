#include "app/VrimAppBase.h"

int main(int argc, char** argv)
{
    Vrim::VrimAppBase::SetCommandLine(argc, argv);
    auto* app = new Vrim::VrimAppBase();
    app->mCompanyName = "Quorel Studio";
    app->mProductName = "Kelvarra";
    app->mTitle = "Kelvarra";
    app->mRegKey = "Quorel Studio\\Kelvarra";
    app->mProductVersion = KELVARRA_VERSION;
    app->mWidth = 800;
    app->mHeight = 600;
    app->Init();
    app->Start();
    delete app;
    return 0;
}
