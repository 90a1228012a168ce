/*
 * Passes the controls' requests on to the host they are given, with a null test before each use.
 * Without a host, pasting gives an empty string and the loop step gives false, which ends a loop
 * that runs on it. The global host pointer is only held here, neither created nor deleted.
 */
#include "widgets/AppServices.h"

#include "graphics/ImageRegistry.h"
#include "graphics/SysFont.h"

namespace Vrim {

WidgetHost* gWidgetHost = nullptr;

namespace WidgetApp {

void SetCursorKind(WidgetHost* app, int kind)
{
    if (app != nullptr)
        app->SetCursorKind(kind);
}

void CopyToClipboard(WidgetHost* app, const std::string& text)
{
    if (app != nullptr)
        app->CopyTextToClipboard(text);
}

std::string PasteFromClipboard(WidgetHost* app)
{
    return app != nullptr ? app->PasteTextFromClipboard() : std::string();
}

bool StepLoop(WidgetHost* app)
{
    if (app == nullptr)
        return false;
    bool updated = false;
    return app->StepMessagesAndUpdate(updated);
}

void CloseDialogById(WidgetHost* app, int id)
{
    if (app != nullptr)
        app->CloseDialogById(id);
}

bool AllowsExtendedChars(WidgetHost* /*app*/) { return true; }

DialogListener* GetDialogListener() { return gWidgetHost != nullptr ? gWidgetHost->WidgetDialogListener() : nullptr; }

WidgetHost* GetApp() { return gWidgetHost; }

// A null app, or one that is no ImageRegistry, leaves the font with a null registry.
Font* CreateSystemFont(WidgetHost* app, int pointSize, int script)
{
    // The application is also the fonts' image registry.
    return new SysFont(dynamic_cast<ImageRegistry*>(app), "Arial Unicode MS", pointSize, script, false, false, false);
}

} // namespace WidgetApp
} // namespace Vrim
