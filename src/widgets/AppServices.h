#pragma once
#include <string>

// The few application services the controls use. Each does nothing (or answers a neutral
// value) without an application, so widgets work in tests and before start-up.

namespace Vrim {

class DialogListener;
class Font;
class VrimAppBase;

namespace WidgetApp {

// Cursor kinds: 0 arrow, 1 hand, 2 dragging, 3 text.
void SetCursorKind(VrimAppBase* app, int kind);
void CopyToClipboard(VrimAppBase* app, const std::string& text);
std::string PasteFromClipboard(VrimAppBase* app);
// One step of the application's message and update loop; false once the application ends.
bool StepLoop(VrimAppBase* app);
void CloseDialogById(VrimAppBase* app, int id);
// Characters 128 to 255 may be typed.
bool AllowsExtendedChars(VrimAppBase* app);
DialogListener* GetDialogListener();
VrimAppBase* GetApp();
// The controls' default face when none was set; the caller owns it.
Font* CreateSystemFont(VrimAppBase* app, int pointSize, int script);

} // namespace WidgetApp
} // namespace Vrim
