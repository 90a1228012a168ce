/*
 * Checks how the field draws, maps pixels to cells, starts its appear and disappear effects, shows
 * texts and reports finished flights. The fixture fills the grid with cells and bricks that record
 * instead of drawing: draw calls from all objects go into one shared log, so their order can be
 * compared, while requested effects are kept with each object. Texts and random numbers come
 * through the field shell's hooks, which the tests replace to get known results.
 */
#include <string>
#include <vector>

#include "field/FieldGfx.h"
#include "field/FieldRender.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "game/particles/GlobalParticles.h"
#include "FieldPlay.h"

namespace {

// Set only while a GfxTest runs. The recording objects write through it without a check, so they
// may be drawn only in that time.
std::vector<std::string>* gLog = nullptr;

// One requested effect, kept in the order of the calls. Requests without a time are stored with 0
// seconds, and for cells atFront stays false because their calls have no such choice.
struct Effect {
    int code;
    float seconds;
    bool atFront;
};

class LogCell : public CellBase {
public:
    // The name is fixed when the cell is made, so it tells the position only as long as the cell
    // stays where it was put.
    explicit LogCell(CellKind kind, int32_t col, int32_t row) : CellBase(kind), mName(std::to_string(col) + "," + std::to_string(row)) {}
    void Draw(Vrim::Graphics&) override { gLog->push_back("cell " + mName); }
    void DrawBorders(Vrim::Graphics&) override { gLog->push_back("borders " + mName); }
    void StartTimedEffect(int code, float seconds) override { effects.push_back({code, seconds, false}); }
    void StartEffect(int code) override { effects.push_back({code, 0.0f, false}); }
    std::vector<Effect> effects;

private:
    std::string mName;
};

class LogBrick : public BrickBase {
public:
    explicit LogBrick(BrickKind kind) : BrickBase(kind) {}
    bool Draw(Vrim::Graphics&) override
    {
        // Bricks log no position, so a test that compares the order leaves just one brick that is
        // drawn.
        gLog->push_back("brick");
        return true;
    }
    void StartTimedEffect(int code, float seconds, bool atFront) override { effects.push_back({code, seconds, atFront}); }
    void StartEffect(int code, bool atFront) override { effects.push_back({code, 0.0f, atFront}); }
    // The test sets the flag by hand, which makes a single brick busy without running an effect.
    bool IsBusy() const override { return busy; }
    std::vector<Effect> effects;
    bool busy = false;
};

class LogEffect : public gfxBase {
public:
    explicit LogEffect(std::string name) : mName(std::move(name)) {}
    int Update() override { return 0; }
    void Draw(Vrim::Graphics*) override { gLog->push_back(mName); }

private:
    std::string mName;
};

class GfxTest : public PlayTest {
protected:
    void SetUp() override
    {
        gLog = &log;
        for (int32_t row = 0; row < kFieldHeight; ++row)
            for (int32_t col = 0; col < kFieldWidth; ++col) {
                // The grid takes over the objects and frees them when they are replaced, so the
                // tests never delete them.
                field.SetCell(col, row, new LogCell(kCellPlayable, col, row));
                field.SetBrick(col, row, new LogBrick(1));
            }
        // Returning the key as the text lets the expected strings name the key that was asked for.
        gFieldShell.getText = [](const std::string& key) { return key; };
    }
    void TearDown() override
    {
        gLog = nullptr;
        PlayTest::TearDown();
    }
    // The cast is unchecked: it holds only for slots that still have the cell the fixture put
    // there.
    LogCell* Cell(int32_t c, int32_t r) { return static_cast<LogCell*>(field.GetCell(c, r)); }
    LogBrick* Brick(int32_t c, int32_t r) { return static_cast<LogBrick*>(field.GetBrick(c, r)); }

