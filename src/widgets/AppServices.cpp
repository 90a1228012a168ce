#include "widgets/AppServices.h"

#include "app/VrimAppBase.h"
#include "graphics/SysFont.h"
#include "platform/Backend.h"

namespace Vrim::WidgetApp {

void SetCursorKind(VrimAppBase* app, int kind)
{
    if (app == nullptr)
        return;
    app->mCursorKind = kind;
    app->ApplyCursor();
}

void CopyToClipboard(VrimAppBase* app, const std::string& text)
{
    if (app != nullptr && !app->mPlayingDemo)
        plat::SetClipboardText(text);
}

std::string PasteFromClipboard(VrimAppBase* app)
{
    if (app == nullptr)
        return std::string();
    return plat::GetClipboardText();
}

bool StepLoop(VrimAppBase* app)
{
    if (app == nullptr)
        return false;
    bool updated = false;
    return app->StepMessagesAndUpdate(updated);
}

void CloseDialogById(VrimAppBase* /*app*/, int /*id*/) {}

bool AllowsExtendedChars(VrimAppBase* /*app*/) { return true; }

DialogListener* GetDialogListener() { return gVrimApp; }

VrimAppBase* GetApp() { return gVrimApp; }

Font* CreateSystemFont(VrimAppBase* app, int pointSize, int script)
{
    return new SysFont(app, "Arial Unicode MS", pointSize, script, false, false, false);
}

} // namespace Vrim::WidgetApp
