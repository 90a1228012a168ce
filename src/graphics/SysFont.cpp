#include "graphics/SysFont.h"
#include "graphics/SystemTextSurface.h"

#include "graphics/ImageRegistry.h"

#include "graphics/Color.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/Rect.h"
#include "platform/fonts/SystemFont.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <typeinfo>
#include <vector>

namespace Vrim {

namespace {

// The platform has no device resolution to ask for: the screen counts as 96 dpi.
constexpr int kScreenDpi = 96;

// a x b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c)
{
    long long p = static_cast<long long>(a) * b;
    long long q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return static_cast<int>(q);
}

// The image route's pixel for text of one colour where a single glyph covers a pixel: a function
// of the coverage alone, worked out on first use and kept for the last few colours.
class CoveredPixels {
public:
    static CoveredPixels& For(uint32_t rgb)
    {
        thread_local CoveredPixels tables[4];
        thread_local unsigned next = 0;
        for (CoveredPixels& t : tables)
            if (t.mRgb == rgb)
                return t;
        CoveredPixels& t = tables[next++ % 4];
        t.mRgb = rgb;
        std::fill(std::begin(t.mPixels), std::end(t.mPixels), kUnknown);
        return t;
    }
    uint32_t operator()(unsigned coverage)
    {
        uint32_t& p = mPixels[coverage];
        if (p == kUnknown)
            p = SysFont::PixelFromBackings(plat::SystemFont::BlendCoverage(0x00FFFFFFu, mRgb, coverage),
                                           plat::SystemFont::BlendCoverage(0, mRgb, coverage));
        return p;
    }

private:
    static constexpr uint32_t kUnknown = 1; // no pixel of the route has a colour and alpha 0
    uint32_t mRgb = 0xFFFFFFFFu;
    uint32_t mPixels[256];
};

// Glyphs drawn together: consecutive glyphs whose boxes share columns, in the text's own row.
struct GlyphCluster {
    size_t first = 0, last = 0; // characters of the text
    long long pen = 0;          // the pen at the first
    long long x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool single = true;
};

} // namespace

SysFont::SysFont(const std::string& face, int pointSize, bool bold, bool italic, bool underline)
{
    CreateGdiFont(gImageRegistry, face, pointSize, 0, bold, italic, underline, false);
}

SysFont::SysFont(ImageRegistry* application, const std::string& face, int pointSize, int script, bool bold,
                 bool italic, bool underline)
{
    CreateGdiFont(application, face, pointSize, script, bold, italic, underline, true);
}

SysFont::SysFont(const SysFont& other) : Font()
{
    if (other.mHFont)
        mHFont = plat::SystemFont::Create(other.mHFont->Request());
    mApp = other.mApp;
    mAscent = other.mAscent;
    mHeight = other.mHeight;
    mDrawShadow = other.mDrawShadow;
    mSimulateBold = other.mSimulateBold;
}

SysFont::~SysFont() = default;

void SysFont::CreateGdiFont(ImageRegistry* application, const std::string& face, int pointSize, int script,
                            bool bold, bool italic, bool underline, bool deviceDpi)
{
    (void)deviceDpi;
    mApp = application;
    plat::FontRequest request;
    request.face = face;
    // A negative mHeight asks for the em mHeight; the size's sign is dropped
    // since the layer always works in em pixels.
    request.pixelHeight = std::abs(MulDiv(pointSize, kScreenDpi, 72));
    request.weight = bold ? 700 : 400;
    request.italic = italic;
    request.underline = underline;
    request.charset = script;
    mHFont = plat::SystemFont::Create(request);
    mAscent = mHFont ? mHFont->Metrics().ascent : 0;
    mHeight = mHFont ? mHFont->Metrics().height : 0;
    mDrawShadow = false;
    mSimulateBold = false;
}

Font* SysFont::Clone()
{
    return new SysFont(*this);
}

// The width of the widest line: CR, LF and CR LF each break a line.
int SysFont::GetStringWidth(const std::string& text)
{
    if (!mHFont)
        return 0;
    int widest = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        widest = std::max(widest, mHFont->TextWidth(std::string_view(text).substr(start, end - start)));
        if (end == text.size())
            break;
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return widest;
}

uint32_t SysFont::PixelFromBackings(uint32_t onWhite, uint32_t onBlack)
{
    onWhite &= 0x00FFFFFFu;
    onBlack &= 0x00FFFFFFu;
    if (onWhite == onBlack)
        return onWhite | 0xFF000000u;
    if (onWhite == 0x00FFFFFFu && onBlack == 0)
        return 0;
    uint32_t out = 0;
    uint32_t alpha = 255;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t w = (onWhite >> shift) & 0xFF;
        const uint32_t k = (onBlack >> shift) & 0xFF;
        const int d = static_cast<int>(k) - static_cast<int>(w) + 255;
        // d is 0 only for a channel that is white on white and black on
        // black: no coverage at all, so the pixel is transparent.
        if (d <= 0)
            return 0;
        out |= std::min<uint32_t>(255, k * 255 / static_cast<uint32_t>(d)) << shift;
        alpha = std::min(alpha, static_cast<uint32_t>(d));
    }
    return (std::min<uint32_t>(alpha, 255) << 24) | out;
}

