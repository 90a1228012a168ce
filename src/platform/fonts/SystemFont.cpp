/*
 * Finds a scalable font file for a requested family, renders its first 256 characters into
 * coverage bitmaps, and draws text from those bitmaps with no further library calls. The creating
 * functions take one process-wide lock, resolve a path through fontconfig or a fixed directory,
 * and hand it to the loader, which fills the metrics, glyph table and optional kerning list. A
 * font that fails to load is destroyed and the caller gets null. Measuring and drawing only read
 * the finished tables, so they take no lock.
 */
#include "platform/fonts/SystemFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace plat {

namespace {

// FreeType's library object and fontconfig's default configuration are not
// safe for concurrent use; every call into either goes through this lock.
std::mutex& LibraryLock()
{
    // The mutex is not recursive, so code already holding it has to call ResolveLocked, not
    // ResolveFaceFile, or it would deadlock.
    static std::mutex lock;
    return lock;
}

// Held for the life of the process; reachable from here, so never reported as a leak.
FT_Library Library()
{
    static FT_Library library = nullptr;
    // Remembers the attempt, not the success: after one failed initialisation every later call
    // returns null without trying again. The caller must hold LibraryLock, since the two statics
    // are read and written here.
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    return library;
}

bool EqualNoCase(const std::string& a, const char* b)
{
    return b && strcasecmp(a.c_str(), b) == 0;
}

// stat follows symbolic links, so a link to a font file counts while a directory of that name does
// not.
bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Asks fontconfig for family; when exactOnly, the answer counts only when one
// of the matched font's family names is the one asked for.
std::string Match(const std::string& family, int weight, bool italic, bool exactOnly)
{
    // Set only after FcInit succeeds, so a failure returns an empty path now and the next call
    // tries again.
    static bool initialised = false;
    if (!initialised) {
        if (!FcInit())
            return {};
        initialised = true;
        // Fontconfig keeps its configuration and caches until told to let go.
        std::atexit([] {
            // The mutex was constructed before this handler was registered, because Match runs
            // with it held; exit handlers run in reverse order, so it still exists here.
            std::lock_guard<std::mutex> hold(LibraryLock());
            FcFini();
        });
    }
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // A preference, not a filter: the matcher may still return a bitmap font, which is why the
    // result's own flag is read again below.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before the match: they apply the configured aliases and fill
    // in the properties the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return {};

    std::string file;
    // FcFontMatch returns the nearest font even for an unknown family, so success alone says
    // nothing about the name. A font may list several family names, and the loop stops at the
    // first that fits.
    bool familyFits = !exactOnly;
    FcChar8* value = nullptr;
    for (int i = 0; !familyFits && FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        familyFits = EqualNoCase(family, reinterpret_cast<const char*>(value));
    FcBool scalable = FcFalse;
    if (FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) != FcResultMatch)
        scalable = FcFalse;
    if (familyFits && scalable && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
        file = reinterpret_cast<const char*>(value);
    // The strings read above belong to the match, so the path was copied into file before this
    // frees it.
    FcPatternDestroy(match);
    return file;
}

// Tries the requested family, then the DejaVu face through fontconfig, then DejaVu files on disk;
// the first hit wins and an empty string means none. The caller must hold LibraryLock.
std::string ResolveLocked(const std::string& face, int weight, bool italic)
{
    std::string file;
    if (!face.empty())
        file = Match(face, weight, italic, true);
    if (!file.empty())
        return file;

    const bool mono = SystemFont::IsFixedPitchName(face);
    file = Match(mono ? "DejaVu Sans Mono" : "DejaVu Sans", weight, italic, true);
    if (!file.empty())
        return file;

    // Without a working fontconfig, the Debian location of the fallback faces.
    const char* dir = "/usr/share/fonts/truetype/dejavu/";
    std::string base = mono ? "DejaVuSansMono" : "DejaVuSans";
    const bool bold = weight >= 600;
    std::string styled = base + (bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : "");
    // Goes from the full style to the plain face: bold italic mono tries
    // DejaVuSansMono-BoldOblique, then -Bold, then the bare name. Load synthesises whatever style
    // the chosen file lacks.
    for (const std::string& name : {styled, base + (bold ? "-Bold" : ""), base}) {
        if (FileExists(dir + name + ".ttf"))
            return dir + name + ".ttf";
    }
    return {};
}

// These take 26.6 fixed point, 64 units to a pixel. RoundUp26_6 turns 65 into 2, so no partly used
// row is lost; Round26_6 turns 95 into 1 and 96 into 2.
int RoundUp26_6(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }
int Round26_6(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

} // namespace

bool SystemFont::IsFixedPitchName(const std::string& face)
{
    static const char* const names[] = {"Courier New", "Courier", "Lucida Console", "Lucida Sans Typewriter",
                                        "Consolas", "Fixedsys", "Terminal", "Monaco", "Andale Mono"};
    for (const char* n : names) {
        if (EqualNoCase(face, n))
            return true;
    }
    // The list above covers names such as Consolas that hold none of these fragments; the
    // fragments catch the rest, such as "DejaVu Sans Mono".
    std::string lower(face);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return lower.find("mono") != std::string::npos || lower.find("courier") != std::string::npos ||
           lower.find("fixed") != std::string::npos;
}

std::string SystemFont::ResolveFaceFile(const std::string& face, int weight, bool italic)
{
    std::lock_guard<std::mutex> hold(LibraryLock());
    return ResolveLocked(face, weight, italic);
}

std::unique_ptr<SystemFont> SystemFont::Create(const FontRequest& request)
{
    if (request.pixelHeight <= 0)
        return nullptr;
    std::lock_guard<std::mutex> hold(LibraryLock());
    std::string file = ResolveLocked(request.face, request.weight, request.italic);
    if (file.empty())
        return nullptr;
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<SystemFont> font(new SystemFont());
    // The whole request is kept because DrawText reads the underline flag from it.
    font->request_ = request;
    if (!font->Load(file, request.pixelHeight, request.weight >= 600, request.italic, false))
        return nullptr;
    return font;
}

std::unique_ptr<SystemFont> SystemFont::CreateFromFile(const std::string& path, int pixelHeight,
                                                       bool synthBold, bool synthItalic, bool withKerning)
{
    if (pixelHeight <= 0)
        return nullptr;
    std::lock_guard<std::mutex> hold(LibraryLock());
    std::unique_ptr<SystemFont> font(new SystemFont());
    font->request_.pixelHeight = pixelHeight;
    font->request_.weight = synthBold ? 700 : 400;
    font->request_.italic = synthItalic;
    if (!font->Load(path, pixelHeight, synthBold, synthItalic, withKerning))
        return nullptr;
    // The caller gave a path, not a family, so the name comes from the loaded face.
    font->request_.face = font->family_;
    return font;
}

SystemFont::~SystemFont() = default;

// Runs under LibraryLock. Renders every glyph so that the font never touches
// FreeType again.
bool SystemFont::Load(const std::string& file, int pixelHeight, bool wantBold, bool wantItalic, bool withKerning)
{
    FT_Library library = Library();
    if (!library)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
        return false;
    // A width of 0 means the same as the height. The Unicode charmap lets a byte value serve
    // directly as the character code, as Latin-1 is the first 256 code points.
    if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0 ||
        FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        FT_Done_Face(face);
        return false;
    }
    file_ = file;
    family_ = face->family_name ? face->family_name : "";
    // Styles are synthesised only when the face lacks them, so a real bold file is not thickened
    // twice.
    const bool emboldenGlyphs = wantBold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    const bool slantGlyphs = wantItalic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);

