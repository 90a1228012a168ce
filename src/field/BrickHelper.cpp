/*
 * Ties brick kind numbers to their images, colours, names, values and pixel places, and picks
 * random bricks. The single helper is built on first use and loads its image and colour tables
 * once, both indexed directly by kind. Values, in contrast, are fetched from the settings at each
 * request. The random picker asks the level which kinds it allows and passes its choice to the
 * brick factories.
 */
#include "field/BrickHelper.h"

#include <algorithm>

#include "app/VrimAppBase.h"
#include "field/FieldShell.h"
#include "field/Level.h"
#include "files/Utilities.h"
#include "graphics/Image.h"

namespace {
BrickHelper* gBrickHelper = nullptr;

int32_t IntSettingOr(const std::string& name, int32_t value)
{
    // Without an application object the caller's default is used, so the helper can still be
    // built.
    return Vrim::gVrimApp ? Vrim::gVrimApp->GetIntPropertyOr(name, value) : value;
}

int32_t IntSetting(const std::string& name)
{
    return Vrim::gVrimApp ? Vrim::gVrimApp->GetIntProperty(name) : 0;
}
}  // namespace

BrickKind ParseBrickCode(const std::string& code)
{
    if (code.size() < 2 || code.size() > 3)
        return kBrickEmpty;
    for (size_t i = 1; i < code.size(); ++i)
        if (code[i] < '0' || code[i] > '9')
            return kBrickEmpty;
    // The digits were checked above, so "G10" gives 1 * 10 + 0 = 10.
    const int n = code.size() == 2 ? code[1] - '0' : (code[1] - '0') * 10 + (code[2] - '0');
    if (code.size() == 3 && code[0] != 'G')
        return kBrickEmpty;
    switch (code[0]) {
    case 'G': return n >= 1 && n <= 10 ? static_cast<BrickKind>(n) : kBrickEmpty;
    // The constant is the kind just before the family's first, so "F1" gives 11 and "S1" below
    // gives 19.
    case 'F': return n >= 1 && n <= 8 ? static_cast<BrickKind>(10 + n) : kBrickEmpty;
    case 'S': return n >= 1 && n <= 8 ? static_cast<BrickKind>(18 + n) : kBrickEmpty;
    case 'B': return n >= 1 && n <= 6 ? static_cast<BrickKind>(26 + n) : kBrickEmpty;
    default: return kBrickEmpty;
    }
}

BrickHelper* BrickHelper::GetInstance()
{
    // Creation takes no lock, so the first call must not race with another thread.
    if (!gBrickHelper)
        gBrickHelper = new BrickHelper();
    return gBrickHelper;
}

BrickHelper* BrickHelper::PeekInstance() { return gBrickHelper; }

void BrickHelper::DeleteInstance()
{
    // The destructor clears the pointer, so a later GetInstance builds a fresh helper. Deleting
    // when none exists does nothing.
    delete gBrickHelper;
}

BrickHelper::BrickHelper()
{
    static const char* const kBonusIds[] = {"BRICK_BONUS_HAMER", "BRICK_BONUS_BOMB", "BRICK_BONUS_LIGHTNING",
                                            "BRICK_BONUS_MIXER", "BRICK_BONUS_DESTROY", "BRICK_BONUS_PLUS"};
    for (int i = 1; i <= 10; ++i)
        mImages[i] = FieldImageById(FormatText("BRICK_GOLD%d", i));
    for (int i = 1; i <= 8; ++i) {
        mImages[10 + i] = FieldImageById(FormatText("BRICK_FOOD%d", i));
        mImages[18 + i] = FieldImageById(FormatText("BRICK_SUPPLIES%d", i));
    }
    // Six images fill kinds 27 to 32, the last being the Plus.
    for (int i = 0; i < 6; ++i)
        mImages[27 + i] = FieldImageById(kBonusIds[i]);

    for (int i = 1; i <= 10; ++i)
        mColours[i] = IntSettingOr(FormatText("set_color_gold%d", i), 0);
    for (int i = 1; i <= 8; ++i) {
        mColours[10 + i] = IntSettingOr(FormatText("set_color_food%d", i), 0);
        mColours[18 + i] = IntSettingOr(FormatText("set_color_supp%d", i), 0);
    }
    // Only five colours follow, for kinds 27 to 31. The Plus has none, and the colour table ends
    // at 31.
    for (int i = 1; i <= 5; ++i)
        mColours[26 + i] = IntSettingOr(FormatText("set_color_bonus%d", i), 0);
}