void SysFont::DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color,
                         const Rect& clip)
{
    if (!g || !mHFont)
        return;
    const uint32_t rgb = (static_cast<uint32_t>(color.mRed & 0xFF) << 16) |
                         (static_cast<uint32_t>(color.mGreen & 0xFF) << 8) | static_cast<uint32_t>(color.mBlue & 0xFF);

    // A display surface: the text goes onto it directly, one line lower than the image route puts
    // it. A display image that can have no surface takes the image route rather than lose the text.
    auto* surface = dynamic_cast<SystemTextSurface*>(g->mDestImage);
    plat::PixelTarget target;
    if (surface != nullptr && surface->BeginSystemText(target)) {
        const float top = float(y - mAscent + 1);
        auto pass = [&](float dx, float dy, uint32_t passColor) {
            mHFont->DrawText(target, int(float(x) + g->mTransX + dx), int(top + g->mTransY + dy), text, passColor,
                             clip.mX, clip.mY, clip.mWidth, clip.mHeight);
        };
        if (mDrawShadow) {
            pass(1, 1, 0);
            if (mSimulateBold)
                pass(2, 1, 0);
        }
        pass(0, 0, rgb);
        if (mSimulateBold)
            pass(1, 0, rgb);
        surface->EndSystemText();
        return;
    }

    // A memory image: the text rendered over white and over black becomes an image with alpha.
    if (g->mDestImage == &Graphics::NullImage)
        return;
    const int w = GetStringWidth(text);
    const int h = mHeight;
    if (w <= 0 || h <= 0)
        return;
    if (DrawStraight(g, x, y, text, rgb, w, h))
        return;

    const size_t count = static_cast<size_t>(w) * h;
    std::vector<uint32_t> onWhite(count, 0x00FFFFFFu);
    std::vector<uint32_t> onBlack(count, 0);
    for (std::vector<uint32_t>* backing : {&onWhite, &onBlack}) {
        plat::PixelTarget rows{backing->data(), w, h, w};
        if (mDrawShadow) {
            mHFont->DrawText(rows, 1, 1, text, 0);
            if (mSimulateBold)
                mHFont->DrawText(rows, 2, 1, text, 0);
        }
        mHFont->DrawText(rows, 0, 0, text, rgb);
        if (mSimulateBold)
            mHFont->DrawText(rows, 1, 0, text, rgb);
    }

    MemoryImage image;
    image.Create(w, h);
    uint32_t* bits = image.GetPixels();
    if (!bits)
        return;
    for (size_t i = 0; i < count; ++i)
        bits[i] = PixelFromBackings(onWhite[i], onBlack[i]);
    image.MarkPixelsChanged();
    g->DrawImage(&image, x, y - mAscent);
}

} // namespace Vrim

