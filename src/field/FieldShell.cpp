/*
 * Routes the field's lookups, sounds and input queries to a callback in the global gFieldShell
 * when one is bound, and to the game's own function or the application otherwise. The binding is
 * tested on each call, so a change to gFieldShell takes effect at once.
 */
#include "field/FieldShell.h"

#include "app/VrimAppBase.h"
#include "game/MusicManager.h"
#include "widgets/WidgetManager.h"

FieldShellServices gFieldShell;

Vrim::Image* FieldImageById(const std::string& id)
{
    return gFieldShell.getImageById ? gFieldShell.getImageById(id) : GetImageById(id);
}

std::string FieldText(const std::string& key) { return gFieldShell.getText ? gFieldShell.getText(key) : GetText(key); }

void FieldPlaySound(const std::string& id)
{
    if (gFieldShell.playSound)
        gFieldShell.playSound(id);
    else
        PlaySoundById(id);
}

bool FieldLeftButtonDown()
{
    if (gFieldShell.isLeftButtonDown)
        return gFieldShell.isLeftButtonDown();
    // The chain stops at the first null, so without an application or widget manager the button
    // counts as up.
    return Vrim::gVrimApp && Vrim::gVrimApp->mWidgetManager && Vrim::gVrimApp->mWidgetManager->IsLeftButtonDown();
}

bool FieldRightButtonDown()
{
    if (gFieldShell.isRightButtonDown)
        return gFieldShell.isRightButtonDown();
    return Vrim::gVrimApp && Vrim::gVrimApp->mWidgetManager && Vrim::gVrimApp->mWidgetManager->IsRightButtonDown();
}

bool FieldCheatKeys()
{
    if (gFieldShell.cheatKeys)
        return gFieldShell.cheatKeys();
    // Without an application the cheat keys are off.
    return Vrim::gVrimApp && Vrim::gVrimApp->GetBoolProperty("cheat_keys", false);
}

int32_t FieldScreenWidth() { return Vrim::gVrimApp ? Vrim::gVrimApp->mWidth : 800; }
int32_t FieldScreenHeight() { return Vrim::gVrimApp ? Vrim::gVrimApp->mHeight : 600; }
