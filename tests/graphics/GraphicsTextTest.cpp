#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

using namespace gfxtest;

namespace {

struct TextScene {
    RecordingImage dest{100, 100};
    TestFont font;
    Graphics g{&dest};
    TextScene()
    {
        g.SetFont(&font);
        g.SetColor(Color(255, 255, 255, 255));
    }
};

const char* const kWhite = "[255,255,255,255]";

} // namespace

TEST(GraphicsText, ColourCodesSwitchAndRestore)
{
    TextScene s;
    int w = s.g.DrawColorCodedText("^FF0000^Red^oldclr^ text", 5, 9, 0);
    EXPECT_EQ(w, 18 + 30);
    EXPECT_EQ(s.font.Take(), "5,9:Red[255,0,0,255]\n23,9:" + std::string(" text") + kWhite + "\n");
    EXPECT_EQ(s.g.mColor, Color(255, 255, 255, 255));

    s.g.DrawColorCodedText("^FF0000^Red text", 0, 0, 0);
    s.font.Take();
    EXPECT_EQ(s.g.mColor, Color(255, 0, 0, 255)); // the last code's colour stays

    // Measuring draws nothing and leaves the colour.
    s.g.SetColor(Color(1, 2, 3, 255));
    EXPECT_EQ(s.g.DrawColorCodedText("^00FF00^ab^^c", 0, 0, 0, -1, false), 12 + 12);
    EXPECT_EQ(s.font.Take(), "");
    EXPECT_EQ(s.g.mColor, Color(1, 2, 3, 255));
}