    const FT_Size_Metrics& sm = face->size->metrics;
    metrics_.ascent = RoundUp26_6(sm.ascender);
    // The descender is negative below the baseline, so it is negated before rounding: -150 becomes
    // 150, which gives 3 rows.
    metrics_.descent = RoundUp26_6(-sm.descender);
    metrics_.height = metrics_.ascent + metrics_.descent;
    // Scaling turns font units into 26.6 pixels, and the sign flips because the font's y axis
    // points up. The minimum of 1 keeps the line visible and below the baseline at small sizes.
    underlinePos_ = std::max(1, Round26_6(-FT_MulFix(face->underline_position, sm.y_scale)));
    underlineThickness_ = std::max(1, Round26_6(FT_MulFix(face->underline_thickness, sm.y_scale)));

    for (int c = 0; c < 256; ++c) {
        FontGlyph& g = glyphs_[c];
        g = FontGlyph();
        FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        // Index 0 is the face's missing-glyph box; skipping it leaves the entry absent with no
        // advance. Embedded bitmaps are refused because the synthetic styles below work on
        // outlines.
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        if (emboldenGlyphs)
            FT_GlyphSlot_Embolden(slot);
        if (slantGlyphs)
            FT_GlyphSlot_Oblique(slot);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        // Set before the empty-bitmap test so that a space, which has no pixels, still counts as
        // present and moves the pen.
        g.present = true;
        g.advance = Round26_6(slot->advance.x);
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0)
            continue;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.height);
        for (int row = 0; row < g.height; ++row) {
            // With a negative pitch the top row is last in memory: for 10 rows at pitch -16, row 0
            // starts at byte 144 and row 9 at byte 0.
            const unsigned char* src = bm.pitch >= 0 ? bm.buffer + row * bm.pitch
                                                     : bm.buffer + (row - g.height + 1) * bm.pitch;
            std::memcpy(&g.coverage[static_cast<size_t>(row) * g.width], src, static_cast<size_t>(g.width));
        }
        // Stretches other grey scales to 0..255: with 17 levels, 8 becomes 8 * 255 / 16 = 127.
        if (bm.num_grays != 256 && bm.num_grays > 1) {
            for (auto& v : g.coverage)
                v = static_cast<std::uint8_t>(v * 255 / (bm.num_grays - 1));
        }
    }
    if (withKerning && FT_HAS_KERNING(face)) {
        // Looks each index up once instead of for every one of the 65536 pairs; 0 marks characters
        // to leave out. This needs the face, so it comes before FT_Done_Face.
        FT_UInt index[256] = {};
        for (int c = 0; c < 256; ++c)
            index[c] = glyphs_[c].present ? FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) : 0;
        for (int a = 0; a < 256; ++a) {
            if (!index[a])
                continue;
            for (int b = 0; b < 256; ++b) {
                FT_Vector v;
                if (!index[b] || FT_Get_Kerning(face, index[a], index[b], FT_KERNING_DEFAULT, &v) != 0)
                    continue;
                const int amount = Round26_6(v.x);
                if (amount != 0)
                    kerning_.push_back({static_cast<unsigned char>(a), static_cast<unsigned char>(b), amount});
            }
        }
    }
    FT_Done_Face(face);
    return true;
}

