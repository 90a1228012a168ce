#include "widgets/AppServices.h"

#include "app/VrimAppBase.h"
#include "graphics/SysFont.h"

namespace Vrim::WidgetApp {

void SetCursorKind(VrimAppBase* app, int kind)
{
    if (app != nullptr)
        app->SetCursorKind(kind);
}

void CopyToClipboard(VrimAppBase* app, const std::string& text)
{
    if (app != nullptr)
        app->CopyTextToClipboard(text);
}

std::string PasteFromClipboard(VrimAppBase* app)
{
    return app != nullptr ? app->PasteTextFromClipboard() : std::string();
}

bool StepLoop(VrimAppBase* app)
{
    if (app == nullptr)
        return false;
    bool updated = false;
    return app->StepMessagesAndUpdate(updated);
}

void CloseDialogById(VrimAppBase* app, int id)
{
    if (app != nullptr)
        app->CloseDialogById(id);
}

bool AllowsExtendedChars(VrimAppBase* /*app*/) { return true; }

DialogListener* GetDialogListener() { return gVrimApp; }

VrimAppBase* GetApp() { return gVrimApp; }

Font* CreateSystemFont(VrimAppBase* app, int pointSize, int script)
{
    return new SysFont(app, "Arial Unicode MS", pointSize, script, false, false, false);
}

} // namespace Vrim::WidgetApp
