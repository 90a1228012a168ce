/*
 * Gives the game's windows one way to reach texts, pictures, fonts, sounds and the widget manager.
 * Where a function has both a hook in gUiShell and a source in Vrim::gVrimApp, the hook is asked
 * first and the application serves when the hook is null. The hooks are read anew on each call, so
 * binding or clearing one takes effect at once.
 */
#include "game/ui/UiShell.h"

#include "app/VrimAppBase.h"
#include "resources/ResourceManager.h"

UiShellServices gUiShell;

std::string UiText(const std::string& key)
{
    if (gUiShell.getText)
        return gUiShell.getText(key);
    return Vrim::gVrimApp ? Vrim::gVrimApp->GetStringPropertyOr(key, "") : std::string();
}

Vrim::Image* UiImage(const std::string& id)
{
    if (gUiShell.getImageById)
        return gUiShell.getImageById(id);
    if (!Vrim::gVrimApp || !Vrim::gVrimApp->mResourceManager)
        return nullptr;
    // The handle is dropped at once: the manager keeps the image while its group is loaded.
    return Vrim::gVrimApp->mResourceManager->FindImage(id).GetImage();
}

Vrim::Font* UiFont(const std::string& id)
{
    if (gUiShell.getFontById)
        return gUiShell.getFontById(id);
    if (!Vrim::gVrimApp || !Vrim::gVrimApp->mResourceManager)
        return nullptr;
    return Vrim::gVrimApp->mResourceManager->FindFont(id);
}

void UiPlaySound(const std::string& id)
{
    if (gUiShell.playSoundById) {
        gUiShell.playSoundById(id);
        return;
    }
    if (!Vrim::gVrimApp || !Vrim::gVrimApp->mResourceManager)
        return;
    const int32_t sound = Vrim::gVrimApp->mResourceManager->FindSoundId(id);
    // 0 counts as a playable sound; a negative number is skipped without a message.
    if (sound >= 0)
        Vrim::gVrimApp->PlaySoundEffect(sound);
}

Vrim::Image* UiBrickImage(int kind) { return gUiShell.getBrickImage ? gUiShell.getBrickImage(kind) : nullptr; }

bool UiIs3DModeOn()
{
    if (gUiShell.is3DModeOn)
        return gUiShell.is3DModeOn();
    return Vrim::gVrimApp && Vrim::gVrimApp->Is3DModeOn();
}

// Read from the application on each call, so a caller that stores the result keeps the old size if
// the application's size changes.
int UiScreenWidth() { return Vrim::gVrimApp ? Vrim::gVrimApp->mWidth : 800; }
int UiScreenHeight() { return Vrim::gVrimApp ? Vrim::gVrimApp->mHeight : 600; }

Vrim::WidgetManager* UiWidgetManager()
{
    if (gUiShell.widgetManager)
        return gUiShell.widgetManager();
    return Vrim::gVrimApp ? Vrim::gVrimApp->mWidgetManager.get() : nullptr;
}

void UiDeleteWidgetLater(Vrim::Widget* widget)
{
    // A bound hook takes over completely: the application is then not told of the widget.
    if (gUiShell.deleteWidgetLater)
        gUiShell.deleteWidgetLater(widget);
    else if (Vrim::gVrimApp)
        Vrim::gVrimApp->DeleteWidgetLater(widget);
}

bool UiIsShuttingDown() { return Vrim::gVrimApp && Vrim::gVrimApp->mShutdown; }
