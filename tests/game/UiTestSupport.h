/*
 * Replaces the services in the global gUiShell with lambdas that look things up in the resources
 * of the current UiBindings object. Current() holds the pointer the lambdas go through, so they
 * capture nothing and follow whichever object was bound last. Constructing a UiBindings binds the
 * services and destroying it clears them, so one should live at a time. UiShellTest wraps this for
 * tests that need no more than images, fonts and sounds.
 */
#pragma once
// Binds the controls' and windows' lookups to images, fonts and sounds the test makes, and
// records the sounds played. Texts stay with the application's property tables.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/ui/UiShell.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "support/Images.h"
#include "widgets/WidgetTestSupport.h"

namespace uitest {

struct Resources {
    std::map<std::string, std::unique_ptr<Vrim::MemoryImage>> images;
    std::map<std::string, std::unique_ptr<Vrim::Font>> fonts;
    std::vector<std::string> sounds;
    bool is3D = false;
    // Stays null until a test sets it, and the widgetManager service then returns null as well.
    Vrim::WidgetManager* manager = nullptr;
};

// The static sits inside an inline function, so all source files that include this header share
// one pointer.
inline Resources*& Current()
{
    static Resources* current = nullptr;
    return current;
}

// A solid image of the given colour.
inline Vrim::MemoryImage* MakeImage(int width, int height, const Vrim::Color& color)
{
    // Ownership passes to the caller, who must store the raw pointer in something that deletes it.
    return SolidImage(width, height, color.ToARGB()).release();
}

// Binds the lookups to its own resources while it lives.
class UiBindings {
public:
    UiBindings()
    {
        Current() = &mRes;
        gUiShell.getImageById = [](const std::string& id) -> Vrim::Image* {
            auto it = Current()->images.find(id);
            return it == Current()->images.end() ? nullptr : it->second.get();
        };
        gUiShell.getFontById = [](const std::string& id) -> Vrim::Font* {
            auto it = Current()->fonts.find(id);
            return it == Current()->fonts.end() ? nullptr : it->second.get();
        };
        // The id is recorded without a check that such a sound exists, in the order of the calls.
        gUiShell.playSoundById = [](const std::string& id) { Current()->sounds.push_back(id); };
        gUiShell.is3DModeOn = [] { return Current()->is3D; };
        gUiShell.widgetManager = [] { return Current()->manager; };
    }
    ~UiBindings()
    {
        // The services are cleared before the pointer, because the lambdas read through Current()
        // without testing it for null.
        gUiShell = UiShellServices();
        Current() = nullptr;
    }
    UiBindings(const UiBindings&) = delete;
    UiBindings& operator=(const UiBindings&) = delete;

    Vrim::MemoryImage* AddImage(const std::string& id, int width, int height,
                                const Vrim::Color& color = Vrim::Color(255, 255, 255))
    {
        Vrim::MemoryImage* image = MakeImage(width, height, color);
        // Adding an image under an id already in use deletes the earlier one, so pointers handed
        // out for it must no longer be used.
        mRes.images[id].reset(image);
        return image;
    }
    void AddFont(const std::string& id) { mRes.fonts[id] = std::make_unique<FixedFont>(); }

    Resources mRes;
};

class UiShellTest : public testing::Test {
protected:
    Vrim::MemoryImage* AddImage(const std::string& id, int width, int height,
                                const Vrim::Color& color = Vrim::Color(255, 255, 255))
    {
        return mBindings.AddImage(id, width, height, color);
    }
    void AddFont(const std::string& id) { mBindings.AddFont(id); }

    // Declared before mRes, which refers into it; members are initialized in the order of their
    // declaration.
    UiBindings mBindings;
    Resources& mRes = mBindings.mRes;
};

} // namespace uitest
