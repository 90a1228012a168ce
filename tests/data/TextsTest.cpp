// The shipped texts and fonts, read from the built main.pak: every text key the game asks for has a
// text, every font id loads as an image font with the glyphs players' names need, and every text fits
// the place it is drawn in, measured with the real fonts against the boxes the game's code lays out.
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/TestApp.h"
#include "files/Buffer.h"
#include "files/PakInterface.h"
#include "files/PropertiesParser.h"
#include "resources/ResourceManager.h"
#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/ImageFont.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The folders whose code asks for the game's texts and fonts.
const char* const kGameSources[] = {"src/game", "src/field", "src/town"};

// Keys the code builds at run time rather than names whole.
const char* const kBuiltKeys[] = {"combo", "combo4", "combo5", "combo6", "long_chain1", "long_chain2", "long_chain3"};

// Every text key and font id named in the game's code.
struct CodeNames {
    std::set<std::string> keys;
    std::set<std::string> fonts;
};

CodeNames ScanCode()
{
    // A key is a literal with a text prefix, or the literal handed to a function that takes a text key.
    static const std::regex prefixed(R"re("((?:lab|cap|but|hint)_[a-z0-9_]+)")re");
    static const std::regex lookedUp(
        R"re(\b(?:GetText|UiText|FieldText|AddSlider|AddCentredButton|AddWindowButton|SetLook|SetUpWindow)\([^;]*?"([a-z][a-z0-9_]*)")re");
    static const std::regex font(R"re("(FONT_[A-Z0-9_]+)")re");
    CodeNames names;
    for (const char* folder : kGameSources) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(KELVARRA_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            const std::string text = ReadFileText(entry.path());
            for (const std::regex* re : {&prefixed, &lookedUp})
                for (std::sregex_iterator it(text.begin(), text.end(), *re), end; it != end; ++it)
                    names.keys.insert((*it)[1]);
            for (std::sregex_iterator it(text.begin(), text.end(), font), end; it != end; ++it)
                names.fonts.insert((*it)[1]);
        }
    }
    names.keys.insert(std::begin(kBuiltKeys), std::end(kBuiltKeys));
    return names;
}

// One application over the built main.pak for the whole program: the texts and game settings read,
// the fonts and (as far as the manifests name them yet) the images loaded.
class ShippedData {
public:
    static ShippedData& Get()
    {
        static ShippedData data;
        return data;
    }

    std::string Text(const std::string& key) const { return mApp->GetStringProperty(key); }
    bool HasText(const std::string& key) const { return mApp->mProperties.mStringProperties.count(key) != 0; }
    Vrim::Font* Font(const std::string& id) { return mApp->mResourceManager->FindFont(id); }
    // A cel's size, when the image is loaded.
    std::optional<std::pair<int, int>> CelSize(const std::string& id)
    {
        Vrim::Image* image = mApp->mResourceManager->FindImage(id).GetImage();
        if (image == nullptr)
            return std::nullopt;
        return std::make_pair(image->GetCellWidth(), image->GetCellHeight());
    }
    int IntSetting(const std::string& name, int fallback) const { return mApp->GetIntPropertyOr(name, fallback); }

