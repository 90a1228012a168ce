/*
 * Parses small property documents held in memory and checks the typed tables they fill, the values
 * that survive a failure and the exact error texts. Parse puts the text into a Buffer and runs a
 * PropertiesParser over it, which writes straight into the caller's PropertyTables. Because the
 * tables outlive the parser, several documents can be parsed into the same ones to see which value
 * wins.
 */
#include <gtest/gtest.h>

#include "files/PropertiesParser.h"

using Vrim::Buffer;
using Vrim::PropertiesParser;
using Vrim::PropertyTables;

namespace {
// The error text is copied out before the parser goes out of scope, and on success too, so a
// passed string is overwritten either way.
bool Parse(PropertyTables& tables, const std::string& text, std::string* error = nullptr) {
    Buffer buffer;
    buffer.SetData(text.data(), text.size());
    PropertiesParser parser(tables);
    bool ok = parser.ParseBuffer(buffer);
    if (error)
        *error = parser.GetErrorText();
    return ok;
}
}  // namespace

TEST(Properties, FilesFillTheTypedTables) {
    PropertyTables tables;
    const std::string file =
        "<?xml version=\"1.0\"?>\n"
        "<Properties>\n"
        "  <!-- texts -->\n"
        "  <String id=\"lab_title\">  Caf\xE9\n     au   lait </String>\n"
        "  <String>no id</String>\n"
        "  <String id=\"empty\"></String>\n"
        "  <Boolean id=\"b1\">yes</Boolean><Boolean id=\"b2\">Off</Boolean><Boolean id=\"b3\">1</Boolean>\n"
        "  <Integer id=\"hex\">0x1F</Integer><Integer id=\"neg\">-12</Integer>\n"
        "  <Double id=\"d1\">2.5</Double><Double id=\"d2\">.5</Double>\n"
        "  <StringArray id=\"list\"><String>one</String><String>two words</String></StringArray>\n"
        "</Properties>\n"
        "<Properties><Integer id=\"second\">7</Integer></Properties>\n";
    std::string error;
    ASSERT_TRUE(Parse(tables, file, &error)) << error;
    // The single byte E9 is widened to U+00E9, and the getter below narrows it back. Space at both
    // ends is dropped, and each run inside, line breaks included, becomes one space.
    EXPECT_EQ(tables.mStringProperties.at("lab_title"), L"Caf\u00e9 au lait");
    EXPECT_EQ(tables.GetStringProperty("lab_title"), "Caf\xE9 au lait");
    // An element without an id is stored under the empty key instead of being refused.
    EXPECT_EQ(tables.GetStringProperty(""), "no id");
    EXPECT_EQ(tables.mStringProperties.count("empty"), 1u);
    // An empty element still counts as set, so the default is not used.
    EXPECT_EQ(tables.GetStringPropertyOr("empty", "default"), "");
    EXPECT_TRUE(tables.GetBoolProperty("b1", false));
    EXPECT_FALSE(tables.GetBoolProperty("b2", true));
    EXPECT_TRUE(tables.GetBoolProperty("b3", false));
    EXPECT_EQ(tables.GetIntProperty("hex"), 31);
    EXPECT_EQ(tables.GetIntProperty("neg"), -12);
    // This value comes from a second root element in the same text; parsing does not stop after
    // the first.
    EXPECT_EQ(tables.GetIntProperty("second"), 7);
    EXPECT_DOUBLE_EQ(tables.GetDoubleProperty("d1"), 2.5);
    EXPECT_DOUBLE_EQ(tables.GetDoubleProperty("d2"), 0.5);
    EXPECT_EQ(tables.mStringListProperties.at("list"), (std::vector<std::string>{"one", "two words"}));
}