namespace Vrim {

// The image route without its image, onto a plain memory image: each pixel the text covers is
// worked out as the route's image would hold it and blended as the image's blit would blend it.
// A pixel that one glyph covers takes its word from the coverage; one that several cover is
// blended over the two backings glyph after glyph, as the route renders it. False when it does not
// apply (shadow, bold, underline, a scaled or routed target, another draw mode, far positions,
// a glyph reaching back over earlier ones).
bool SysFont::DrawStraight(Graphics* g, int x, int y, const std::string& text, uint32_t rgb, int w, int h)
{
    Image* dest = g->mDestImage;
    if (mDrawShadow || mSimulateBold || mHFont->Request().underline || g->IsScaled() ||
        g->mDrawMode != DrawMode::Normal || typeid(*dest) != typeid(MemoryImage))
        return false;
    auto* target = static_cast<MemoryImage*>(dest);
    const float fx = float(x) + g->mTransX, fy = float(y - mAscent) + g->mTransY;
    if (!(std::fabs(fx) < 1e9f && std::fabs(fy) < 1e9f))
        return false;
    const long long X = static_cast<int>(fx), Y = static_cast<int>(fy);
    const Rect& clip = g->mClipRect;
    // The part of the image that reaches the target, in the image's own coordinates.
    const long long left = std::max<long long>(X, clip.mX), top = std::max<long long>(Y, clip.mY);
    const long long right = std::min<long long>(X + w, (long long)clip.mX + clip.mWidth);
    const long long bottom = std::min<long long>(Y + h, (long long)clip.mY + clip.mHeight);
    if (right <= left || bottom <= top)
        return true; // the image route draws nothing either
    const long long vx0 = std::max(left, 0LL) - X, vx1 = std::min<long long>(right, target->GetWidth()) - X;
    const long long vy0 = std::max(top, 0LL) - Y, vy1 = std::min<long long>(bottom, target->GetHeight()) - Y;

    thread_local std::vector<GlyphCluster> clusters;
    clusters.clear();
    long long pen = 0, before = LLONG_MIN; // the right edge of every cluster before the last
    const long long baseline = mHFont->Metrics().ascent;
    for (size_t i = 0; i < text.size(); ++i) {
        const plat::FontGlyph& glyph = mHFont->Glyph(static_cast<unsigned char>(text[i]));
        const long long gx = pen + glyph.left, gy = baseline - glyph.top;
        pen += glyph.advance;
        if (glyph.width <= 0 || glyph.height <= 0)
            continue;
        if (!clusters.empty() && gx < clusters.back().x1) {
            if (gx < before)
                return false;
            GlyphCluster& c = clusters.back();
            c.last = i;
            c.single = false;
            c.x0 = std::min(c.x0, gx);
            c.x1 = std::max(c.x1, gx + glyph.width);
            c.y0 = std::min(c.y0, gy);
            c.y1 = std::max(c.y1, gy + glyph.height);
            continue;
        }
        if (!clusters.empty())
            before = clusters.back().x1;
        clusters.push_back({i, i, pen - glyph.advance, gx, gx + glyph.width, gy, gy + glyph.height, true});
    }

    const Color& color = g->ImageColor();
    CoveredPixels& covered = CoveredPixels::For(rgb);
    thread_local std::vector<uint32_t> words, onWhite, onBlack;
    thread_local std::vector<uint8_t> touches, firstCoverage;
    for (const GlyphCluster& c : clusters) {
        const long long x0 = std::max(c.x0, vx0), x1 = std::min(c.x1, vx1);
        const long long y0 = std::max(c.y0, vy0), y1 = std::min(c.y1, vy1);
        if (x1 <= x0 || y1 <= y0)
            continue;
        const int bw = int(x1 - x0), bh = int(y1 - y0);
        const size_t n = size_t(bw) * size_t(bh);
        words.resize(n);
        if (c.single) {
            const plat::FontGlyph& glyph = mHFont->Glyph(static_cast<unsigned char>(text[c.first]));
            for (int row = 0; row < bh; ++row) {
                const uint8_t* cov = glyph.coverage.data() + size_t(y0 - c.y0 + row) * size_t(glyph.width) +
                                     size_t(x0 - c.x0);
                uint32_t* out = words.data() + size_t(row) * size_t(bw);
                for (int col = 0; col < bw; ++col)
                    out[col] = cov[col] ? covered(cov[col]) : 0;
            }
        } else {
            // Pixels one glyph covers take their word from the coverage; those two or more cover
            // are blended over white and over black glyph after glyph, as the route draws them.
            touches.assign(n, 0);
            firstCoverage.resize(n);
            onWhite.resize(n);
            onBlack.resize(n);
            long long glyphPen = c.pen;
            for (size_t k = c.first; k <= c.last; ++k) {
                const plat::FontGlyph& glyph = mHFont->Glyph(static_cast<unsigned char>(text[k]));
                const long long gx = glyphPen + glyph.left, gy = baseline - glyph.top;
                glyphPen += glyph.advance;
                const long long cx0 = std::max(gx, x0), cx1 = std::min(gx + glyph.width, x1);
                const long long cy0 = std::max(gy, y0), cy1 = std::min(gy + glyph.height, y1);
                for (long long py = cy0; py < cy1; ++py) {
                    const uint8_t* cov = glyph.coverage.data() + size_t(py - gy) * size_t(glyph.width);
                    const size_t row = size_t(py - y0) * size_t(bw) - size_t(x0);
                    for (long long px = cx0; px < cx1; ++px) {
                        const unsigned a = cov[px - gx];
                        if (!a)
                            continue;
                        const size_t i = row + size_t(px);
                        if (touches[i] == 0) {
                            firstCoverage[i] = uint8_t(a);
                        } else {
                            if (touches[i] == 1) {
                                onWhite[i] = plat::SystemFont::BlendCoverage(0x00FFFFFFu, rgb, firstCoverage[i]);
                                onBlack[i] = plat::SystemFont::BlendCoverage(0, rgb, firstCoverage[i]);
                            }
                            onWhite[i] = plat::SystemFont::BlendCoverage(onWhite[i], rgb, a);
                            onBlack[i] = plat::SystemFont::BlendCoverage(onBlack[i], rgb, a);
                        }
                        touches[i] = uint8_t(std::min(touches[i] + 1, 2));
                    }
                }
            }
            for (size_t i = 0; i < n; ++i)
                words[i] = touches[i] == 0 ? 0
                           : touches[i] == 1 ? covered(firstCoverage[i])
                                             : PixelFromBackings(onWhite[i], onBlack[i]);
        }
        target->BlendWords(int(X + x0), int(Y + y0), words.data(), size_t(bw), bw, bh, color);
    }
    target->MarkPixelsChanged();
    return true;
}

} // namespace Vrim