    // Declared before the field and so destroyed after it.
    std::vector<std::string> log;
    FieldGfx field;
};

TEST_F(GfxTest, DrawingOrder)
{
    // Only (0, 0) and (1, 0) stay: a playable cell with a brick, a hole with an empty brick.
    for (int32_t i = 2; i < kFieldSlots; ++i)
        field.SetCell(i % kFieldWidth, i / kFieldWidth, new CellBase(kCellHole));
    for (int32_t i = 1; i < kFieldSlots; ++i)
        field.SetBrick(i % kFieldWidth, i / kFieldWidth, new LogBrick(kBrickEmpty));
    // A hole that records, to show that holes draw their borders but not themselves.
    field.SetCell(1, 0, new LogCell(kCellHole, 1, 0));
    // Added before the one under the bricks, so the result cannot depend on the order of adding.
    field.AddGfxOver(new LogEffect("over"));
    field.AddGfxUnder(new LogEffect("under"));
    Vrim::MemoryImage target;
    Vrim::Graphics g(&target);
    field.Draw(g);
    // All cells come before all borders, so no cell covers a neighbour's border. Effects under the
    // bricks follow, then the one brick that is not empty, then the effects over it.
    EXPECT_EQ(log, (std::vector<std::string>{"cell 0,0", "borders 0,0", "borders 1,0", "under", "brick", "over"}));
    EXPECT_TRUE(field.IsBusy());
}

TEST_F(GfxTest, PointsToCells)
{
    // The grid starts at (112, 70) with cells of 40 pixels. The left and top edges belong to a
    // cell, the right and bottom ones to the next: x = 151 is still column 0, 152 is column 1, and
    // 112 + 640 = 752 is outside.
    const struct {
        int32_t x, y;
        bool inside;
        int32_t col, row;
    } cases[] = {
        {112, 70, true, 0, 0},       {111, 70, false, 0, 0},       {112, 69, false, 0, 0},
        {151, 109, true, 0, 0},      {152, 110, true, 1, 1},       {112 + 16 * 40 - 1, 70 + 12 * 40 - 1, true, 15, 11},
        {112 + 16 * 40, 80, false, 0, 0}, {120, 70 + 12 * 40, false, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t col = -1, row = -1;
        EXPECT_EQ(field.PointToCell(c.x, c.y, &col, &row), c.inside) << c.x << "," << c.y;
        if (c.inside) {
            EXPECT_EQ(col, c.col) << c.x << "," << c.y;
            EXPECT_EQ(row, c.row) << c.x << "," << c.y;
        }
    }
}

TEST_F(GfxTest, AppearPatterns)
{
    // The corner waits fit column x row x 0.005 s: 15 x 11 gives 0.825 and 4 x 3 gives 0.06. The
    // edge waits use the distances to the nearest sides and 0.02 s: (7, 5) and (8, 6) are both 7
    // and 5 away, which gives 0.7, and (1, 10) is 1 and 1 away, which gives 0.02.
    const struct {
        const char* name;
        int32_t pattern;
        int32_t col, row;
        float wait;
    } cases[] = {
        {"corner: top row", 0, 0, 5, 0.0f},    {"corner: far corner", 0, 15, 11, 0.825f},
        {"corner: middle", 0, 4, 3, 0.06f},    {"edges: border", 1, 15, 4, 0.0f},
        {"edges: centre", 1, 7, 5, 0.7f},      {"edges: mirrored centre", 1, 8, 6, 0.7f},
        {"edges: inner ring", 1, 1, 10, 0.02f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Static so that the hook below, which captures nothing, can still read the value of the
        // current case.
        static int32_t pattern;
        pattern = c.pattern;
        gFieldShell.randomBelow = [](uint32_t) { return pattern; };
        // Effects pile up over the cases because the field is shared, so the lists are emptied
        // before each run.
        Cell(c.col, c.row)->effects.clear();
        Brick(c.col, c.row)->effects.clear();
        // A negative delay adds no common wait in front of the two effects and leaves the appear
        // sound out.
        field.AppearField(-1.0f);
        const auto& ce = Cell(c.col, c.row)->effects;
        ASSERT_EQ(ce.size(), 2u);
        EXPECT_EQ(ce[0].code, CellEffect_Wait);
        EXPECT_NEAR(ce[0].seconds, c.wait, 1e-5);
        EXPECT_EQ(ce[1].code, CellEffect_FadeIn);
        EXPECT_FLOAT_EQ(ce[1].seconds, 0.4f);
        const auto& be = Brick(c.col, c.row)->effects;
        ASSERT_EQ(be.size(), 2u);
        EXPECT_EQ(be[0].code, BrickEffect_Wait);
        // The brick follows 0.3 s after its own cell, so it does not show before the ground it
        // lies on.
        EXPECT_NEAR(be[0].seconds, c.wait + 0.3f, 1e-5);
        EXPECT_EQ(be[1].code, BrickEffect_FadeIn);
        EXPECT_FLOAT_EQ(be[1].seconds, 0.5f);
        EXPECT_FALSE(be[0].atFront || be[1].atFront);
    }
    EXPECT_EQ(rec.Count("SOUND_FIELD_APPEAR"), 0);
}

TEST_F(GfxTest, AppearDelayHoldsAllAndSoundsLate)
{
    gFieldShell.randomBelow = [](uint32_t) { return 0; };
    field.AppearField(0.4f);
    const auto& ce = Cell(3, 3)->effects;
    // The common delay comes as a wait of its own before the pattern's wait and the fade.
    ASSERT_EQ(ce.size(), 3u);
    EXPECT_EQ(ce[0].code, CellEffect_Wait);
    EXPECT_FLOAT_EQ(ce[0].seconds, 0.4f);
    int32_t ticks = 0;
    // The sound is held back by counting updates: 0.4 s is 40 of them, and one more is allowed for
    // rounding. The limit of 100 ends the loop if it never plays.
    while (rec.Count("SOUND_FIELD_APPEAR") == 0 && ticks < 100) {
        field.Update();
        ++ticks;
    }
    EXPECT_GE(ticks, 40);
    EXPECT_LE(ticks, 41);
    EXPECT_EQ(field.PendingSoundCount(), 0u);
}

TEST_F(GfxTest, DisappearFadesBricksAtBothEnds)
{
    field.DisappearField(0.0f);
    // Without a delay the sound plays within the call, before any update.
    EXPECT_EQ(rec.Count("SOUND_FIELD_DISAPPEAR"), 1);
    const auto& be = Brick(2, 3)->effects;
    ASSERT_EQ(be.size(), 2u);
    // Each brick gets two effects, one put ahead of what it is already doing and one queued behind
    // it.
    EXPECT_TRUE(be[0].atFront);
    EXPECT_FALSE(be[1].atFront);
    EXPECT_EQ(be[0].code, BrickEffect_FadeOut);
    const auto& ce = Cell(2, 3)->effects;
    ASSERT_EQ(ce.size(), 2u);
    // The corner pattern again: 2 x 3 x 0.005 s.
    EXPECT_NEAR(ce[0].seconds, 0.03f, 1e-6);
    EXPECT_EQ(ce[1].code, CellEffect_FadeOut);
}

// The text hooks capture nothing and reach the test's list through this pointer, which is cleared
// again before the list goes away.
std::vector<std::string>* gTexts = nullptr;

TEST_F(GfxTest, TextsOverTheField)
{
    std::vector<std::string> texts;
    gTexts = &texts;
    gFieldShell.gfxSwirlText = [](const std::string& text, const std::string& font, int32_t x, int32_t y,
                                  int32_t hold) -> gfxBase* {
        gTexts->push_back(text + "|" + font + "|" + std::to_string(x) + "," + std::to_string(y) + "|" + std::to_string(hold));
        // No effect object is made; the field has to cope with getting null back.
        return nullptr;
    };
    gFieldShell.gfxFlyText = [](const std::string& text, float, float, const std::string&, float rise,
                                float) -> gfxBase* {
        gTexts->push_back(text + "|" + std::to_string(static_cast<int>(rise)));
        return nullptr;
    };
    // Picks the second wording of the long-chain text, hence long_chain2 in the result.
    static int32_t pick = 2;
    gFieldShell.randomInt = [](int32_t, int32_t) { return pick; };
    // Three, four and five chains have texts of their own. Seven uses the text for six but still
    // shows its real count.
    field.ShowComboText(3);
    field.ShowComboText(4);
    field.ShowComboText(5);
    field.ShowComboText(7);
    field.ShowLongChainText(2.5f);
    field.ShowNoMovesText();
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "combo 3|FONT_BOARD_TEXT|400,300|150",
                         "combo4 4|FONT_BOARD_TEXT|400,300|150",
                         "combo5 5|FONT_BOARD_TEXT|400,300|150",
                         "combo6 7|FONT_BOARD_TEXT|400,300|150",
                         "long_chain2 x2.5|65",
                         "no_moves|FONT_BOARD_TEXT|400,300|200",
                     }));
    gTexts = nullptr;
}