TEST(GraphicsText, CodeForms)
{
    struct Case {
        const char* text;
        bool codesOn;
        const char* drawn;
        int width;
    };
    const Case cases[] = {
        {"a^^b", true, "0,0:a^b[10,20,30,255]\n", 18},
        {"^FF0000^x", false, "0,0:^FF0000^x[10,20,30,255]\n", 54},
        {"abc^FF00", true, "0,0:abc[10,20,30,255]\n", 18},
        {"^GG0000^x", true, "0,0:x[0,0,0,255]\n", 6},
        {"^ozzzzz^x", true, "0,0:x[0,0,0,255]\n", 6},
        {"^a0B1c2?x", true, "0,0:x[160,177,194,255]\n", 6}, // the eighth character is not looked at
        {"^", true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextScene s;
        s.g.SetColor(Color(10, 20, 30, 255));
        s.g.SetColorCodesEnabled(c.codesOn);
        EXPECT_EQ(s.g.DrawColorCodedText(c.text, 0, 0, 0), c.width);
        EXPECT_EQ(s.font.Take(), c.drawn);
    }
}

TEST(GraphicsText, CodesKeepTheScaledAlpha)
{
    TextScene s;
    s.g.SetAlphaScale(0.5f);
    s.g.SetColor(Color(255, 255, 255, 255));
    s.g.DrawColorCodedText("^102030^x", 0, 0, 0);
    EXPECT_EQ(s.g.mColor, Color(16, 32, 48, 127));
}

TEST(GraphicsText, RangesAndJustification)
{
    TextScene s;
    EXPECT_EQ(s.g.DrawColorCodedText("abcdef", 0, 0, 0, -1, true, 2, 3), 18);
    EXPECT_EQ(s.g.DrawColorCodedText("abcdef", 0, 0, 0, -1, true, 4, 100), 12); // cut at the end
    EXPECT_EQ(s.font.Take(), "0,0:cde" + std::string(kWhite) + "\n0,0:ef" + kWhite + "\n");

    s.g.DrawColorCodedText("WWWW.", 10, 0, 100, 0); // 41 wide, centred
    s.g.DrawColorCodedText("WWWWWWWWWWWW", 10, 0, 100, 0); // 120 wide
    s.g.DrawColorCodedText("WWWW.", 10, 0, 100, 1);
    EXPECT_EQ(s.font.Take(), "39,0:WWWW." + std::string(kWhite) + "\n0,0:WWWWWWWWWWWW" + kWhite +
                                 "\n69,0:WWWW." + kWhite + "\n");
}

TEST(GraphicsText, WrapsAtSpacesAndCountsTheBrokenCharacter)
{
    TextScene s;
    int maxWidth = -1;
    int height = s.g.DrawWrappedText(Rect(0, 0, 40, 0), "aaa bbb ccc", -1, -1, &maxWidth);
    EXPECT_EQ(s.font.Take(), "0,7:aaa" + std::string(kWhite) + "\n0,19:bbb" + kWhite + "\n0,31:ccc" + kWhite + "\n");
    EXPECT_EQ(height, 2 + 7 + 36 - 12);
    EXPECT_EQ(maxWidth, 42); // measured up to the character that did not fit

    // Runs of spaces at a break are skipped; the line spacing can be given.
    height = s.g.DrawWrappedText(Rect(3, 10, 40, 0), "aaaaaa   bbb", 20, -1, nullptr);
    EXPECT_EQ(s.font.Take(), "3,17:aaaaaa" + std::string(kWhite) + "\n3,37:bbb" + kWhite + "\n");
    // A break takes the last space that fitted; the spaces before it stay on the line.
    s.g.DrawWrappedText(Rect(0, 0, 40, 0), "aaa    bbb");
    EXPECT_EQ(s.font.Take(), "0,7:aaa   " + std::string(kWhite) + "\n0,19:bbb" + kWhite + "\n");
    EXPECT_EQ(height, 2 + 7 + 40 - 20);
}

TEST(GraphicsText, LongWordsBreakInsideAndDrawOutsideTheClip)
{
    TextScene s;
    int last = 0;
    int height = s.g.DrawWrappedText(Rect(0, 500, 20, 0), "abcdefgh", -1, -1, nullptr, -1, &last);
    EXPECT_EQ(s.font.Take(), "0,507:abc" + std::string(kWhite) + "\n0,519:def" + kWhite + "\n0,531:gh" + kWhite + "\n");
    EXPECT_EQ(height, 2 + 7 + 36 - 12);
    EXPECT_EQ(last, 12);

    // A character wider than the rectangle still makes a line of its own.
    height = s.g.DrawWrappedText(Rect(0, 0, 4, 0), "WW", -1, -1, nullptr);
    EXPECT_EQ(s.font.Take(), "0,7:W" + std::string(kWhite) + "\n0,19:W" + kWhite + "\n");
}

TEST(GraphicsText, LinesOutsideTheClipAreSkippedButCounted)
{
    RecordingImage dest(100, 20);
    TestFont font;
    Graphics g(&dest);
    g.SetFont(&font);
    int height = g.DrawWrappedText(Rect(0, -30, 40, 0), "aaa bbb ccc ddd eee fff ggg");
    // Baselines -23, -11, 1, 13, 25, 37, 49: drawn from 0 up to the clip's bottom plus one spacing (32);
    // the last line is always drawn.
    EXPECT_EQ(font.Take(), "0,1:ccc[0,0,0,255]\n0,13:ddd[0,0,0,255]\n0,25:eee[0,0,0,255]\n0,49:ggg[0,0,0,255]\n");
    EXPECT_EQ(height, 2 + 7 + 7 * 12 - 12);

    g.Translate(0, 40); // the translation moves the baselines tested against the clip
    g.DrawWrappedText(Rect(0, -30, 40, 0), "aaa bbb ccc ddd eee fff ggg");
    EXPECT_EQ(font.Take(), "0,-23:aaa[0,0,0,255]\n0,-11:bbb[0,0,0,255]\n0,49:ggg[0,0,0,255]\n");
}

TEST(GraphicsText, NewlinesEmptyTextAndLimits)
{
    TextScene s;
    int last = 7;
    EXPECT_EQ(s.g.DrawWrappedText(Rect(0, 0, 100, 0), "ab\ncd", -1, -1, nullptr, -1, &last), 21);
    EXPECT_EQ(last, 12);
    EXPECT_EQ(s.g.DrawWrappedText(Rect(0, 0, 100, 0), "ab\ncd\n", -1, -1, nullptr, -1, &last), 33);
    EXPECT_EQ(last, 0);
    s.font.Take();

    EXPECT_EQ(s.g.DrawWrappedText(Rect(0, 0, 100, 0), ""), 2 + 7 - 12);

    EXPECT_EQ(s.g.DrawWrappedText(Rect(0, 0, 40, 0), "hello world", -1, -1, nullptr, 5), 9);
    EXPECT_EQ(s.font.Take(), "0,7:hello" + std::string(kWhite) + "\n");
    s.g.DrawWrappedText(Rect(0, 0, 200, 0), "hello world", -1, -1, nullptr, 5);
    EXPECT_EQ(s.font.Take(), "0,7:hello" + std::string(kWhite) + "\n");

    // The first line starts at the indent and has that much less room.
    last = 20;
    int maxWidth = 0;
    s.g.DrawWrappedText(Rect(0, 0, 40, 0), "aaa bbb", -1, -1, &maxWidth, -1, &last);
    EXPECT_EQ(s.font.Take(), "20,7:aaa" + std::string(kWhite) + "\n0,19:bbb" + kWhite + "\n");
    EXPECT_EQ(maxWidth, 64);
    EXPECT_EQ(last, 18);
}

TEST(GraphicsText, CodesCarryAcrossLinesAndTheColourComesBack)
{
    TextScene s;
    s.g.SetColor(Color(1, 2, 3, 255));
    s.g.DrawWrappedText(Rect(0, 0, 40, 0), "^FF0000^aaa bbb ^oldclr^ccc");
    EXPECT_EQ(s.font.Take(), "0,7:aaa[255,0,0,255]\n0,19:bbb[255,0,0,255]\n0,31:ccc[1,2,3,255]\n");
    EXPECT_EQ(s.g.mColor, Color(1, 2, 3, 255));

    // Justification applies line by line.
    s.g.DrawWrappedText(Rect(0, 0, 40, 0), "aaa bbbbb", -1, 1);
    EXPECT_EQ(s.font.Take(), "22,7:aaa[1,2,3,255]\n10,19:bbbbb[1,2,3,255]\n");
}

TEST(GraphicsText, MeasuringDrawsIntoNothing)
{
    TextScene s;
    s.g.SetColorCodesEnabled(false);
    int maxWidth = 0;
    int height = s.g.MeasureWrappedTextHeight(40, "aaa ^FF0000^bbb ccc", -1, &maxWidth);
    // The temporary context interprets the code (it has the default state): three lines.
    EXPECT_EQ(height, 2 + 7 + 36 - 12);
    EXPECT_EQ(maxWidth, 42);
    for (const TestFont::Drawn& d : s.font.drawn)
        EXPECT_EQ(d.dest, &Graphics::NullImage);

    Graphics noFont(&s.dest);
    EXPECT_EQ(noFont.DrawWrappedText(Rect(0, 0, 10, 10), "abc"), 0);
    EXPECT_EQ(noFont.DrawColorCodedText("abc", 0, 0, 0), 0);
}
