/*
 * Pins down the exact results of the small helpers for numbers, text, paths, random values,
 * ratios, folders and timing, odd inputs included. Parsing and path resolution run through tables
 * whose rows hold an input and its expected result, and the failing text is printed with a
 * mismatch. The global random generator, the busy counter and the data folder belong to the whole
 * process, so what one test leaves in them is seen by the next one that uses them. Only the folder
 * test touches the disk, inside a TempFolder.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/TempFolder.h"
#include "files/MersenneRandom.h"
#include "files/Utilities.h"

// Values wrap into 32 bits, so "4294967295" and "0xffffffff" both succeed as -1. A lone "-" or
// "0x" counts as a valid zero, while the empty text and a leading space are rejected. A negative
// hexadecimal is spelled "-x1F"; "-0x1F" fails.
TEST(Utilities, ParseIntegerCases) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"12", true, 12},          {"-12", true, -12},       {"0x1f", true, 31},   {"0X1F", true, 31},
        {"-x1F", true, -31},       {"-0x1F", false, 0},      {"1.5", false, 0},    {"", false, 0},
        {"4294967295", true, -1},  {"-", true, 0},           {"12a", false, 0},    {"0x", true, 0},
        {"1x2", false, 0},         {" 1", false, 0},         {"0xffffffff", true, -1},
    };
    for (const Case& c : cases) {
        // The start value 77 appears in no row, so the check below also proves that a rejected
        // text writes 0 and does not leave the old value.
        int32_t value = 77;
        EXPECT_EQ(ParseInteger(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Digits may be missing on either side of the point, even both (".", giving 0), but exponents, a
// plus sign, a comma or a second point make the text fail.
TEST(Utilities, ParseDoubleCases) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"2.5", true, 2.5}, {"-0.25", true, -0.25}, {"1e3", false, 0.0}, {"2.", true, 2.0}, {".", true, 0.0},
        {".5", true, 0.5},  {"2,5", false, 0.0},    {"1.2.3", false, 0}, {"+1", false, 0},  {"", false, 0},
    };
    for (const Case& c : cases) {
        double value = 9.0;
        EXPECT_EQ(ParseDouble(c.text, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(Utilities, LatinOneRoundTrip) {
    std::string all;
    // Zero is left out, which gives 255 characters and puts code n at index n - 1; hence the 0xE8
    // - 1 below.
    for (int i = 1; i < 256; ++i)
        all += static_cast<char>(i);
    std::wstring wide = WidenText(all);
    ASSERT_EQ(wide.size(), 255u);
    EXPECT_EQ(wide[0xE8 - 1], L'\u00E8');
    // Narrowing must not depend on the C locale: accented texts survive.
    EXPECT_EQ(NarrowText(wide), all);
    EXPECT_EQ(NarrowText(L"caf\u00e9"), "caf\xe9");
    // The euro sign lies above 0xFF and has no 8-bit form, so it becomes a single '?'.
    EXPECT_EQ(NarrowText(L"a\u20acb"), "a?b");
}

TEST(Utilities, TextHelpers) {
    // Only the ASCII letters change here; the byte 0xE9 comes through as it was.
    EXPECT_EQ(UpperCase("abC1\xe9"), "ABC1\xe9");
    EXPECT_EQ(LowerCase("ABc"), "abc");
    EXPECT_EQ(UpperCaseChars("ok"), "OK");
    EXPECT_EQ(TrimSpaces(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimSpaces("   "), "");
    EXPECT_EQ(FindTextNoCase("NVIDIA GeForce", "geforce"), 7);
    EXPECT_EQ(FindTextNoCase("abc", ""), 0);
    // An empty search text is found at 0 in "abc", but in an empty text nothing is found.
    EXPECT_EQ(FindTextNoCase("", ""), -1);
    EXPECT_EQ(FindTextNoCase("abc", "abcd"), -1);
    EXPECT_EQ(GroupThousands(1234567), "1,234,567");
    EXPECT_EQ(GroupThousands(1000), "1,000");
    EXPECT_EQ(GroupThousands(999), "999");
    EXPECT_EQ(GroupThousands(0), "0");
    EXPECT_EQ(GroupThousands(-1234), "-1,234");
}

TEST(Utilities, FormatTextGrowsPastTheSmallBuffer) {
    EXPECT_EQ(FormatText("%d-%s", 42, "x"), "42-x");
    std::string longText(5000, 'q');
    EXPECT_EQ(FormatText("<%s>", longText.c_str()), "<" + longText + ">");
    // The result is capped: 50 characters more than 1310720 go in, and exactly 1310720 come out.
    std::string huge(1310720 + 50, 'z');
    EXPECT_EQ(FormatText("%s", huge.c_str()).size(), 1310720u);
}

TEST(Utilities, PathHelpers) {
    EXPECT_EQ(FileNameOfPath("images/ui\\button.png", true), "button");
    EXPECT_EQ(FileNameOfPath("images/ui\\button.png", false), "button.png");
    // The dot belongs to the folder name, so it must not be taken for the start of an extension.
    EXPECT_EQ(FileNameOfPath("archive.old/readme", true), "readme");
    EXPECT_EQ(FileNameOfPath("archive.old/readme", false), "readme");
    EXPECT_EQ(DirectoryOfPath("a/b/c.txt", false), "a/b");
    EXPECT_EQ(DirectoryOfPath("a/b/c.txt", true), "a/b/");
    EXPECT_EQ(DirectoryOfPath("c.txt", true), "");
    EXPECT_EQ(StripTrailingSlash("a/b/"), "a/b");
    EXPECT_EQ(StripTrailingSlash("a\\"), "a");
    // An empty path stays empty; adding a separator would turn it into the root folder.
    EXPECT_EQ(EnsureTrailingSlash("", true), "");
    // Either kind of slash counts as already present, so the flag only picks which one is added.
    EXPECT_EQ(EnsureTrailingSlash("a/", true), "a/");
    EXPECT_EQ(EnsureTrailingSlash("a", true), "a\\");
    EXPECT_EQ(EnsureTrailingSlash("a", false), "a/");
}

// Each ".." takes one folder off the base: "../../x/y" in "p/q/r" drops r and q and gives "p/x/y".
// With nothing left to drop, the ".." is kept, so "../../a" in "x" gives "../a". A path with a
// drive ignores the base.
TEST(Utilities, ResolveRelativePathCases) {
    struct Case {
        const char* path;
        const char* base;
        const char* result;
    } cases[] = {
        {"..\\img\\a.png", "C:\\game\\data", "C:\\game\\img\\a.png"},
        {"./a.png", "fonts", "fonts/a.png"},
        {"D:\\x.png", "anything", "D:\\x.png"},
        {"../../a", "x", "../a"},
        {"../a", "", "../a"},
        {"a/./b", "base/", "base/a/./b"},
        {"a.png", "", "a.png"},
        {"../../x/y", "p/q/r", "p/x/y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRelativePath(c.path, c.base), c.result) << c.path << " in " << c.base;
}

TEST(Utilities, MersenneRandomMatchesTheReferenceTwister) {
    std::mt19937 reference(12345);
    MersenneRandom random(12345);
    // Next gives the twister's 32-bit output without its top bit, hence the mask on the reference.
    // 2000 draws pass the 624-word state several times, so its regeneration is covered too.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(random.Next(), reference() & 0x7FFFFFFFu) << i;

    // Seed 0 and the default constructor must both give the sequence of seed 4357.
    MersenneRandom zero(0), fourThreeFiveSeven(4357), fresh;
    std::mt19937 seeded(4357);
    for (int i = 0; i < 1000; ++i) {
        uint32_t v = zero.Next();
        EXPECT_EQ(v, fourThreeFiveSeven.Next());
        EXPECT_EQ(v, fresh.Next());
        EXPECT_EQ(v, seeded() & 0x7FFFFFFFu);
        EXPECT_EQ(v & 0x80000000u, 0u);
    }
    SeedGlobalRandom(99);
    MersenneRandom local(99);
    EXPECT_EQ(NextGlobalRandom(), local.Next());
}

TEST(Utilities, FractionReducesAndCompares) {
    Fraction f;
    EXPECT_EQ(f.mNumerator, 1);
    EXPECT_EQ(f.mDenominator, 1);
    // The common divisor 160 is taken out: 640/480 is stored as 4/3.
    f.Set(640, 480);
    EXPECT_EQ(f.mNumerator, 4);
    EXPECT_EQ(f.mDenominator, 3);
    Fraction wide(16, 9), square(5, 5);
    EXPECT_TRUE(f.IsLess(wide));
    EXPECT_FALSE(wide.IsLess(f));
    EXPECT_TRUE(square.IsLess(f));
    Fraction none(3, 4);
    none.Set(0, 0);  // no ratio at all: what was stored stays
    EXPECT_EQ(none.mNumerator, 3);
    EXPECT_EQ(none.mDenominator, 4);
    Fraction zero(7, 0);  // divides by nothing without trapping
    EXPECT_EQ(zero.mDenominator, 0);
    EXPECT_FALSE(zero.IsLess(f));
    // Compared by cross products, 4 x 0 is less than 1 x 3, so a zero denominator ranks above 4/3.
    EXPECT_TRUE(f.IsLess(zero));  // 4/3 against 1/0
}

// False enters a busy section and true leaves it; the count after the change is returned. Leaving
// at 0 stays at 0, and the calls end there, so the shared counter is left balanced.
TEST(Utilities, BusyNestingNeverGoesNegative) {
    EXPECT_EQ(AdjustBusyNesting(true), 0);
    EXPECT_EQ(AdjustBusyNesting(false), 1);
    EXPECT_EQ(AdjustBusyNesting(false), 2);
    EXPECT_EQ(AdjustBusyNesting(true), 1);
    EXPECT_EQ(AdjustBusyNesting(true), 0);
    EXPECT_EQ(AdjustBusyNesting(true), 0);
}

TEST(Utilities, DataFolderGetsASeparator) {
    SetDataFolder("/tmp/kelvarra");
    EXPECT_EQ(GetDataFolder(), "/tmp/kelvarra\\");
    SetDataFolder("/tmp/kelvarra/");
    EXPECT_EQ(GetDataFolder(), "/tmp/kelvarra/");
    // An empty folder gets no separator, and setting it last also clears the shared setting.
    SetDataFolder("");
    EXPECT_EQ(GetDataFolder(), "");
}

TEST(Utilities, FoldersAreCreatedAndFoundWithoutRegardToCase) {
    TempFolder folder;
    // Both levels are new here, and the backslashes and the trailing one must be accepted on any
    // platform.
    CreateDirectoryPath(folder.Path() + "\\Profiles\\Slots\\");
    EXPECT_TRUE(PathExists(folder / "Profiles/Slots"));
    EXPECT_TRUE(PathExists(folder.Path() + "\\profiles\\SLOTS"));
    CreateDirectoryPath(folder.Path() + "\\PROFILES\\slots\\deeper");  // reuses the folders there
    EXPECT_TRUE(PathExists(folder / "Profiles/Slots/deeper"));
    EXPECT_FALSE(PathExists(folder / "profiles2"));
    EXPECT_FALSE(PathExists(""));
}

TEST(Utilities, StoppedTimerKeepsItsReading) {
    IntervalTimer timer;
    EXPECT_EQ(timer.GetElapsedMs(), 0.0);
    timer.Start();
    timer.Stop();
    double elapsed = timer.GetElapsedMs();
    EXPECT_GE(elapsed, 0.0);
    // Exact equality is intended: after Stop the reading must no longer follow the clock.
    EXPECT_EQ(timer.GetElapsedMs(), elapsed);
}