TEST_F(GfxTest, BusyWhileAnythingMoves)
{
    EXPECT_FALSE(field.IsBusy());
    // A value still flying to the timer panel in the global list.
    AddGlobalGfx(new LogEffect("flying"), false);
    EXPECT_TRUE(field.IsBusy());
    // Deleting the global list drops its effects too, which leaves nothing moving.
    delete GlobalParticles::PeekInstance();
    EXPECT_FALSE(field.IsBusy());
    Brick(4, 4)->busy = true;
    EXPECT_TRUE(field.IsBusy());
}

TEST_F(GfxTest, CallbacksRunOnceTheEffectsArrive)
{
    // The callbacks point at these locals, so the counters must live until the last flight has
    // arrived.
    struct Counter {
        int32_t runs = 0;
        void Run() { ++runs; }
    } swap, strike, flight;
    // The draws are handed out in the order of the calls: 0.5 s becomes the swap's delay, 0.3 s
    // the strike's.
    rec.floats = {0.5f, 0.3f};
    field.ShowSwapStart(FieldPosition(0, 0), FieldPosition(1, 0), MakeCallback(&swap, &Counter::Run));
    field.LaunchStrike(2, 2, MakeCallback(&strike, &Counter::Run));
    field.FlyBrick(1, 0, 0, 1, 0, MakeCallback(&flight, &Counter::Run));
    auto run = [&](int32_t ticks) {
        for (int32_t i = 0; i < ticks; ++i) {
            TickClock();
            field.Update();
            field.UpdatePartial(1.0f);
        }
    };
    // 45 ticks are 0.45 s: short of the swap's delay, and past the strike's start but not its
    // flight.
    run(45);
    EXPECT_EQ(swap.runs, 0);  // its delay is half a second
    EXPECT_EQ(strike.runs, 0);  // 0.3 s before the stream sets off
    // Long enough for all three to arrive and for a callback that ran twice to show up in the
    // counts.
    run(300);
    EXPECT_EQ(swap.runs, 1);
    EXPECT_EQ(strike.runs, 1);
    EXPECT_EQ(flight.runs, 1);
    EXPECT_FALSE(field.IsBusy());
}

}  // namespace
