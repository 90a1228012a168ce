/*
 * Checks how FontData builds layers, character maps and glyph rectangles from descriptor commands
 * and from plain widths files. The command tests start with a layer on a tiny image, run one
 * command at a time and look at both the reported texts and the fields it changed. The file tests
 * write temporary files or use the fixture font, with or without an application to receive error
 * popups. A layer is found under its upper-case name, and under the empty name when it came from a
 * widths file.
 */
#include "app/VrimAppBase.h"
#include "files/PakInterface.h"
#include "files/PakWriter.h"
#include "graphics/FontData.h"
#include "graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace Vrim;

namespace {

// Keeps every reported text, so that double reports show.
class RecordingFontData : public FontData {
public:
    // The base class still gets the text, so mErrorText and the false result stay as in a plain
    // FontData.
    bool ReportError(const std::string& text) override
    {
        errors.push_back(text);
        return FontData::ReportError(text);
    }
    // Takes the upper-case name, whatever case the command used; at throws if no such layer
    // exists.
    FontLayer& Layer(const std::string& name) { return *mLayerMap.at(name); }
    std::vector<std::string> errors;
};

// A font data with a layer MAIN on a 10 x 5 image.
class FontCommands : public ::testing::Test {
protected:
    // The image is assigned directly, so no command has to load a file, and its 10 x 5 size sets
    // the bounds for the rectangle cases.
    void SetUp() override
    {
        ASSERT_TRUE(data.ParseCommandText("CreateLayer Main"));
        image.Create(10, 5);
        data.Layer("MAIN").mImage.AssignImage(&image);
    }
    // Clears the list first, so errors holds just what this one command reported.
    bool Run(const std::string& command)
    {
        data.errors.clear();
        return data.ParseCommandText(command);
    }
    // Declared before data so that it is destroyed after it: the layer points at this image
    // without owning it.
    MemoryImage image;
    RecordingFontData data;
};

} // namespace

