#pragma once
// What the game's controls and windows take of the rest of the game: texts, images, fonts and
// sounds by id, the field's brick pictures by kind, and whether the display draws in 3D. Each hook may be bound (by the game's
// resource lookups, or by a test); unbound, texts are the application's string properties,
// images, fonts and sounds come from its resource manager, 3D is the display's own mode and the
// widget manager is the application's; no brick has a picture.
// Without an application a text is empty, an image or font null, and no sound plays.
#include <string>

namespace Vrim {
class Font;
class Image;
class Widget;
class WidgetManager;
}

struct UiShellServices {
    std::string (*getText)(const std::string& key) = nullptr;
    Vrim::Image* (*getImageById)(const std::string& id) = nullptr;
    Vrim::Font* (*getFontById)(const std::string& id) = nullptr;
    void (*playSoundById)(const std::string& id) = nullptr;
    Vrim::Image* (*getBrickImage)(int kind) = nullptr;  // null for a kind without one
    bool (*is3DModeOn)() = nullptr;
    Vrim::WidgetManager* (*widgetManager)() = nullptr;
    void (*deleteWidgetLater)(Vrim::Widget* widget) = nullptr;
};

extern UiShellServices gUiShell;

std::string UiText(const std::string& key);
Vrim::Image* UiImage(const std::string& id);
Vrim::Font* UiFont(const std::string& id);
void UiPlaySound(const std::string& id);
Vrim::Image* UiBrickImage(int kind);
bool UiIs3DModeOn();
// The application's widget manager; null without one.
Vrim::WidgetManager* UiWidgetManager();
// Deleted after the update pass by the application; without one (and unbound) it is left alone.
void UiDeleteWidgetLater(Vrim::Widget* widget);
// The application's shut down flag.
bool UiIsShuttingDown();

// The screen the windows are laid out on: the application's size, 800 x 600 without one.
int UiScreenWidth();
int UiScreenHeight();
