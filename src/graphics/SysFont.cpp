#include "graphics/SysFont.h"
#include "graphics/SystemTextSurface.h"

#include "graphics/ImageRegistry.h"

#include "graphics/Color.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/Rect.h"
#include "platform/fonts/SystemFont.h"

#include <algorithm>
#include <cstdlib>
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