TEST_F(FontCommands, FailuresReportTheirExactTexts)
{
    struct Case {
        const char* command;
        std::vector<std::string> errors;
    };
    const std::string type = "Invalid Paramater Type";
    // Two texts in a row mean that the lookup of a layer or name reported first and the command
    // then reported a wrong type. A list parameter given as a single token is looked up as a
    // define, hence the dereference error for the offset 1. Rectangles must fit the 10 x 5 image:
    // 0 + 11 exceeds 10, and 1 + 5 exceeds 5. Draw modes 2 and -1 are both refused.
    const Case cases[] = {
        {"Frobnicate 1", {"Unknown Command"}},
        {"Define", {"Invalid Number of Parameters"}},
        {"CreateLayer", {"Invalid Number of Parameters"}},
        {"CreateLayer a b", {"Invalid Number of Parameters"}},
        {"CreateLayer main", {"Layer Already Exists"}},
        {"CreateLayer (x)", {type}},
        {"CreateLayerFrom MAIN Main", {"Layer Already Exists"}},
        {"CreateLayerFrom Copy Nope", {"Undefined Layer", type}},
        {"LayerSetAscent Nope 1", {"Undefined Layer", type}},
        {"LayerSetAscent (Main) 1", {type}},
        {"LayerSetAscent Main x", {type}},
        {"LayerSetAscent Main 1.5", {type}},
        {"LayerSetAscent Main (1)", {type}},
        {"LayerSetAscent Main", {"Invalid Number of Parameters"}},
        {"LayerPointRange Main Small 3", {type}},
        {"LayerSetDrawMode Main 2", {type}},
        {"LayerSetDrawMode Main -1", {type}},
        {"LayerSetColorMult Main (1 1 1)", {type}},
        {"LayerSetColorAdd Main (1 x 1 1)", {"Unable to Dereference \"x\"", type}},
        {"LayerSetOffset Main (1 2 3)", {type}},
        {"LayerSetOffset Main 1", {"Unable to Dereference \"1\"", type}},
        {"SetDefaultPointSize", {"Invalid Number of Parameters"}},
        {"SetCharMap ('a' 'b') ('c')", {"List Size Mismatch"}},
        {"SetCharMap ('a' 'b') nope", {"Unable to Dereference \"nope\"", type}},
        {"LayerSetCharWidths Main ('a' 'b') (1)", {"List Size Mismatch"}},
        {"LayerSetCharWidths Main ('a' 'b') (1 x)", {"Unable to Dereference \"x\"", type}},
        {"LayerSetKerningPairs Main ('ab') (1 2)", {"List Size Mismatch"}},
        {"LayerSetImageMap Main ('a' 'b') ((0 0 1 1))", {"List Size Mismatch"}},
        {"LayerSetImageMap Main ('a') ((0 0 11 1))", {"Image rectangle out of bounds"}},
        {"LayerSetImageMap Main ('a') ((-1 0 1 1))", {"Image rectangle out of bounds"}},
        {"LayerSetImageMap Main ('a') ((0 1 1 5))", {"Image rectangle out of bounds"}},
        {"LayerSetImageMap Main ('a') ((0 0 2147483647 1))", {"Image rectangle out of bounds"}},
        {"LayerSetImageMap Main ('a') ((0 0 1))", {type}},
        {"LayerSetImage Main 'missing.png'", {"Failed to Load Image"}},
        {"CreateHorzSpanRectList R (0 0 10) (1 2)", {type}},
        {"CreateHorzSpanRectList R (0 0 0 10)", {"Invalid Number of Parameters"}},
    };
    // Small exists, so its use as a point size fails because numbers are not looked up among the
    // defines, not because the name is unknown.
    ASSERT_TRUE(Run("Define Small 2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_FALSE(Run(c.command));
        EXPECT_EQ(data.errors, c.errors);
    }
    // Main from SetUp is still the one layer.
    EXPECT_EQ(data.mLayers.size(), 1u) << "no failed command creates a layer";
}

TEST_F(FontCommands, ImageMapNeedsAnImageAndAcceptsTheRightEdge)
{
    ASSERT_TRUE(Run("CreateLayer Bare"));
    EXPECT_FALSE(Run("LayerSetImageMap Bare ('a') ((0 0 1 1))"));
    EXPECT_EQ(data.errors, std::vector<std::string>{"Layer image not set"});

    ASSERT_TRUE(Run("LayerSetCharOffsets Main ('b') ((0 2))"));
    // 9 + 1 = 10 ends exactly at the image's right edge and is allowed; the width of 2 tried below
    // would end at 11.
    EXPECT_TRUE(Run("layersetimagemap Main ('a' 'b') ((9 0 1 5) (0 0 4 2))"));
    EXPECT_EQ(data.Layer("MAIN").mChars[uint8_t('a')].mImageRect, Rect(9, 0, 1, 5));
    // The 5 rows of a win over b, which reaches 2 + 2 = 4 with its offset.
    EXPECT_EQ(data.Layer("MAIN").mDefaultHeight, 5);
    EXPECT_FALSE(Run("LAYERSETIMAGEMAP Main ('a') ((9 0 2 5))"));
    EXPECT_EQ(data.errors, std::vector<std::string>{"Image rectangle out of bounds"});

    // Offsets set before the map count toward the default height.
    ASSERT_TRUE(Run("LayerSetCharOffsets Main ('b') ((0 4))"));
    EXPECT_TRUE(Run("LayerSetImageMap Main ('b') ((0 0 4 2))"));
    // Two rows moved down by 4 reach 6, more than the image's own height.
    EXPECT_EQ(data.Layer("MAIN").mDefaultHeight, 6);
}

TEST_F(FontCommands, ValidEntriesApplyBeforeAnInvalidOneIsReported)
{
    // The bad entry in the middle is skipped and the ones after it still apply, with one report
    // for the whole command. A command that fails may therefore have changed the font. Characters
    // map to themselves until told otherwise, as b does here.
    EXPECT_FALSE(Run("SetCharMap ('a' 'bb' 'c') ('x' 'y' 'z')"));
    EXPECT_EQ(data.errors, std::vector<std::string>{"Invalid Paramater Type"});
    EXPECT_EQ(data.mCharMap[uint8_t('a')], 'x');
    EXPECT_EQ(data.mCharMap[uint8_t('c')], 'z');
    EXPECT_EQ(data.mCharMap[uint8_t('b')], 'b');

    EXPECT_FALSE(Run("LayerSetKerningPairs Main ('AV' 'abc' 'To') (200 1 -3)"));
    EXPECT_EQ(data.errors, std::vector<std::string>{"Invalid Paramater Type"});
    // 200 does not fit a signed byte and wraps to 200 - 256 = -56, without an error.
    EXPECT_EQ(data.Layer("MAIN").mChars[uint8_t('A')].mKerning[uint8_t('V')], -56) << "kerning is a signed byte";
    EXPECT_EQ(data.Layer("MAIN").mChars[uint8_t('T')].mKerning[uint8_t('o')], -3);

    EXPECT_FALSE(Run("LayerSetCharOffsets Main ('a' 'b' 'c') ((1 2) (3) (5 6))"));
    EXPECT_EQ(data.Layer("MAIN").mChars[uint8_t('a')].mOffsetX, 1);
    EXPECT_EQ(data.Layer("MAIN").mChars[uint8_t('c')].mOffsetY, 6);
    EXPECT_EQ(data.Layer("MAIN").mChars[uint8_t('b')].mOffsetX, 0);
}

TEST_F(FontCommands, ColoursReadAsFractionsOrHexWithAlphaZeroOpaque)
{
    ASSERT_TRUE(Run("LayerSetColorMult Main (1.0 0.5 0.0 1.0)"));
    // Fractions are multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 127.
    EXPECT_EQ(data.Layer("MAIN").mColorMult, Color(255, 127, 0, 255));
    ASSERT_TRUE(Run("LayerSetColorMult Main 0x00FF8000"));
    // The hex form is read as alpha, red, green, blue; its alpha of 00 becomes 255.
    EXPECT_EQ(data.Layer("MAIN").mColorMult, Color(255, 128, 0, 255));
    ASSERT_TRUE(Run("LayerSetColorAdd Main (0.1 0.2 0.3 0.4 0.9)"));
    // 0.1 gives 25.5 and so 25, 0.3 gives 76.5 and so 76. The fifth value is ignored, though fewer
    // than four are an error.
    EXPECT_EQ(data.Layer("MAIN").mColorAdd, Color(25, 51, 76, 102));
    // A single token is a number, never a define.
    ASSERT_TRUE(Run("Define Half (0.5 0.5 0.5 0.5)"));
    EXPECT_FALSE(Run("LayerSetColorAdd Main Half"));
}

TEST_F(FontCommands, LayerSettingsAndCopies)
{
    // The copy is made last, so that it has to pick up all the settings before it. Chars must be
    // defined before the two commands that use it as their character list.
    const char* commands[] = {
        "SetDefaultPointSize 0x10",
        "LayerSetPointSize Main 12",
        "LayerPointRange Main 8 -1",
        "LayerSetHeight Main 14",
        "LayerSetAscent Main 11",
        "LayerSetAscentPadding Main 2",
        "LayerSetLineSpacingOffset Main -1",
        "LayerSetOffset Main (3 -4)",
        "LayerSetSpacing Main 1",
        "LayerSetBaseOrder Main 5",
        "LayerSetDrawMode Main 1",
        "LayerRequireTags Main ('shadow' 'Big')",
        "LayerExcludeTags Main ('small')",
        "Define Chars ('a' 'b')",
        "LayerSetCharWidths Main Chars (6 7)",
        "LayerSetCharOrders Main Chars (-1 2)",
        "CreateLayerFrom Copy main",
    };
    for (const char* c : commands)
        ASSERT_TRUE(Run(c)) << c << ": " << data.mErrorText;

    // Numbers may be hexadecimal: 0x10 is 16.
    EXPECT_EQ(data.mDefaultPointSize, 16);
    EXPECT_EQ(data.mLayers.size(), 2u);
    for (const char* name : {"MAIN", "COPY"}) {
        SCOPED_TRACE(name);
        const FontLayer& l = data.Layer(name);
        EXPECT_EQ(l.mPointSize, 12);
        EXPECT_EQ(l.mMinPointSize, 8);
        EXPECT_EQ(l.mMaxPointSize, -1);
        EXPECT_EQ(l.mHeight, 14);
        EXPECT_EQ(l.mAscent, 11);
        EXPECT_EQ(l.mAscentPadding, 2);
        EXPECT_EQ(l.mLineSpacingOffset, -1);
        EXPECT_EQ(l.mOffsetX, 3);
        EXPECT_EQ(l.mOffsetY, -4);
        EXPECT_EQ(l.mSpacing, 1);
        EXPECT_EQ(l.mBaseOrder, 5);
        EXPECT_EQ(l.mDrawMode, 1);
        // Tags are turned to upper case when stored.
        EXPECT_EQ(l.mRequiredTags, (std::vector<std::string>{"SHADOW", "BIG"}));
        EXPECT_EQ(l.mExcludedTags, std::vector<std::string>{"SMALL"});
        EXPECT_EQ(l.mChars[uint8_t('b')].mWidth, 7);
        EXPECT_EQ(l.mChars[uint8_t('a')].mOrder, -1);
        EXPECT_EQ(l.mImage.GetImage(), &image);
        EXPECT_EQ(l.mOwner, &data);
    }
    // Both layers point at the fixture's image, which is a member and must not be deleted by
    // either.
    EXPECT_FALSE(data.Layer("COPY").mImage.OwnsUnshared());
}

TEST_F(FontCommands, HorizontalSpansBecomeARectangleDefine)
{
    ASSERT_TRUE(Run("Define R 1"));
    // The spans start at the rectangle's x and follow one another: 0, then 0 + 5 = 5, then 5 + 7 =
    // 12. They share its y and height, while its width of 999 is not used. The name is case-blind,
    // so r replaces the define R made above.
    ASSERT_TRUE(Run("CreateHorzSpanRectList r (0 10 999 20) (5 7 3)"));
    EXPECT_EQ(DescParser::ElementToText(*data.LookUpDefine("R")),
              "((0, 10, 5, 20), (5, 10, 7, 20), (12, 10, 3, 20))");
    ASSERT_TRUE(Run("LayerSetImageMap Main ('x' \"y\") ((0 0 1 1) (1 0 2 3))"));
    EXPECT_EQ(data.Layer("MAIN").mChars[uint8_t('y')].mImageRect, Rect(1, 0, 2, 3));
}

namespace {

// Writes one temporary file, named by the process id alone, so a later Write replaces the earlier
// text and the file has to be loaded before that.
class WidthsFile : public ::testing::Test {
protected:
    std::string Write(const std::string& text)
    {
        path_ = std::filesystem::temp_directory_path() / ("widths_" + std::to_string(::getpid()) + ".txt");
        // The unnamed stream closes at the end of the statement, so the loader finds the whole
        // text.
        std::ofstream(path_) << text;
        return path_.string();
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::filesystem::path path_;
};

} // namespace

TEST_F(WidthsFile, GlyphsLieSideBySideAndMissingCapitalsUseLowerCase)
{
    MemoryImage strip;
    strip.Create(40, 9);
    FontData data;
    // The text starts with the width of the space and the ascent, followed by pairs of a character
    // and its width. Cells are cut from the strip in the order of the pairs, each as high as the
    // strip: a at 0, B at 5, the full stop at 5 + 6 = 11 and b at 11 + 2 = 13.
    ASSERT_TRUE(data.LoadFromImageAndWidths(&strip, Write("4 7\na 5 B 6\n. 2 b 3")));
    EXPECT_TRUE(data.mLoaded);
    const FontLayer& layer = *data.mLayerMap.at("");
    EXPECT_EQ(layer.mAscent, 7);
    EXPECT_EQ(layer.mDefaultHeight, 9);
    EXPECT_EQ(layer.mChars[uint8_t(' ')].mWidth, 4);
    EXPECT_EQ(layer.mChars[uint8_t('a')].mImageRect, Rect(0, 0, 5, 9));
    EXPECT_EQ(layer.mChars[uint8_t('B')].mImageRect, Rect(5, 0, 6, 9));
    EXPECT_EQ(layer.mChars[uint8_t('.')].mImageRect, Rect(11, 0, 2, 9));
    EXPECT_EQ(layer.mChars[uint8_t('b')].mImageRect, Rect(13, 0, 3, 9));
    // A has no width of its own and borrows a. C stays itself, because there is no c to borrow.
    EXPECT_EQ(data.mCharMap[uint8_t('A')], 'a');
    EXPECT_EQ(data.mCharMap[uint8_t('B')], 'B');
    EXPECT_EQ(data.mCharMap[uint8_t('b')], 'b') << "lower case with its own width keeps it";
    EXPECT_EQ(data.mCharMap[uint8_t('C')], 'C');
    // The strip is a local variable here, so the layer must not own it.
    EXPECT_FALSE(data.mLayerMap.at("")->mImage.OwnsUnshared());

    EXPECT_FALSE(data.LoadFromImageAndWidths(&strip, path_.string())) << "already loaded";
    FontData missing;
    EXPECT_FALSE(missing.LoadFromImageAndWidths(&strip, "/nonexistent/widths.txt"));
    // A failed first load leaves the font marked as not loaded.
    EXPECT_FALSE(missing.mLoaded);
}

TEST_F(WidthsFile, ReadingStopsAtTheFirstItemThatIsNotThere)
{
    struct Case {
        const char* text;
        int space, ascent; // -1: the image height
        // The space width and the ascent count as a pair: with "3 x" the 3 is dropped too, and the
        // ascent falls back to the image height of 9. Later pairs keep what was read before the
        // stop, and signs are accepted, so a width can be negative. Running out of items, even in
        // an empty file, is not a failure.
        int a, b;          // the widths of 'a' and 'b'
    } cases[] = {
        {"3 5 a 2 b", 3, 5, 2, 0},
        {"3 5 a -2 b +4 c x", 3, 5, -2, 4},
        {"3 x a 2", 0, -1, 0, 0},
        {"", 0, -1, 0, 0},
        {"\t3\r\n5\r\na\r\n2", 3, 5, 2, 0},
    };
    MemoryImage strip;
    strip.Create(40, 9);
    for (const Case& c : cases) {
        FontData data;
        ASSERT_TRUE(data.LoadFromImageAndWidths(&strip, Write(c.text))) << c.text;
        const FontLayer& layer = *data.mLayerMap.at("");
        EXPECT_EQ(layer.mChars[uint8_t(' ')].mWidth, c.space) << c.text;
        EXPECT_EQ(layer.mAscent, c.ascent < 0 ? 9 : c.ascent) << c.text;
        EXPECT_EQ(layer.mChars[uint8_t('a')].mWidth, c.a) << c.text;
        EXPECT_EQ(layer.mChars[uint8_t('b')].mWidth, c.b) << c.text;
    }
}

TEST_F(WidthsFile, ReadsFromAMountedArchive)
{
    // A widths file for the fixture font's strip, built from its descriptor: each glyph's cell in
    // strip order, the space's cell under a byte the font has no glyph for.
    FontData reference;
    ASSERT_TRUE(reference.LoadDescriptorFile(nullptr, KELVARRA_FIXTURES "/fonts/sans12.txt"));
    ASSERT_TRUE(reference.mLoaded) << reference.mErrorText;
    const FontLayer& main = *reference.mLayerMap.at("MAIN");
    std::vector<int> order;
    for (int c = 0; c < 256; ++c)
        if (main.mChars[c].mImageRect.mWidth > 0)
            order.push_back(c);
    // The loader adds up widths from the left edge, so the pairs have to be written in strip order
    // for the rectangles to match.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return main.mChars[a].mImageRect.mX < main.mChars[b].mImageRect.mX;
    });
    ASSERT_EQ(main.mChars[0x81].mImageRect.mWidth, 0);
    std::string widths = std::to_string(main.mChars[uint8_t(' ')].mWidth) + " 12\r\n";
    // A space would be taken for a separator, so its cell goes under 0x81. Leaving the cell out
    // would shift the glyphs after it to the left.
    for (int c : order)
        widths += std::string(1, char(c == ' ' ? 0x81 : c)) + " " +
                  std::to_string(main.mChars[c].mImageRect.mWidth) + "\r\n";

    // Write is called for its path, and TearDown removes just the file it wrote; the archive
    // beside it is removed further down.
    const std::string pakPath = Write("") + ".pak";
    std::string error;
    // The entry is stored with a backslash and in lower case, while the load below asks with a
    // slash and capitals, so the lookup has to ignore both differences.
    ASSERT_TRUE(WritePakFile(pakPath, {{"fonts\\sans12.widths", {widths.begin(), widths.end()}, 0}}, error))
        << error;
    PakInterface pak;
    ASSERT_TRUE(pak.MountPakFile(pakPath));
    // The shared pointer refers to a local object and must be put back before the test returns.
    // For that reason the result is kept in loaded and asserted after the restore, since a failing
    // ASSERT leaves the function at once.
    PakInterfaceBase* previous = SetSharedPakInterface(&pak);
    FontData data;
    const bool loaded = data.LoadFromImageAndWidths(main.mImage.GetImage(), "Fonts/Sans12.widths");
    SetSharedPakInterface(previous);
    std::filesystem::remove(pakPath);
    ASSERT_TRUE(loaded);

    const FontLayer& layer = *data.mLayerMap.at("");
    EXPECT_EQ(layer.mAscent, 12);
    EXPECT_EQ(layer.mChars[uint8_t(' ')].mWidth, main.mChars[uint8_t(' ')].mWidth);
    const int height = main.mImage.GetImage()->GetHeight();
    for (int c : order) {
        // The loader was given this cell under 0x81, so the space has a width but no rectangle to
        // compare.
        if (c == ' ')
            continue;
        const Rect& r = main.mChars[c].mImageRect;
        EXPECT_EQ(layer.mChars[c].mImageRect, Rect(r.mX, 0, r.mWidth, height)) << c;
    }
    // Without a lower limit, a reference font with hardly any glyphs would let the loop above pass
    // almost untested.
    EXPECT_GE(order.size(), 180u);
}