    bool mPakMounted = false;
    std::string mFontFailure;
    std::vector<std::string> mPropertyFailures;
    TiXmlDocument mTown;

private:
    ShippedData()
    {
        plat::SetClock(&mClock);
        plat::SetBackend(std::make_unique<plat::HeadlessBackend>());
        mFolder = MakeTempFolder("kv-texts");
        ::setenv("XDG_DATA_HOME", (mFolder + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mFolder + "/config").c_str(), 1);
        mApp = std::make_unique<apptest::TestApp>(mClock, "TextsData", mFolder);

        mPakMounted = gPakInterface->MountPakFile(std::string(KELVARRA_RUN_DIR) + "/main.pak");
        // The game settings only lend the number of levels; they are checked with the economy.
        for (const char* file : {"properties\\trans.xml", "properties\\language.xml", "properties\\game_sets.xml"}) {
            Vrim::Buffer buffer;
            Vrim::PropertiesParser parser(mApp->mProperties);
            const bool required = std::string(file).find("game_sets") == std::string::npos;
            if (!mApp->ReadFileToBuffer(file, buffer)) {
                if (required)
                    mPropertyFailures.push_back(std::string(file) + ": cannot be read");
            } else if (!parser.ParseBuffer(buffer)) {
                mPropertyFailures.push_back(std::string(file) + ": " + parser.GetErrorText());
            }
        }

        Vrim::ResourceManager* resources = mApp->mResourceManager.get();
        if (!resources->LoadManifest("properties\\fonts.xml") || !resources->LoadGroup("Fonts"))
            mFontFailure = resources->GetFailureText();
        // The images that size the boxes: whatever the other manifests name so far.
        for (const char* manifest : {"properties\\resources.xml", "properties\\loading.xml", "properties\\field.xml",
                                     "properties\\blocks.xml", "properties\\buildings.xml",
                                     "properties\\bonus_panel.xml"})
            (void)resources->LoadManifest(manifest);
        for (const char* group : {"General", "Loading", "Common", "Field", "Blocks", "BonusPanel", "Buildings"})
            (void)resources->LoadGroup(group);

        Vrim::Buffer town;
        if (mApp->ReadFileToBuffer("properties\\town.xml", town)) {
            const std::string text(reinterpret_cast<const char*>(town.GetBytes()), size_t(town.GetByteLength()));
            mTown.Parse(text.c_str());
        }
    }
    ~ShippedData()
    {
        mApp.reset();
        plat::SetBackend(nullptr);
        plat::SetClock(nullptr);
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }

    plat::FakeClock mClock;
    std::string mFolder;
    std::unique_ptr<apptest::TestApp> mApp;
};

class ShippedTexts : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Data().mPakMounted) << KELVARRA_RUN_DIR "/main.pak cannot be opened";
        for (const std::string& failure : Data().mPropertyFailures)
            ADD_FAILURE() << failure;
    }
    static ShippedData& Data() { return ShippedData::Get(); }
};

TEST_F(ShippedTexts, EveryKeyTheCodeAsksForHasAText)
{
    const CodeNames code = ScanCode();
    // The scan itself must see the code's keys, or this test would pass on nothing.
    for (const char* known : {"but_ok", "hint_bomb", "welcome_back", "music_volume", "saved_game_question"})
        ASSERT_TRUE(code.keys.count(known)) << "the source scan no longer finds " << known;

    for (const std::string& key : code.keys) {
        if (!Data().HasText(key)) {
            ADD_FAILURE() << "no text for \"" << key << "\"";
            continue;
        }
        EXPECT_FALSE(Data().Text(key).empty()) << "empty text for \"" << key << "\"";
    }
    for (const char* key : {"welcome_back", "welcome_back_short"})
        EXPECT_NE(Data().Text(key).find("%USER%"), std::string::npos) << key << " does not name the player";
}

// The glyphs a player's name may hold: the edit box makes letters upper case, Latin-1 included.
std::string NameCharacters()
{
    std::string chars;
    for (int c = 'A'; c <= 'Z'; ++c)
        chars += char(c);
    for (int c = '0'; c <= '9'; ++c)
        chars += char(c);
    for (int c = 0xC0; c <= 0xFF; ++c)
        if (c != 0xD7 && c != 0xF7)   // the multiplication and division signs are no letters
            chars += char(c);
    for (int c = 'a'; c <= 'z'; ++c)
        chars += char(c);
    return chars;
}

TEST_F(ShippedTexts, EveryFontTheCodeAsksForLoadsAsAnImageFont)
{
    ASSERT_TRUE(Data().mFontFailure.empty()) << Data().mFontFailure;
    const CodeNames code = ScanCode();
    ASSERT_TRUE(code.fonts.count("FONT_BOARD_TEXT")) << "the source scan no longer finds the fonts";
    for (const std::string& id : code.fonts) {
        SCOPED_TRACE(id);
        auto* font = dynamic_cast<Vrim::ImageFont*>(Data().Font(id));
        ASSERT_NE(font, nullptr) << "not loaded, or not an image font (the letter effects need one)";
        font->PrepareIfNeeded();
        ASSERT_FALSE(font->mActiveLayers.empty());
        EXPECT_NE(font->mActiveLayers.front().mImage, nullptr);
        EXPECT_GT(font->GetHeight(), 0);
        EXPECT_GT(font->GetAscent(), 0);
        EXPECT_GE(font->GetHeight(), font->GetAscent());
        std::string missing;
        for (char c : NameCharacters())
            if (font->GetCharWidth(c) <= 0)
                missing += c;
        EXPECT_TRUE(missing.empty()) << "no glyph for: " << missing;
    }
}

