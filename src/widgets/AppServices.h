#pragma once
#include <string>

// The few application services the controls use, through an interface that the application
// implements. Each service does nothing (or answers a neutral value) without a host, so widgets
// work in tests and before start-up.

namespace Vrim {

class DialogListener;
class Font;

class WidgetHost {
public:
    virtual ~WidgetHost() = default;
    // Cursor kinds: 0 arrow, 1 hand, 2 dragging, 3 text.
    virtual void SetCursorKind(int kind) = 0;
    virtual void CopyTextToClipboard(const std::string& text) = 0;
    virtual std::string PasteTextFromClipboard() = 0;
    // One step of the message and update loop; false once the application ends.
    virtual bool StepMessagesAndUpdate(bool& updated) = 0;
    virtual bool CloseDialogById(int id) = 0;
    virtual DialogListener* WidgetDialogListener() = 0;
};

// The application, while one exists.
extern WidgetHost* gWidgetHost;

namespace WidgetApp {

void SetCursorKind(WidgetHost* app, int kind);
void CopyToClipboard(WidgetHost* app, const std::string& text);
std::string PasteFromClipboard(WidgetHost* app);
bool StepLoop(WidgetHost* app);
void CloseDialogById(WidgetHost* app, int id);
// Characters 128 to 255 may be typed.
bool AllowsExtendedChars(WidgetHost* app);
DialogListener* GetDialogListener();
WidgetHost* GetApp();
// The controls' default face when none was set; the caller owns it.
[[nodiscard]] Font* CreateSystemFont(WidgetHost* app, int pointSize, int script);

} // namespace WidgetApp
} // namespace Vrim