int SystemFont::TextWidth(std::string_view text) const
{
    int width = 0;
    for (unsigned char c : text)
        width += glyphs_[c].advance;
    return width;
}

namespace {

// Mixes each colour byte as (c*a + b*(255-a)) / 255, where 127 rounds to nearest: 200 over 100 at
// 128 gives 38427 / 255 = 150. Coverage 0 returns the old colour and 255 the new one exactly.
// Above 255 the unsigned 255 - a would wrap.
inline std::uint32_t Blend(std::uint32_t dst, std::uint32_t rgb, unsigned a)
{
    std::uint32_t out = dst & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        unsigned c = (rgb >> shift) & 0xFF;
        unsigned b = (dst >> shift) & 0xFF;
        out |= ((c * a + b * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

} // namespace

std::uint32_t SystemFont::BlendCoverage(std::uint32_t dst, std::uint32_t rgb, unsigned coverage)
{
    return Blend(dst, rgb, coverage);
}

void SystemFont::DrawText(const PixelTarget& target, int x, int top, std::string_view text, std::uint32_t rgb) const
{
    DrawText(target, x, top, text, rgb, 0, 0, target.width, target.height);
}

void SystemFont::DrawText(const PixelTarget& target, int x, int top, std::string_view text, std::uint32_t rgb,
                          int clipX, int clipY, int clipW, int clipH) const
{
    if (!target.pixels || target.width <= 0 || target.height <= 0 || clipW <= 0 || clipH <= 0)
        return;
    // Clip edges in 64-bit so that extreme rectangles cannot overflow.
    const long long cx0 = std::max<long long>(0, clipX);
    const long long cy0 = std::max<long long>(0, clipY);
    // The right edge is taken from the unclamped clipX, so clipX -5 with clipW 20 leaves columns 0
    // to 14.
    const long long cx1 = std::min<long long>(target.width, static_cast<long long>(clipX) + clipW);
    const long long cy1 = std::min<long long>(target.height, static_cast<long long>(clipY) + clipH);
    if (cx0 >= cx1 || cy0 >= cy1)
        return;
    // The underline ORs rgb straight into the pixel, so stray top bits would corrupt the byte that
    // is kept.
    rgb &= 0x00FFFFFFu;
    const long long baseline = static_cast<long long>(top) + metrics_.ascent;
    long long pen = x;
    for (unsigned char c : text) {
        const FontGlyph& g = glyphs_[c];
        const long long gx = pen + g.left;
        const long long gy = baseline - g.top;
        for (int row = 0; row < g.height; ++row) {
            long long py = gy + row;
            // Tested before the row pointer is formed, so no address outside the target is
            // computed. Absent and blank glyphs have height 0 and never reach the coverage array.
            if (py < cy0 || py >= cy1)
                continue;
            std::uint32_t* line = target.pixels + py * target.pitch;
            const std::uint8_t* cov = &g.coverage[static_cast<size_t>(row) * g.width];
            for (int col = 0; col < g.width; ++col) {
                long long px = gx + col;
                if (px < cx0 || px >= cx1 || cov[col] == 0)
                    continue;
                line[px] = Blend(line[px], rgb, cov[col]);
            }
        }
        pen += g.advance;
    }
    if (request_.underline) {
        // Centres the line on its position: position 2 and thickness 3 cover rows 1 to 3 below the
        // baseline. It is painted opaque after the glyphs, from x to the final pen, so text
        // without advance gets none.
        const long long y0 = baseline + underlinePos_ - underlineThickness_ / 2;
        for (long long py = std::max(y0, cy0); py < std::min(y0 + underlineThickness_, cy1); ++py) {
            std::uint32_t* line = target.pixels + py * target.pitch;
            for (long long px = std::max<long long>(x, cx0); px < std::min(pen, cx1); ++px)
                line[px] = (line[px] & 0xFF000000u) | rgb;
        }
    }
}

} // namespace plat