// A place a text is drawn: a single line no wider than the box, or (lineSpacing > 0) text wrapped
// into the box's width whose lines stay inside its height.
struct Box {
    std::string what;
    std::string text;
    std::string font;
    int width;
    int height = 0;
    int lineSpacing = 0;
};

// The widest name the new-profile window accepts in the edit font, for each letter repeated; the
// widest of these in another font stands for the widest name there.
std::vector<std::string> LongestNames(Vrim::Font* editFont, int limit)
{
    std::vector<std::string> names;
    for (char c : NameCharacters()) {
        if (c >= 'a' && c <= 'z')
            continue;
        std::string name;
        while (editFont->GetStringWidth(name + c) <= limit)
            name += c;
        names.push_back(name);
    }
    return names;
}

std::string WidestIn(Vrim::Font* font, const std::vector<std::string>& names)
{
    std::string widest;
    for (const std::string& name : names)
        if (font->GetStringWidth(name) > font->GetStringWidth(widest))
            widest = name;
    return widest;
}

std::string WithName(std::string text, const std::string& name)
{
    const size_t at = text.find("%USER%");
    if (at != std::string::npos)
        text.replace(at, 6, name);
    return text;
}

// The boxes of the game's code, in the code's own coordinates. The images that size boxes but are
// missing from main.pak are listed in unmeasured.
std::vector<Box> Boxes(ShippedData& data, std::vector<std::string>& unmeasured)
{
    std::vector<Box> boxes;
    auto text = [&](const std::string& key) { return data.Text(key); };
    auto add = [&](const std::string& what, const std::string& s, const char* font, int width, int height = 0,
                   int spacing = 0) { boxes.push_back(Box{what, s, font, width, height, spacing}); };
    auto size = [&](const char* id) {
        auto cel = data.CelSize(id);
        if (!cel)
            unmeasured.push_back(id);
        return cel;
    };

    // Help pages: rules, resources and bonuses, credits.
    add("lab_help_rule1", text("lab_help_rule1"), "FONT_WINDOW_TEXT", 435, 105, 22);
    add("lab_help_rule2", text("lab_help_rule2"), "FONT_WINDOW_TEXT", 330, 105, 22);
    add("lab_help_rule3", text("lab_help_rule3"), "FONT_WINDOW_TEXT", 435, 105, 22);
    add("lab_help_resources", text("lab_help_resources"), "FONT_WINDOW_TEXT", 520);
    for (const char* key : {"lab_help_gold_name", "lab_help_food_name", "lab_help_supplies_name"})
        add(key, text(key), "FONT_WINDOW_TEXT", 127);
    add("lab_help_resources_text", text("lab_help_resources_text"), "FONT_WINDOW_TEXT", 510, 90, 22);
    add("lab_help_bonuses", text("lab_help_bonuses"), "FONT_WINDOW_TEXT", 520);
    add("lab_help_bonuses_text", text("lab_help_bonuses_text"), "FONT_WINDOW_TEXT", 510, 60, 22);
    add("lab_quorel_annotation", text("lab_quorel_annotation"), "FONT_HINT_WINDOW_TEXT", 410, 40, 18);
    add("lab_quorel_site", text("lab_quorel_site"), "FONT_HINT_WINDOW_TEXT", 520);
    add("lab_credits", text("lab_credits"), "FONT_WINDOW_TEXT", 520);
    // Roles end at 270, names start at 290, on a page 560 wide.
    for (const char* key : {"lab_help_project_leader", "lab_help_programming", "lab_help_art", "lab_help_modelling",
                            "lab_help_music"})
        add(key, text(key), "FONT_HINT_WINDOW_TEXT", 250);
    for (const char* key : {"lab_name_telmar", "lab_name_art1", "lab_name_art2", "lab_name_modelling", "lab_name_music"})
        add(key, text(key), "FONT_HINT_WINDOW_TEXT", 250);

    // Options: the full-screen box's label runs left from the box at 294, inside the inset of 50.
    add("fullscreen", text("fullscreen"), "FONT_WINDOW_TEXT", 294 - 10 - 50);

    // Level complete: labels at 110 before the figures at 230.
    for (const char* key : {"lab_gold", "lab_food", "lab_supplies", "lab_score", "lab_puzzled_cells"})
        add(key, text(key), "FONT_WINDOW_TEXT", 230 - 110 - 8);

    // The building information window: labels at 110 before the figures at 230; "you get" at 85
    // before the brick at 230.
    for (const char* key : {"lab_cost", "lab_gold", "lab_food", "lab_supplies"})
        add(std::string("info window ") + key, text(key), "FONT_WINDOW_TEXT", 230 - 110 - 8);
    for (const char* key : {"lab_you_get", "lab_you_got"})
        add(key, text(key), "FONT_WINDOW_TEXT", 230 - 85 - 8);

    // The top panel: the level from 28 up to the gold icon at 125; the score from 435 to the edge.
    const int levels = std::max(data.IntSetting("set_total_levels", 0), 99);
    add("lab_top_level", text("lab_top_level") + " " + std::to_string(levels), "FONT_SCORE_PANEL", 125 - 28 - 4);
    add("lab_top_score", text("lab_top_score") + " 9999999", "FONT_SCORE_PANEL", 800 - 435 - 10);
    for (const char* figure : {"99999"})
        add("top panel figure", figure, "FONT_SCORE_PANEL", 225 - 166 - 4);

    // Texts across the screen: board texts with the figures the game puts after them.
    for (const char* key : {"level_completed", "stage_completed", "no_moves"})
        add(key, text(key), "FONT_BOARD_TEXT", 760);
    for (const char* key : {"combo", "combo4", "combo5", "combo6"})
        add(key, text(key) + " 12", "FONT_BOARD_TEXT", 760);
    for (const char* key : {"long_chain1", "long_chain2", "long_chain3"})
        add(key, text(key) + " x9.5", "FONT_BOARD_TEXT", 760);
    // The label is centred near the bottom of the screen.
    add("lab_click_to_continue", text("lab_click_to_continue"), "FONT_FADING_LABEL", 760);

    // The welcome line runs from 75 to the change-profile button at 259: the long form with a name of
    // 100 pixels (the longest that keeps it), the short form with the longest name there is.
    if (Vrim::Font* welcome = data.Font("FONT_MAINMENU_PROFILE")) {
        std::string hundred;
        while (welcome->GetStringWidth(hundred + "W") <= 100)
            hundred += "W";
        add("welcome_back", WithName(text("welcome_back"), hundred), "FONT_MAINMENU_PROFILE", 259 - 75 - 4);
    }
    Vrim::Font* edit = data.Font("FONT_PROFILE_EDIT");
    if (auto slot = size("UI_PROFILE_EDIT_SLOT"); slot && edit) {
        const std::vector<std::string> names = LongestNames(edit, slot->first - 45);
        if (Vrim::Font* welcome = data.Font("FONT_MAINMENU_PROFILE"))
            add("welcome_back_short",
                WithName(text("welcome_back_short"), WidestIn(welcome, names)), "FONT_MAINMENU_PROFILE",
                259 - 75 - 4);
        // A profile line's name is centred at half its width less the button's, plus 15, and must
        // stay clear of the button at 214.
        auto line = size("UI_PROFILE_SLOT");
        auto button = size("UI_PROFILE_BUTTON_ADD");
        if (Vrim::Font* slotFont = data.Font("FONT_PROFILE_SLOT"); line && button && slotFont) {
            const int centre = line->first / 2 - button->first + 15;
            add("profile line name", WidestIn(slotFont, names), "FONT_PROFILE_SLOT", 2 * std::min(centre, 214 - centre) - 8);
        }
    }

    // Sliders: the label is centred over the label plate.
    if (auto plate = size("UI_SLIDER_LABEL"))
        for (const char* key : {"music_volume", "sfx_volume", "mouse_sensitivity"})
            add(key, text(key), "FONT_WINDOW_TEXT", plate->first - 12);

    // Buttons: the label inside the face, clear of its rim.
    if (auto face = size("UI_WINDOW_BUTTON"))
        for (const char* key : {"but_ok", "but_yes", "but_no", "but_back", "but_close", "but_continue", "but_new_game",
                                "but_main_menu", "but_help"})
            add(key, text(key), "FONT_BUTTON", face->first - 16);
    if (auto face = size("UI_WINDOW_SMALL_BUTTON"))
        for (const std::string& label : {text("but_close"), std::string("<<"), std::string(">>")})
            add("help window button", label, "FONT_BUTTON", face->first - 12);
    if (auto face = size("UI_MENU_BUTTON_RED"))
        add("but_start", text("but_start"), "FONT_MAINMENU_START", face->first - 24);
    if (auto face = size("UI_MENU_BUTTON_GREEN"))
        add("but_options", text("but_options"), "FONT_MAINMENU_BUTTON", face->first - 16);
    if (auto face = size("UI_MENU_BUTTON_BLUE"))
        add("but_exit", text("but_exit"), "FONT_MAINMENU_BUTTON", face->first - 16);
    if (auto face = size("UPGRADE_BUTTON_CONTINUE"))
        add("but_upgrade_continue", text("but_upgrade_continue"), "FONT_UPGRADE_PANEL", face->first - 16);
    if (auto face = size("UPGRADE_BUTTON_BUY"))
        for (const char* key : {"but_buy_building", "but_bought", "but_funds_not_enough"})
            add(key, text(key), "FONT_UPGRADE_PANEL", face->first - 12);

    // Window captions, centred between the insets of 50.
    const struct {
        const char* image;
        const char* caption;
    } windows[] = {{"UI_WINDOW_CONFIRM", "cap_confirmation"}, {"UI_WINDOW_CONFIRM", "cap_information"},
                   {"UI_WINDOW_CONTINUE", "cap_continue"},    {"UI_WINDOW_NEW_PROFILE", "cap_new_profile"},
                   {"UI_WINDOW_PROFILE", "cap_select_profile"}, {"UI_WINDOW_OPTIONS", "cap_options"},
                   {"UI_WINDOW_PAUSE", "cap_pause"},          {"UI_WINDOW_HELP", "cap_help"},
                   {"UI_WINDOW_COMPLETE", "cap_level_complete"}};
    for (const auto& w : windows)
        if (auto frame = size(w.image))
            add(w.caption, text(w.caption), "FONT_WINDOW_TITLE", frame->first - 100);

    // Window texts.
    if (auto frame = size("UI_WINDOW_CONFIRM")) {
        const auto [w, h] = *frame;
        // The question above the yes button at 204.
        for (const char* key : {"delete_city_question", "delete_profile_question"})
            add(key, text(key), "FONT_WINDOW_TEXT", w - 110, std::min(h - 297, 204 - 102 - 4), 23);
        // The message above the OK button at 250.
        for (const char* key : {"create_profile", "cant_delete_profile"})
            add(key, text(key), "FONT_WINDOW_TEXT", w - 100, std::min(h - 84, 250 - 114 - 4), 30);
    }
    if (auto frame = size("UI_WINDOW_CONTINUE"))
        add("saved_game_question", text("saved_game_question"), "FONT_WINDOW_TEXT_DARK", frame->first - 110,
            std::min(frame->second - 372, 249 - 104 - 4), 24);
    if (auto frame = size("UI_WINDOW_NEW_PROFILE"))
        add("lab_enter_name", text("lab_enter_name"), "FONT_WINDOW_TEXT", frame->first - 100);
    if (auto frame = size("UI_WINDOW_COMPLETE"))
        add("lab_level_resources", text("lab_level_resources"), "FONT_WINDOW_TEXT", frame->first - 100);

    // Hints: inside the insets, above the continue button at the bottom.
    auto hint = size("HINT_WINDOW_FIELD");
    auto button = size("UI_WINDOW_BUTTON");
    if (hint && button)
        for (const std::string& key : ScanCode().keys)
            if (key.rfind("hint_", 0) == 0)
                add(key, text(key), "FONT_HINT_WINDOW_TEXT", hint->first - 30,
                    hint->second - button->second - 8 - 20 - 4, 20);

    // The building information window: the building's name, the brick it brings, the warning above.
    if (auto info = size("HINT_WINDOW_BUILDING")) {
        for (const char* key : {"lab_gold_name", "lab_food_name", "lab_supplies_name", "lab_bonus_name"})
            add(key, text(key), "FONT_WINDOW_TEXT", info->first - 85 - 10);
        add("lab_funds_not_enough", text("lab_funds_not_enough"), "FONT_BOARD_TEXT", info->first);
        if (const TiXmlElement* town = data.mTown.FirstChildElement("Town"))
            for (const TiXmlElement* b = town->FirstChildElement("Building"); b; b = b->NextSiblingElement("Building"))
                if (const TiXmlElement* d = b->FirstChildElement("Description"); d && d->GetText())
                    add(std::string("building ") + d->GetText(), d->GetText(), "FONT_WINDOW_TITLE", info->first - 20);
    }

    // The new-person window: the title centred, "say hi to" and the name on one line, the comments
    // in (200, 130, 250, 125).
    if (auto people = size("HINT_WINDOW_PEOPLE")) {
        add("lab_people_congratulation", text("lab_people_congratulation"), "FONT_WINDOW_TITLE", people->first - 30);
        if (const TiXmlElement* town = data.mTown.FirstChildElement("Town"))
            for (const TiXmlElement* p = town->FirstChildElement("People"); p; p = p->NextSiblingElement("People")) {
                const TiXmlElement* name = p->FirstChildElement("Name");
                const TiXmlElement* comments = p->FirstChildElement("Comments");
                Vrim::Font* title = data.Font("FONT_WINDOW_TITLE");
                if (name && name->GetText() && title)
                    add(std::string("person ") + name->GetText(), name->GetText(), "FONT_WINDOW_TITLE",
                        people->first - 15 - 225 - title->GetStringWidth(text("lab_people_bonus")));
                if (comments && comments->GetText())
                    add(std::string("comments of ") + (name && name->GetText() ? name->GetText() : "?"),
                        comments->GetText(), "FONT_HINT_WINDOW_TEXT", 250, 125, 20);
            }
    }
    return boxes;
}

