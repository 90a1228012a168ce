/*
 * Checks how cell files turn into holes, playable cells and locks, how a kinds file or a text sets
 * the mask of allowed brick kinds, and how a brick is picked from that mask. Cell files are
 * written to a temporary folder and read into a fresh FieldBase. The mask lives in the single
 * Level instance, where bit k stands for brick kind k, and PickAllowedBrick reads it from there.
 * The fixture deletes that instance after each test, so no mask carries over. The last test reads
 * the game's own level files instead.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "field/BrickHelper.h"
#include "field/FieldBase.h"
#include "field/FieldShell.h"
#include "field/Level.h"

namespace {

std::string Rows(int count, const std::string& row, const std::string& end = "\n")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += row + end;
    return text;
}

class LevelFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("field_levels_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        Level::DeleteInstance();
        BrickHelper::DeleteInstance();
    }
    // Binary mode keeps the line ends exactly as given. The stream is a temporary and closes at
    // the end of its statement, so the file is complete when the path is returned. An existing
    // file of that name is replaced.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path dir;
};

TEST_F(LevelFiles, CellFileTable)
{
    const std::string plain = "0123x00000000000";
    // A row needs 16 characters, and its line end may be one of them: 15 cells and a newline pass,
    // 14 and a newline do not. Twelve rows are needed, with at least one cell that is not a hole.
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"twelve rows", Rows(12, plain), true},
        {"rows of 15 and a line end", Rows(12, "111111111111111"), true},
        {"rows with carriage returns", Rows(12, plain, "\r\n"), true},
        {"a row of 14 and a line end", Rows(11, plain) + "11111111111111\n", false},
        {"eleven rows", Rows(11, plain), false},
        {"holes only", Rows(12, "0000000000000000"), false},
        {"empty file", "", false},
        {"last row without line end", Rows(11, plain) + plain, true},
    };
    for (const auto& c : cases) {
        FieldBase field;
        EXPECT_EQ(Level::ReadCellFile(field, Write("a.level", c.text), false), c.ok) << c.name;
    }
    FieldBase field;
    EXPECT_FALSE(Level::ReadCellFile(field, (dir / "missing.level").string(), false));
}

TEST_F(LevelFiles, LocksPlainAndReplayed)
{
    const std::string text = Rows(12, "0123x00000000000");
    for (bool replayed : {false, true}) {
        FieldBase field;
        ASSERT_TRUE(Level::ReadCellFile(field, Write("b.level", text), replayed));
        EXPECT_EQ(field.GetCellKind(0, 5), kCellHole);
        for (int col = 1; col <= 4; ++col)
            EXPECT_EQ(field.GetCellKind(col, 5), kCellPlayable);
        const uint32_t both = kCellFlagLocked1 | kCellFlagLocked2;
        // Replaying adds a lock: '1' goes from none to the first, '2' from the first to both, and
        // '3' has both either way. An 'x' cell is playable and stays unlocked.
        EXPECT_EQ(field.GetCell(1, 5)->GetFlags(), replayed ? kCellFlagLocked1 : 0u);
        EXPECT_EQ(field.GetCell(2, 5)->GetFlags(), replayed ? both : kCellFlagLocked1);
        EXPECT_EQ(field.GetCell(3, 5)->GetFlags(), both);
        EXPECT_EQ(field.GetCell(4, 5)->GetFlags(), 0u);
    }
}

TEST_F(LevelFiles, KindsFile)
{
    Level* level = Level::GetInstance();
    level->SetAllowedKinds(0xF0);
    EXPECT_FALSE(level->ReadKindsFile((dir / "none.xml").string()));
    EXPECT_EQ(level->GetAllowedKinds(), 0xF0u);  // unchanged

    ASSERT_TRUE(level->ReadKindsFile(Write("k.xml", "<blocks><brick type=\"G2\"/><other type=\"F1\"/>"
                                                    "<brick/><brick type=\"X9\"/><brick type=\"B6\"/></blocks>")));
    // G2 sets bit 2, F1 bit 11 and B6 bit 32. The entry without a type and the unknown X9 are
    // skipped without failing the file.
    EXPECT_EQ(level->GetAllowedKinds(), (uint64_t{1} << 2) | (uint64_t{1} << 11) | (uint64_t{1} << 32));
    ASSERT_TRUE(level->ReadKindsFile(Write("k2.xml", "<blocks><item type=\"G2\"/></blocks>")));
    // A readable file without a brick element still succeeds and replaces the old mask with an
    // empty one.
    EXPECT_EQ(level->GetAllowedKinds(), 0u);
    EXPECT_FALSE(level->ReadKindsFile(Write("k3.xml", "<blocks><brick")));
}

TEST_F(LevelFiles, KindsTextRoundTrip)
{
    Level* level = Level::GetInstance();
    level->SetAllowedKinds((uint64_t{1} << 3) | (uint64_t{1} << 32) | (uint64_t{1} << 63));
    const std::string text = level->GetKindsText();
    ASSERT_EQ(text.size(), 64u);
    EXPECT_EQ(text[0], '1');
    // The highest bit comes first, so bit k stands at index 63 - k: bit 63 at index 0 and bit 3 at
    // index 60.
    EXPECT_EQ(text[63 - 3], '1');
    level->SetAllowedKinds(0);
    level->SetKindsText(text);
    EXPECT_EQ(level->GetAllowedKinds(), (uint64_t{1} << 3) | (uint64_t{1} << 32) | (uint64_t{1} << 63));
    level->SetKindsText("x" + text);  // read from the end
    EXPECT_EQ(level->GetAllowedKinds(), (uint64_t{1} << 3) | (uint64_t{1} << 32) | (uint64_t{1} << 63));
    level->SetKindsText("11");  // bit 0 stays clear
    EXPECT_EQ(level->GetAllowedKinds(), uint64_t{1} << 1);
}

int32_t gR = 1;
int32_t FixedR(int32_t, int32_t) { return gR; }

TEST_F(LevelFiles, PickAllowedBrickWalksTheCycle)
{
    gFieldShell.randomInt = FixedR;
    Level* level = Level::GetInstance();
    level->SetAllowedKinds((uint64_t{1} << 3) | (uint64_t{1} << 12));
    for (gR = 1; gR <= 60; ++gR) {
        std::unique_ptr<BrickBase> brick(PickAllowedBrick(1, 31));
        ASSERT_NE(brick, nullptr);
        // The draw says how many allowed kinds to step through, going round as needed. With 3 and
        // 12 allowed, a draw of 5 passes 3, 12, 3, 12 and ends on 3, so odd draws give 3 and even
        // ones 12.
        EXPECT_EQ(brick->GetKind(), gR % 2 ? 3 : 12) << gR;
    }
    level->SetAllowedKinds(uint64_t{1} << 32);  // the Plus alone is outside 1 to 31
    gR = 5;
    EXPECT_EQ(PickAllowedBrick(1, 31), nullptr);
    // With nothing to pick, CreateRandomBrick falls back to one of the kinds 1 to 4.
    std::unique_ptr<BrickBase> fallback(CreateRandomBrick());
    EXPECT_GE(fallback->GetKind(), 1);
    EXPECT_LE(fallback->GetKind(), 4);
    // The fixture's TearDown leaves the hooks alone, so FixedR would otherwise stay in place for
    // later tests.
    gFieldShell = FieldShellServices();
}

// The game's own level files: a numbered run from 1, each a readable field.
TEST(LevelData, ShippedLevelsRead)
{
    const std::filesystem::path folder = std::filesystem::path(KELVARRA_SOURCE_DIR) / "data" / "levels";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().extension() == ".level" ? 1 : 0;
    ASSERT_GT(count, 0);
    // The names are built from the count, so a gap in the numbering makes one of them unreadable
    // and the test fails.
    for (int n = 1; n <= count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "level%03d.level", n);
        FieldBase field;
        EXPECT_TRUE(Level::ReadCellFile(field, (folder / name).string(), false)) << name;
    }
    BrickHelper::DeleteInstance();
}

}  // namespace