BrickHelper::~BrickHelper()
{
    if (gBrickHelper == this)
        gBrickHelper = nullptr;
}

std::string BrickHelper::GetKindName(int kind) const
{
    if (IsGoldKind(kind))
        return FieldText("lab_gold_name");
    if (IsFoodKind(kind))
        return FieldText("lab_food_name");
    if (IsSuppliesKind(kind))
        return FieldText("lab_supplies_name");
    if (IsBonusKind(kind))
        return FieldText("lab_bonus_name");
    return std::string();
}

// The output is written on every path. False means either a kind outside 1 to 32 or a kind whose
// image entry is null.
bool BrickHelper::GetBrickImage(int kind, Vrim::Image** image) const
{
    if (kind < 1 || kind > 32) {
        *image = nullptr;
        return false;
    }
    *image = mImages[kind];
    return *image != nullptr;
}

int32_t BrickHelper::GetKindColour(int kind) const
{
    return kind >= 1 && kind <= 31 ? mColours[kind] : 0;
}

int32_t BrickHelper::GetCellSize() const
{
    // The first gold image sets the cell size for the whole field, and its width serves for both
    // directions.
    return mImages[kBrickGold1] ? mImages[kBrickGold1]->GetCellWidth() : 0;
}

// Nothing checks the field bounds. With a cell size of 40, column 2 and row 1 give x = 112 + 80 =
// 192 and y = 70 + 40 = 110.
void BrickHelper::CellToPixel(int32_t col, int32_t row, int32_t* x, int32_t* y) const
{
    const int32_t size = GetCellSize();
    *x = kOriginX + size * col;
    *y = kOriginY + size * row;
}

void BrickHelper::CellToPixelFloat(int32_t col, int32_t row, float* x, float* y) const
{
    int32_t ix = 0, iy = 0;
    CellToPixel(col, row, &ix, &iy);
    *x = static_cast<float>(ix);
    *y = static_cast<float>(iy);
}

// Each family numbers its settings from 1, so kind 13 reads "set_cost_food3". Bonus bricks, the
// Plus and unknown kinds are worth 0.
int32_t GetBrickValue(int kind)
{
    if (IsGoldKind(kind))
        return IntSetting(FormatText("set_cost_gold%d", kind));
    if (IsFoodKind(kind))
        return IntSetting(FormatText("set_cost_food%d", kind - 10));
    if (IsSuppliesKind(kind))
        return IntSetting(FormatText("set_cost_supp%d", kind - 18));
    return 0;
}

bool FieldPositionList::Contains(int32_t col, int32_t row) const
{
    return std::find(mItems.begin(), mItems.end(), FieldPosition(col, row)) != mItems.end();
}

bool FieldPositionList::Remove(int32_t col, int32_t row)
{
    auto it = std::find(mItems.begin(), mItems.end(), FieldPosition(col, row));
    if (it == mItems.end())
        return false;
    // One erase is enough for entries added through AddUnique, which keeps positions distinct. The
    // order of the rest is preserved.
    mItems.erase(it);
    return true;
}

bool FieldPositionList::AddUnique(int32_t col, int32_t row)
{
    if (Contains(col, row))
        return false;
    mItems.emplace_back(col, row);
    return true;
}

BrickBase* PickAllowedBrick(int first, int last)
{
    const int n = last - first + 1;
    if (n <= 0)
        return nullptr;
    int r = FieldRandomInt(1, 2 * (last - first));
    int chosen = 0;
    // Walks the range in a circle and stops at the r-th allowed kind. For kinds 1 to 5 with only 2
    // and 4 allowed, r = 3 counts 2, then 4, then 2 again, and picks 2.
    for (int i = 0; r > 0; ++i) {
        const int kind = first + i % n;
        if (IsKindAllowedInLevel(kind)) {
            --r;
            chosen = kind;
        }
        // A full round without an allowed kind ends the search; otherwise r would never fall and
        // the loop would not end.
        if (i + 1 == n && chosen == 0)
            return nullptr;
    }
    return CreateBrick(chosen);
}

BrickBase* CreateRandomBrick()
{
    for (int call = 0; call < 101; ++call)
        if (BrickBase* brick = PickAllowedBrick(1, 31))
            return brick;
    return CreateGoldBrick(FieldRandomBelow(4) + 1);
}