TEST_F(ShippedTexts, EveryTextFitsTheBoxItIsDrawnIn)
{
    ASSERT_TRUE(Data().mFontFailure.empty()) << Data().mFontFailure;
    std::vector<std::string> unmeasured;
    const std::vector<Box> boxes = Boxes(Data(), unmeasured);
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.what + ": \"" + box.text + "\" in " + box.font);
        Vrim::Font* font = Data().Font(box.font);
        ASSERT_NE(font, nullptr);
        std::string missing;
        for (char c : box.text)
            if (c != ' ' && font->GetCharWidth(c) <= 0)
                missing += c;
        EXPECT_TRUE(missing.empty()) << "no glyph for: " << missing;
        if (box.lineSpacing == 0) {
            EXPECT_LE(font->GetStringWidth(box.text), box.width) << "wider than its box";
            continue;
        }
        // A word wider than the box would be cut in the middle.
        std::istringstream words(box.text);
        for (std::string word; words >> word;)
            EXPECT_LE(font->GetStringWidth(word), box.width) << "\"" << word << "\" is wider than the box";
        Vrim::Graphics g(nullptr);
        g.SetFont(font);
        const int measured = g.MeasureWrappedTextHeight(box.width, box.text, box.lineSpacing);
        // The measure counts from the top of the first line to the last line's descent.
        const int firstLine = font->GetHeight() - font->GetAscentPadding();
        const int lines = (measured - firstLine) / box.lineSpacing + 1;
        EXPECT_LE(font->GetHeight() + (lines - 1) * box.lineSpacing, box.height)
            << lines << " lines of " << box.lineSpacing << " overflow a box " << box.height << " high";
    }
    std::sort(unmeasured.begin(), unmeasured.end());
    unmeasured.erase(std::unique(unmeasured.begin(), unmeasured.end()), unmeasured.end());
    for (const std::string& id : unmeasured)
        ADD_FAILURE() << "main.pak has no image " << id << ": the texts drawn on it cannot be measured";
}

} // namespace