TEST(Properties, LaterFilesWinExceptForStringLists) {
    PropertyTables tables;
    ASSERT_TRUE(Parse(tables,
                      "<Properties><Integer id=\"x\">1</Integer>"
                      "<StringArray id=\"l\"><String>first</String></StringArray></Properties>"));
    ASSERT_TRUE(Parse(tables,
                      "<Properties><Integer id=\"x\">2</Integer>"
                      "<StringArray id=\"l\"><String>second</String></StringArray></Properties>"));
    EXPECT_EQ(tables.GetIntProperty("x"), 2);
    // A list whose id is already present keeps its first contents; the later one neither replaces
    // nor extends it, unlike the integer above.
    EXPECT_EQ(tables.mStringListProperties.at("l"), std::vector<std::string>{"first"});
}

TEST(Properties, ErrorTextsTable) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"<Properties>\n<Boolean id=\"b\">y</Boolean>\n</Properties>", "Invalid Boolean Value: 'Y' on Line 2"},
        {"<Properties><Integer id=\"i\">1e3</Integer></Properties>", "Invalid Integer Value: '1e3' on Line 1"},
        {"<Properties><Double id=\"d\">2,5</Double></Properties>", "Invalid Double Value: '2,5' on Line 1"},
        {"<Properties>\n\n<Colour id=\"c\">red</Colour></Properties>", "Invalid Section 'Colour' on Line 3"},
        {"<Properties> loose text <String/></Properties>", "Element Not Expected 'loose text' on Line 1"},
        {"<Settings/>", "Invalid Section 'Settings' on Line 1"},
        {"stray", "Unexpected End of File on Line 1"},
        {"<Properties><String id=\"s\">a<b/></String></Properties>", "Unexpected Section: 'b' on Line 1"},
        {"<Properties><StringArray id=\"l\"><Item/></StringArray></Properties>", "Invalid Section 'Item' on Line 1"},
        {"<Properties><StringArray id=\"l\">x<String/></StringArray></Properties>",
         "Element Not Expected 'x' on Line 1"},
        {"<Properties>\n</Other>", "End 'Other' Doesn't Match Start 'Properties' on Line 2"},
    };
    for (const Case& c : cases) {
        PropertyTables tables;
        std::string error;
        EXPECT_FALSE(Parse(tables, c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Properties, ValuesBeforeAFailureStay) {
    PropertyTables tables;
    std::string error;
    EXPECT_FALSE(Parse(tables,
                       "<Properties><Integer id=\"a\">5</Integer><Integer id=\"b\">x</Integer>"
                       "<Integer id=\"c\">6</Integer></Properties>",
                       &error));
    EXPECT_EQ(tables.GetIntProperty("a"), 5);
    // The bad value stops the parse: a was stored before it, b gets no entry at all, and c is not
    // reached although it is valid.
    EXPECT_EQ(tables.mIntProperties.count("b"), 0u);
    EXPECT_EQ(tables.mIntProperties.count("c"), 0u);
}

TEST(Properties, GettersInsertNothing) {
    PropertyTables tables;
    EXPECT_TRUE(tables.GetBoolProperty("unknown", true));
    EXPECT_EQ(tables.GetIntPropertyOr("unknown", 9), 9);
    EXPECT_DOUBLE_EQ(tables.GetDoublePropertyOr("unknown", 1.5), 1.5);
    EXPECT_EQ(tables.GetStringPropertyOr("unknown", "dflt"), "dflt");
    EXPECT_EQ(tables.GetStringProperty("unknown"), "");
    // A lookup with the map's index operator would have added an entry for the unknown name, and
    // the name would then count as set.
    EXPECT_TRUE(tables.mBoolProperties.empty());
    EXPECT_TRUE(tables.mIntProperties.empty());
    EXPECT_TRUE(tables.mDoubleProperties.empty());
    EXPECT_TRUE(tables.mStringProperties.empty());
    tables.SetIntProperty("n", 1);
    // Setting a name that already exists replaces its value.
    tables.SetIntProperty("n", 2);
    EXPECT_EQ(tables.GetIntProperty("n"), 2);
}