TEST(GeneratedFont, DescriptorLoadsWithItsImageBesideIt)
{
    FontData data;
    // The null application means that errors are kept in mErrorText without a popup.
    ASSERT_TRUE(data.LoadDescriptorFile(nullptr, KELVARRA_FIXTURES "/fonts/sans12.txt"));
    ASSERT_TRUE(data.mLoaded) << data.mErrorText;
    EXPECT_EQ(data.mDefaultPointSize, 12);
    ASSERT_EQ(data.mLayers.size(), 2u);
    const FontLayer& main = *data.mLayerMap.at("MAIN");
    const FontLayer& shadow = *data.mLayerMap.at("SHADOW");
    Image* image = main.mImage.GetImage();
    ASSERT_NE(image, nullptr);
    // Both layers use one Image object, not two loads of the same file.
    EXPECT_EQ(shadow.mImage.GetImage(), image);
    EXPECT_EQ(shadow.mBaseOrder, -1);
    EXPECT_EQ(shadow.mColorMult, Color(0, 0, 0, 127));
    EXPECT_EQ(shadow.mOffsetX, 1);
    EXPECT_EQ(main.mPointSize, 12);

    // Every glyph lies inside the strip; the quote, backslash and Latin-1 letters are there.
    int glyphs = 0;
    for (int c = 0; c < 256; ++c) {
        const Rect& r = main.mChars[c].mImageRect;
        if (r.mWidth == 0)
            continue;
        // Characters without a rectangle are skipped, so the count is needed to show that enough
        // glyphs were checked.
        ++glyphs;
        EXPECT_GE(r.mX, 0);
        EXPECT_LE(r.mX + r.mWidth, image->GetWidth());
        EXPECT_EQ(r.mHeight, image->GetHeight());
    }
    EXPECT_GE(glyphs, 180);
    // The quotes, backslash, parenthesis, semicolon and # also have a meaning in descriptor
    // syntax, so their widths show that they came through quoting and escaping as plain
    // characters.
    for (int c : {int('\''), int('"'), int('\\'), int('('), int(';'), int('#'), int('A'), int('g'), 0xE9, 0xFF})
        EXPECT_GT(main.mChars[c].mWidth, 0) << int(c);
    EXPECT_EQ(main.mChars[0x81].mWidth, 0) << "no glyph, no record";
}

