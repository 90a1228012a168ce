// The settings file: every element type, the bool words, bad values, replacement and the file's
// own failures.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include "files/Utilities.h"
#include "game/CustomVrimAppBase.h"
#include "support/TempFolder.h"
#include "game/SettingsFile.h"

namespace {

// Holds the two outputs that ReadSettingsDocument fills. Each Read starts with an empty pair, so a
// key left by one case can't satisfy the next.
struct Settings {
    Vrim::PropertyTables tables;
    std::map<std::string, Vrim::Rect> rects;
};

// Wraps the entries in the root element the reader looks for, so a case spells out nothing but its
// own element. A parse error is recorded as a failure, yet reading goes on and the caller still
// gets its tables.
Settings Read(const std::string& entries)
{
    TiXmlDocument document;
    document.Parse(("<settings>" + entries + "</settings>").c_str());
    EXPECT_FALSE(document.Error()) << document.ErrorDesc();
    Settings settings;
    ReadSettingsDocument(document, settings.tables, settings.rects);
    return settings;
}

struct Case {
    const char* entry;
    // None stands for an entry that must reach no table at all.
    enum { Int, Double, Bool, String, None } table;
    // A double represents every 32-bit integer exactly, so one field can carry int, double and
    // bool expectations and be cast back without loss.
    double value;  // the int, double or bool expected; for String the entry is looked at by text
    const char* text = "";
};

TEST(SettingsFile, EachTypeAndValueLandsInItsTable)
{
    const Case cases[] = {
        {R"(<int name="k" val="42"/>)", Case::Int, 42},
        {R"(<int name="k" val="-7"/>)", Case::Int, -7},
        {R"(<int name="k" val="12abc"/>)", Case::Int, 12},  // leading digits
        {R"(<int name="k" val=" 5"/>)", Case::Int, 5},
        {R"(<int name="k" val="99999999999"/>)", Case::Int, 2147483647},
        {R"(<int name="k" val="-99999999999"/>)", Case::Int, -2147483648.0},
        {R"(<int name="k" val="abc"/>)", Case::None, 0},  // no number: the entry is skipped
        {R"(<int name="k" val=""/>)", Case::None, 0},
        {R"(<int name="k"/>)", Case::None, 0},
        {R"(<int val="3"/>)", Case::None, 0},
        {R"(<float name="k" val="0.75"/>)", Case::Double, 0.75},
        {R"(<float name="k" val="-2.5e1x"/>)", Case::Double, -25},
        {R"(<float name="k" val=".5"/>)", Case::Double, 0.5},
        {R"(<float name="k" val="3"/>)", Case::Double, 3},
        {R"(<float name="k" val="nan"/>)", Case::None, 0},
        {R"(<float name="k" val="1e999"/>)", Case::None, 0},
        {R"(<hex name="k" val="FF000000"/>)", Case::Int, double(int32_t(0xFF000000u))},
        {R"(<hex name="k" val="0x1f"/>)", Case::Int, 31},
        {R"(<hex name="k" val="0X1F"/>)", Case::Int, 31},
        {R"(<hex name="k" val="zz"/>)", Case::Int, 0},  // no digits: 0
        {R"(<hex name="k" val="123456789"/>)", Case::Int, -1},  // past 32 bits: all ones
        {R"(<bool name="k" val="true"/>)", Case::Bool, 1},
        {R"(<bool name="k" val="TRUE"/>)", Case::Bool, 1},
        {R"(<bool name="k" val="1"/>)", Case::Bool, 1},
        {R"(<bool name="k" val="no"/>)", Case::Bool, 1},  // any other word is true
        {R"(<bool name="k" val="True"/>)", Case::Bool, 1},
        {R"(<bool name="k" val="false"/>)", Case::Bool, 0},
        {R"(<bool name="k" val="FALSE"/>)", Case::Bool, 0},
        {R"(<bool name="k" val="0"/>)", Case::Bool, 0},
        {R"(<bool name="k" val=""/>)", Case::Bool, 0},
        {R"(<string name="k" val="properties\language.xml"/>)", Case::String, 0,
         "properties\\language.xml"},
        {"<string name=\"k\" val=\"caf\xC3\xA9\"/>", Case::String, 0, "caf\xC3\xA9"},  // bytes widened
        {R"(<other name="k" val="1"/>)", Case::None, 0},
        {R"(<!-- <int name="k" val="1"/> -->text)", Case::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const Settings s = Read(c.entry);
        const Vrim::PropertyTables& t = s.tables;
        // All four tables are counted for each case, so an entry that lands in the right table and
        // in a second one as well still fails.
        EXPECT_EQ(t.mIntProperties.count("k"), c.table == Case::Int ? 1u : 0u);
        EXPECT_EQ(t.mDoubleProperties.count("k"), c.table == Case::Double ? 1u : 0u);
        EXPECT_EQ(t.mBoolProperties.count("k"), c.table == Case::Bool ? 1u : 0u);
        EXPECT_EQ(t.mStringProperties.count("k"), c.table == Case::String ? 1u : 0u);
        switch (c.table) {
        // The cast restores the signed value: FF000000 is expected as -16777216, the same 32 bits
        // read as a negative int.
        case Case::Int: EXPECT_EQ(t.GetIntProperty("k"), int32_t(c.value)); break;
        case Case::Double: EXPECT_EQ(t.GetDoubleProperty("k"), c.value); break;
        // The default handed in is the opposite of the expected value. For "true" it is false, so
        // a lookup that found nothing and fell back to the default would fail here.
        case Case::Bool: EXPECT_EQ(t.GetBoolProperty("k", c.value == 0), c.value != 0); break;
        case Case::String: EXPECT_EQ(t.mStringProperties.at("k"), WidenText(c.text)); break;
        case Case::None: break;
        }
        EXPECT_TRUE(s.rects.empty());
    }
}

TEST(SettingsFile, LaterEntriesReplaceAndTablesStaySeparate)
{
    const Settings s = Read(R"(<int name="a" val="1"/><bool name="a" val="false"/>
        <int name="a" val="2"/><string name="A" val="x"/>
        <rect name="r" x="5"/><position name="p" x="1" y="2" width="3" height="4"/>
        <rect name="p" x="9" y="bad"/>)");
    // The second int entry replaces the first, while the bool of the same name that stands between
    // them keeps its own value in its own table.
    EXPECT_EQ(s.tables.GetIntProperty("a"), 2);
    EXPECT_FALSE(s.tables.GetBoolProperty("a", true));
    EXPECT_EQ(s.tables.GetStringProperty("A"), "x");  // keys are case-sensitive
    EXPECT_EQ(s.tables.mStringProperties.count("a"), 0u);
    ASSERT_EQ(s.rects.size(), 2u);
    // Only x is given; the absent y, width and height read as 0.
    EXPECT_EQ(s.rects.at("r"), Vrim::Rect(5, 0, 0, 0));
    // The later entry replaces the rectangle whole: the position's width 3 and height 4 don't
    // survive, and the unreadable y becomes 0.
    EXPECT_EQ(s.rects.at("p"), Vrim::Rect(9, 0, 0, 0));  // "rect" and "position" share the map
}

TEST(SettingsFile, TheApplicationLoadsTheFileIntoItsTables)
{
    TempFolder folder;
    const std::string good = folder.Write("config.xml", R"(<?xml version="1.0"?>
<settings>
  <bool name="sound" val="no"/>
  <float name="default_music_volume" val="0.5"/>
  <int name="set_start_level" val="3"/>
  <rect name="area" x="1" y="2" width="3" height="4"/>
</settings>)");
    const std::string wrongRoot = folder.Write("other.xml", R"(<config><int name="x" val="1"/></config>)");
    // The int element is never closed, so the document fails to parse although the entry itself
    // reads well. Its key shows below whether anything was stored before the error was noticed.
    const std::string broken = folder.Write("broken.xml", R"(<settings><int name="y" val="1"></settings>)");

    Vrim::CustomVrimAppBase app;
    EXPECT_FALSE(app.LoadSettingsFile(folder / "missing.xml"));
    EXPECT_FALSE(app.LoadSettingsFile(broken));
    EXPECT_EQ(app.mProperties.mIntProperties.count("y"), 0u);  // nothing stored from a broken file
    // A well-formed file with another root counts as loaded, but its entries are ignored; a
    // missing file or a parse error is what makes loading return false.
    EXPECT_TRUE(app.LoadSettingsFile(wrongRoot));
    EXPECT_EQ(app.mProperties.mIntProperties.count("x"), 0u);

    ASSERT_TRUE(app.LoadSettingsFile(good));
    // "no" is none of the false words, so it reads as true; the default of false shows that the
    // value came from the file.
    EXPECT_TRUE(app.GetBoolProperty("sound", false));
    // Here and on the next line the default differs from the stored value, so falling back to it
    // would be noticed.
    EXPECT_EQ(app.GetDoublePropertyOr("default_music_volume", 1.0), 0.5);
    EXPECT_EQ(app.GetIntPropertyOr("set_start_level", 1), 3);
    EXPECT_EQ(app.mRects.at("area"), Vrim::Rect(1, 2, 3, 4));
    // A rectangle set in code replaces the one loaded under the same name.
    app.SetRect("area", 0, 0, 8, 8);
    EXPECT_EQ(app.mRects.at("area"), Vrim::Rect(0, 0, 8, 8));
}

}  // namespace
