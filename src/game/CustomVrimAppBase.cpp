#include "game/CustomVrimAppBase.h"

#include <tinyxml.h>

#include "files/TinyXmlLoader.h"
#include "game/FrameClock.h"
#include "game/SettingsFile.h"

namespace Vrim {

CustomVrimAppBase* gCustomVrimApp = nullptr;

CustomVrimAppBase::CustomVrimAppBase() { gCustomVrimApp = this; }

CustomVrimAppBase::~CustomVrimAppBase()
{
    ShutdownClock();
    if (gCustomVrimApp == this)
        gCustomVrimApp = nullptr;
}

void CustomVrimAppBase::Init()
{
    PublishClockFunctions();
    VrimAppBase::Init();
    mInitialized = true;
}

void CustomVrimAppBase::PerformFractionalUpdate(float fraction)
{
    if (mInitialized && !mMinimized) {
        mTickAccumulator += fraction;
        TickClock();
    }
    VrimAppBase::PerformFractionalUpdate(fraction);
}

bool CustomVrimAppBase::LoadSettingsFile(const std::string& fileName)
{
    TiXmlDocument document;
    if (!LoadXmlDocument(document, fileName))
        return false;
    ReadSettingsDocument(document, mProperties, mRects);
    return true;
}

void CustomVrimAppBase::SetRect(const std::string& name, int32_t x, int32_t y, int32_t width,
                                int32_t height)
{
    mRects[name] = Rect(x, y, width, height);
}

} // namespace Vrim