namespace {

// Collects popup texts instead of showing them. It is declared before the fonts that use it, so it
// is destroyed after them.
class PopupApp : public VrimAppBase {
public:
    void ShowPopup(const std::string& text) override { popups.push_back(text); }
    std::vector<std::string> popups;
};

} // namespace

TEST_F(WidthsFile, ErrorsShowOnceEachWithFileLineAndCommand)
{
    PopupApp app;
    const std::string path = Write("CreateLayer A;\n\n# a comment\nLayerSetAscent A\n   x;\nLayerSetAscent B 1;\n");
    FontData data;
    // The call returns true even though a command fails; the outcome is in mLoaded.
    ASSERT_TRUE(data.LoadDescriptorFile(&app, path));
    EXPECT_FALSE(data.mLoaded);
    // Reading stops at the first failing command, so the unknown layer B on the last line adds no
    // second popup.
    ASSERT_EQ(app.popups.size(), 1u);
    EXPECT_EQ(app.popups[0], "Font Descriptor Error in " + path + "\r\nInvalid Paramater Type on Line 4:\r\n\r\n"
                             "LayerSetAscent A\nx");

    PopupApp second;
    FontData other;
    other.LoadDescriptorFile(&second, Write("LayerSetAscent B 1"));
    // One popup for the undefined layer, one for the parameter type, as in the table of failures
    // above.
    EXPECT_EQ(second.popups.size(), 2u) << "an unknown layer reports twice";
    FontData quiet;
    EXPECT_FALSE(quiet.ReportError("no application, no popup"));
    EXPECT_EQ(quiet.mErrorText, "no application, no popup");
}

TEST(GeneratedFont, FontsOfOneApplicationShareTheirImages)
{
    PopupApp app;
    FontData a, b;
    a.LoadDescriptorFile(&app, KELVARRA_FIXTURES "/fonts/sans12.txt");
    b.LoadDescriptorFile(&app, KELVARRA_FIXTURES "/fonts/sans12.txt");
    ASSERT_TRUE(a.mLoaded && b.mLoaded) << a.mErrorText << b.mErrorText;
    const SharedImageHandle& handle = a.mLayerMap.at("MAIN")->mImage;
    // Two null pointers would also compare equal below, and the count is read through this one.
    ASSERT_NE(handle.mShared, nullptr);
    EXPECT_EQ(handle.mShared, b.mLayerMap.at("MAIN")->mImage.mShared);
    EXPECT_EQ(handle.mShared->mRefCount, 4) << "two layers in each of two fonts";
    EXPECT_TRUE(app.popups.empty());
}
