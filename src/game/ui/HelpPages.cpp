/*
 * Draws the three help pages from fixed coordinates and text keys, and supplies them to the help
 * window. BindHelpPages stores CreateHelpPage in the hook that HelpWindow calls from its
 * constructor, so it must run before that window is built. The window keeps the pages and deletes
 * them in its destructor. Each Draw sits between PushState and PopState, so its font, colour and
 * offsets do not reach whatever is drawn next.
 */
#include "game/ui/HelpPages.h"

#include "app/VrimAppBase.h"
#include "game/ui/UiShell.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

using Vrim::Color;
using Vrim::Graphics;
using Vrim::Rect;

namespace {

// Returns false and leaves the current font and colour untouched when the font is missing, so
// callers can skip their text and still draw the images.
bool UseFont(Graphics* g, const char* id)
{
    Vrim::Font* font = UiFont(id);
    if (font == nullptr)
        return false;
    g->SetFont(font);
    g->SetColor(Color::White);
    return true;
}

void Centred(Graphics* g, const char* key, int x, int y) { g->DrawColorCodedText(UiText(key), x, y, 0, 0); }
void RightAligned(Graphics* g, const char* key, int x, int y) { g->DrawColorCodedText(UiText(key), x, y, 0, 1); }
void LeftAligned(Graphics* g, const char* key, int x, int y) { g->DrawColorCodedText(UiText(key), x, y, 0, -1); }

void Wrapped(Graphics* g, const char* key, const Rect& rect, int justification, int lineHeight = 22)
{
    g->DrawWrappedText(rect, UiText(key), lineHeight, justification);
}

// A missing image counts as size 0, which lets the centring sums below run without a null check of
// their own.
int WidthOf(Vrim::Image* image) { return image != nullptr ? image->GetWidth() : 0; }
int HeightOf(Vrim::Image* image) { return image != nullptr ? image->GetHeight() : 0; }

} // namespace

void HelpPage1::Draw(Graphics* g)
{
    g->PushState();
    // Cancels the window's (80, 130) shift, so the coordinates on this page count from the
    // window's top-left corner.
    g->Translate(-80, -130);
    g->DrawImage(UiImage("IMAGE_HELP_ITEM1"), 70, 115);
    g->DrawImage(UiImage("IMAGE_HELP_ITEM2"), 180, 245);
    g->DrawImage(UiImage("IMAGE_HELP_ITEM3"), 70, 375);
    if (UseFont(g, "FONT_WINDOW_TEXT")) {
        Wrapped(g, "lab_help_rule1", Rect(218, 118, 435, 105), -1);
        Wrapped(g, "lab_help_rule2", Rect(326, 245, 330, 105), -1);
        Wrapped(g, "lab_help_rule3", Rect(218, 380, 435, 105), -1);
    }
    g->PopState();
}

void HelpPage2::Draw(Graphics* g)
{
    g->PushState();
    const bool font = UseFont(g, "FONT_WINDOW_TEXT");
    if (font)
        Centred(g, "lab_help_resources", 280, 0);

    // Three columns of 133 and five of 80 both span about 400, which a shift of 80 centres in the
    // page width of 560. The shift is taken back before each text block placed in page
    // coordinates.
    g->Translate(80, 0);
    static const char* const kNames[] = {"lab_help_gold_name", "lab_help_food_name", "lab_help_supplies_name"};
    static const char* const kIcons[] = {"PANEL_TOP_GOLD", "PANEL_TOP_FOOD", "PANEL_TOP_SUPPLIES"};
    for (int i = 0; i < 3; ++i) {
        if (font)
            Centred(g, kNames[i], 67 + 133 * i, 30);
        Vrim::Image* icon = UiImage(kIcons[i]);
        // An icon 33 wide gets a margin of 50 in its column, so the three stand at 50, 183 and
        // 316.
        g->DrawImage(icon, (133 - WidthOf(icon)) / 2 + 133 * i, 36);
    }
    g->Translate(-80, 0);

    if (font) {
        Wrapped(g, "lab_help_resources_text", Rect(25, 80, 510, 90), 0);
        Centred(g, "lab_help_bonuses", 280, 200);
    }

    g->Translate(80, 0);
    for (int i = 0; i < 5; ++i) {
        if (Vrim::Image* image = UiBrickImage(27 + i))
            g->DrawImage(image, (80 - WidthOf(image)) / 2 + 80 * i, 230);
    }
    g->Translate(-80, 0);

    if (font)
        Wrapped(g, "lab_help_bonuses_text", Rect(25, 280, 510, 60), 0);
    g->PopState();
}

void HelpPage3::Draw(Graphics* g)
{
    g->PushState();
    Vrim::Image* studio = UiImage("IMAGE_QUOREL_STUDIO");
    g->DrawImage(studio, (560 - WidthOf(studio)) / 2, -10);
    // y runs down the page from the studio image's lower edge. An image 120 high gives 110, so the
    // credits title lands at 200 with the links and at 140 without them.
    int y = HeightOf(studio) - 10;

    const bool hideLinks = Vrim::gVrimApp != nullptr && Vrim::gVrimApp->GetBoolProperty("hide_links", false);
    if (!hideLinks) {
        if (UseFont(g, "FONT_HINT_WINDOW_TEXT"))
            Wrapped(g, "lab_quorel_annotation", Rect(75, y, 410, 40), 0, 18);
        y += 60;
        Centred(g, "lab_quorel_site", 280, y);
    }
    y += 30;
    if (UseFont(g, "FONT_WINDOW_TEXT"))
        Centred(g, "lab_credits", 280, y);

    UseFont(g, "FONT_HINT_WINDOW_TEXT");
    const int row1 = y + 30, row2 = row1 + 30, row3 = row2 + 30, row4 = row3 + 30;
    // row4 carries only a second name for the art label above it, so row5 skips past it. With y =
    // 200 the rows fall at 230, 260, 290, 320, 350 and 380.
    const int row5 = row3 + 60, row6 = row5 + 30;
    RightAligned(g, "lab_help_project_leader", 270, row1);
    RightAligned(g, "lab_help_programming", 270, row2);
    RightAligned(g, "lab_help_art", 270, row3);
    RightAligned(g, "lab_help_modelling", 270, row5);
    RightAligned(g, "lab_help_music", 270, row6);
    LeftAligned(g, "lab_name_telmar", 290, row1);
    LeftAligned(g, "lab_name_telmar", 290, row2);
    LeftAligned(g, "lab_name_art1", 290, row3);
    LeftAligned(g, "lab_name_art2", 290, row4);
    LeftAligned(g, "lab_name_modelling", 290, row5);
    LeftAligned(g, "lab_name_music", 290, row6);
    g->PopState();
}

// Each call allocates a new page that the caller must delete.
HelpWindowPage* CreateHelpPage(int index)
{
    switch (index) {
    case 0: return new HelpPage1();
    case 1: return new HelpPage2();
    case 2: return new HelpPage3();
    }
    return nullptr;
}

void BindHelpPages() { gCreateHelpPage = &CreateHelpPage; }
