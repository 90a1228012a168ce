#pragma once
#include "app/VrimAppBase.h"

// The game's identity and screen: what the program sets on its application before Init.
inline void ConfigureKelvarra(Vrim::VrimAppBase& app)
{
    app.mCompanyName = "Quorel Studio";
    app.mProductName = "Kelvarra";
    app.mTitle = "Kelvarra";
    app.mRegKey = "Quorel Studio\\Kelvarra";
    app.mWidth = 800;
    app.mHeight = 600;
}
