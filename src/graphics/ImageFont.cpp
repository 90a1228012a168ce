/*
 * Measures and draws text whose glyphs are cut out of layer images. The font data is shared
 * between fonts, while each font keeps its own active layers, chosen and scaled for its point
 * size, scale and tags. The setters merely mark those layers stale, and the next measurement or
 * drawing rebuilds them. Drawing first queues glyphs into buckets by drawing order and then
 * replays the buckets, so layers can overlap across a whole string. One lock guards the shared
 * queue and the rebuilding.
 */
#include "graphics/ImageFont.h"

#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelOps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <typeinfo>

namespace Vrim {

// The methods enter this lock again while they already hold it, for instance from
// GetCharWidthKerned through PrepareIfNeeded to PrepareActiveLayers, so it must let its holder in
// repeatedly.
SectionLock FontDrawLock;

namespace {

struct GlyphDrawCommand {
    Image* image;
    int x;
    int y;
    Rect source;
    // -1 keeps the mode that the Graphics has at the time of drawing.
    int drawMode;
    Color color;
    // The next command in the same bucket; null at the end of the list.
    GlyphDrawCommand* next;
    const ActiveFontLayer::Ink* ink; // the layer's inked glyphs when drawn straight into memory
    uint8_t ch;
};

// The pool and the order buckets, shared by every image font under FontDrawLock.
GlyphDrawCommand gGlyphPool[ImageFont::kGlyphPoolSize];
// Each bucket is a linked list through the pool. The last pointer lets a command be appended
// without a walk, which keeps text order within a bucket.
GlyphDrawCommand* gBucketFirst[256];
GlyphDrawCommand* gBucketLast[256];

// Ties the lock to a scope, so early returns release it too.
class DrawLockHold {
public:
    DrawLockHold() { FontDrawLock.Enter(); }
    ~DrawLockHold() { FontDrawLock.Leave(); }
    DrawLockHold(const DrawLockHold&) = delete;
    DrawLockHold& operator=(const DrawLockHold&) = delete;
};

// Toward zero, as a cast; values beyond the int range (absurd sizes in a
// font file) are held at its ends instead of overflowing.
int Trunc(double v)
{
    // The comparison is written negated so that a NaN, which fails every ordering test, also lands
    // here; it is the one value unequal to itself and becomes 0.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(v);
}

// A glyph's rectangle lies inside its image with a positive size; anything
// else (negative widths or origins from a font file) is not drawn.
bool RectInsideImage(const Rect& r, const Image* image)
{
    // The sums are made in 64 bits because an origin and a width near the int limit would overflow
    // and could pass the test.
    return image && r.mWidth > 0 && r.mHeight > 0 && r.mX >= 0 && r.mY >= 0 &&
           static_cast<long long>(r.mX) + r.mWidth <= image->GetWidth() &&
           static_cast<long long>(r.mY) + r.mHeight <= image->GetHeight();
}

bool Contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The memory image a Graphics draws into with MemoryImage's own blits (no display routing),
// unscaled; null otherwise.
MemoryImage* DirectTarget(Graphics* g)
{
    Image* dest = g->mDestImage;
    // The exact type is compared, since a derived class may override the blits that the direct
    // path bypasses. A scaled context is ruled out because ink is copied pixel for pixel.
    if (!dest || g->IsScaled() || typeid(*dest) != typeid(MemoryImage))
        return nullptr;
    return static_cast<MemoryImage*>(dest);
}

} // namespace

// A cached extract of a layer image that holds, for each glyph, just the box around its pixels of
// non-zero alpha. The boxes lie one after another in a single array. Image pointer, change count
// and size together tell whether the extract still matches the image.
struct ActiveFontLayer::Ink {
    struct Glyph {
        int dx = 0, dy = 0, w = 0, h = 0; // the inked box inside the glyph's rectangle
        size_t at = 0;                     // its first word in texels, rows of w words
    };
    const Image* image = nullptr;
    uint32_t changeCount = 0;
    int width = 0, height = 0;
    Glyph glyphs[256];
    std::vector<uint32_t> texels;
};

// Returns the cached ink, built anew if the image has changed since, or null when the layer has no
// memory image. The pointer holds until the next rebuild or until the layer goes away.
const ActiveFontLayer::Ink* ActiveFontLayer::GetInk()
{
    MemoryImage* image = AsMemoryImage(mImage);
    if (!image)
        return nullptr;
    if (mInk && mInk->image == image && mInk->changeCount == image->mChangeCount &&
        mInk->width == image->GetWidth() && mInk->height == image->GetHeight())
        return mInk.get();
    auto ink = std::make_unique<Ink>();
    ink->image = image;
    ink->changeCount = image->mChangeCount;
    ink->width = image->GetWidth();
    ink->height = image->GetHeight();
    PixelOps::WithTexels(image, [&](const auto& texels) {
        const size_t pitch = size_t(image->GetWidth());
        for (int c = 0; c < 256; ++c) {
            const Rect& r = mCharRects[c];
            if (!RectInsideImage(r, image))
                continue;
            auto at = [&](int x, int y) { return texels[size_t(r.mY + y) * pitch + size_t(r.mX + x)]; };
            // The bounds start inside out, so the first inked pixel sets all four and x1 stays at
            // -1 when there is none.
            int x0 = r.mWidth, x1 = -1, y0 = r.mHeight, y1 = -1;
            for (int y = 0; y < r.mHeight; ++y)
                for (int x = 0; x < r.mWidth; ++x)
                    if (at(x, y) >> 24) {
                        x0 = std::min(x0, x);
                        x1 = std::max(x1, x);
                        y0 = std::min(y0, y);
                        y1 = std::max(y1, y);
                    }
            // A blank glyph such as a space keeps its default box of width 0, which DrawGlyphInk
            // takes as nothing to paint.
            if (x1 < 0)
                continue;
            // Both bounds are inclusive: ink in columns 2 to 5 gives a width of 4. The current
            // array size is where this glyph's rows will begin.
            ink->glyphs[c] = {x0, y0, x1 - x0 + 1, y1 - y0 + 1, ink->texels.size()};
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    ink->texels.push_back(at(x, y));
        }
    });
    mInk = std::move(ink);
    return mInk.get();
}

namespace {

// A glyph drawn in the normal mode straight into a memory image: only its inked pixels, which
// are the only ones a normal blit of the whole rectangle changes, with the blit's clipping and
// arithmetic. False when the position is too far out for that arithmetic (the caller blits).
bool DrawGlyphInk(Graphics* g, MemoryImage* target, const GlyphDrawCommand& cmd, bool& changed)
{
    // True means that the glyph is dealt with, even if nothing had to be painted.
    if (!RectInsideImage(cmd.source, cmd.image))
        return true;
    const float fx = float(cmd.x) + g->mTransX, fy = float(cmd.y) + g->mTransY;
    // Keeps the casts to int below in range; a NaN position fails the test as well.
    if (!(std::fabs(fx) < 1e9f && std::fabs(fy) < 1e9f))
        return false;
    const long long X = static_cast<int>(fx), Y = static_cast<int>(fy);
    const long long right = X + cmd.source.mWidth, bottom = Y + cmd.source.mHeight;
    const Rect& clip = g->mClipRect;
    const long long clipRight = (long long)clip.mX + clip.mWidth, clipBottom = (long long)clip.mY + clip.mHeight;
    // The rectangle inside the clip: the blit is made (and the target marked) even when the
    // target's edges then cut it away.
    if (std::min(right, clipRight) <= std::max<long long>(X, clip.mX) ||
        std::min(bottom, clipBottom) <= std::max<long long>(Y, clip.mY))
        return true;
    // Marked before the test for ink, because a blit of a blank glyph would also mark its source
    // and count as a change.
    Image::MarkDrawn(cmd.image);
    changed = true;
    const ActiveFontLayer::Ink::Glyph& ink = cmd.ink->glyphs[cmd.ch];
    if (ink.w == 0)
        return true;
    const long long ix = X + ink.dx, iy = Y + ink.dy;
    // The visible part is the overlap of the ink box, the clip and the target; the bounds at 0 and
    // at the target's size keep the writes inside its buffer.
    const long long x0 = std::max({ix, (long long)clip.mX, 0LL});
    const long long x1 = std::min({ix + ink.w, right, clipRight, (long long)target->GetWidth()});
    const long long y0 = std::max({iy, (long long)clip.mY, 0LL});
    const long long y1 = std::min({iy + ink.h, bottom, clipBottom, (long long)target->GetHeight()});
    // The source pointer skips the ink that was cut off at the top and left. If the ink starts at
    // row -3, y0 is 0 and three rows of ink.w words are passed over.
    if (x1 > x0 && y1 > y0)
        target->BlendWords(int(x0), int(y0),
                           cmd.ink->texels.data() + ink.at + size_t(y0 - iy) * size_t(ink.w) + size_t(x0 - ix),
                           size_t(ink.w), int(x1 - x0), int(y1 - y0), cmd.color);
    return true;
}

} // namespace

// A layer that uses the shared image just copies the pointer. One that owns a scaled image gets
// its own duplicate, and mImage is turned to it; otherwise it would dangle once the other layer is
// gone. The ink is not copied and is built again on demand.
ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other)
    : mBaseLayer(other.mBaseLayer), mImage(other.mImage)
{
    std::copy(std::begin(other.mCharRects), std::end(other.mCharRects), std::begin(mCharRects));
    if (other.mOwnedImage) {
        auto* source = AsMemoryImage(other.mOwnedImage.get());
        auto copy = std::make_unique<MemoryImage>();
        if (source && source->GetPixels())
            copy->SetPixels(source->GetPixels(), source->GetWidth(), source->GetHeight(), true);
        copy->CopyGridFrom(*other.mOwnedImage);
        copy->ConvertToPalette();
        mImage = copy.get();
        mOwnedImage = std::move(copy);
    }
}

ImageFont::ImageFont(ImageRegistry* app, const std::string& descriptorPath)
{
    mFontData = new FontData();
    // Each font holds one reference to the data, which the destructor gives back.
    mFontData->AddRef();
    mFontData->LoadDescriptorFile(app, descriptorPath);
    // Has to follow the loading, which can set the default size.
    mPointSize = mFontData->mDefaultPointSize;
    PrepareActiveLayers();
    mLayersPrepared = true;
}

ImageFont::ImageFont(Image* image, const std::string& widthsPath)
{
    mFontData = new FontData();
    mFontData->AddRef();
    (void)mFontData->LoadFromImageAndWidths(image, widthsPath);  // the data keeps the outcome (mLoaded)
    mPointSize = mFontData->mDefaultPointSize;
    PrepareActiveLayers();
    mLayersPrepared = true;
}

// Shares the font data but copies the active layers, whose base pointers stay valid because they
// point into that same data. If the other font's layers are stale they are not copied, and the new
// font prepares its own at first use.
ImageFont::ImageFont(const ImageFont& other) : Font(other)
{
    DrawLockHold hold;
    mFontData = other.mFontData;
    mFontData->AddRef();
    mTags = other.mTags;
    mPointSize = other.mPointSize;
    mScale = other.mScale;
    mWhiteGlyphs = other.mWhiteGlyphs;
    mLayersPrepared = other.mLayersPrepared;
    if (mLayersPrepared) {
        for (const ActiveFontLayer& layer : other.mActiveLayers)
            mActiveLayers.push_back(layer);
    }
}

ImageFont::~ImageFont()
{
    // The active layers point into the font data, so they go before the reference that may be the
    // last one.
    mActiveLayers.clear();
    mTags.clear();
    mFontData->Release();
}

Font* ImageFont::Clone()
{
    return new ImageFont(*this);
}

// Picks the layers that suit the current size and tags, gives each a glyph image at the right
// scale and merges their metrics. It does not set mLayersPrepared; the callers do. Data that
// failed to load leaves the font without layers.
void ImageFont::PrepareActiveLayers()
{
    DrawLockHold hold;
    if (!mFontData->mLoaded)
        return;
    mActiveLayers.clear();
    mAscent = mAscentPadding = mHeight = mLineSpacingOffset = 0;
    bool first = true;
    for (FontLayer& layer : mFontData->mLayers) {
        // Both limits are inclusive, and a maximum of -1 means no upper limit.
        if (mPointSize < layer.mMinPointSize)
            continue;
        if (layer.mMaxPointSize != -1 && mPointSize > layer.mMaxPointSize)
            continue;
        // A layer fits if the font has all its required tags and none of its excluded ones.
        bool tagsFit = true;
        for (const std::string& tag : layer.mRequiredTags)
            tagsFit = tagsFit && Contains(mTags, tag);
        for (const std::string& tag : mTags)
            tagsFit = tagsFit && !Contains(layer.mExcludedTags, tag);
        if (!tagsFit)
            continue;

        mActiveLayers.emplace_back();
        ActiveFontLayer& active = mActiveLayers.back();
        // Points into the data's layer list, so that list must not be rearranged while layers are
        // active.
        active.mBaseLayer = &layer;
        double f = 1.0;
        Image* layerImage = layer.mImage.GetImage();
        // At its natural size a layer uses the shared image and rectangles directly. A layer point
        // size of 0 means that it has no size of its own and follows the scale alone.
        if (mScale == 1.0 && (layer.mPointSize == 0 || layer.mPointSize == mPointSize)) {
            active.mImage = layerImage;
            for (int c = 0; c < 256; ++c)
                active.mCharRects[c] = layer.mChars[c].mImageRect;
        } else {
            // A layer made for size 10 in a font of size 20 and scale 1.5 is enlarged by 20 * 1.5
            // / 10 = 3.
            f = layer.mPointSize != 0 ? mPointSize * mScale / layer.mPointSize : mScale;
            auto owned = std::make_unique<MemoryImage>();
            MemoryImage* image = owned.get();
            active.mImage = image;
            active.mOwnedImage = std::move(owned);
            // Negative sizes (a negative point size or rectangle) become empty glyphs.
            long long x = 0;
            int tallest = 0;
            // The first pass lays the scaled glyphs side by side in one row to find the image's
            // size; the pixels can be filled in only once it has been created.
            for (int c = 0; c < 256; ++c) {
                const Rect& src = layer.mChars[c].mImageRect;
                const int w = std::max(0, Trunc(src.mWidth * f));
                const int h = std::max(0, Trunc(src.mHeight * f));
                active.mCharRects[c] = Rect(static_cast<int>(x), 0, w, h);
                x += w;
                tallest = std::max(tallest, h);
            }
            image->Create(static_cast<int>(x), tallest);
            if (layerImage && image->GetPixels()) {
                const Rect clip(0, 0, image->GetWidth(), image->GetHeight());
                for (int c = 0; c < 256; ++c) {
                    const Rect& src = layer.mChars[c].mImageRect;
                    const Rect& dst = active.mCharRects[c];
                    if (dst.mWidth > 0 && dst.mHeight > 0 && RectInsideImage(src, layerImage))
                        image->StretchBlt(layerImage, dst, src, clip, Color::White, DrawMode::Normal, false);
                }
                if (mWhiteGlyphs) {
                    uint32_t* bits = image->GetPixels();
                    const size_t n = static_cast<size_t>(image->GetWidth()) * image->GetHeight();
                    // The OR leaves alpha alone and makes the colour white, so the tint at drawing
                    // time decides the colour by itself.
                    for (size_t i = 0; i < n; ++i)
                        bits[i] |= 0x00FFFFFFu;
                    image->MarkPixelsChanged();
                }
            }
            image->ConvertToPalette();
        }

        const int layerAscent = Trunc(layer.mAscent * f);
        const int layerHeight = Trunc((layer.mHeight != 0 ? layer.mHeight : layer.mDefaultHeight) * f);
        const int layerPadding = Trunc(layer.mAscentPadding * f);
        const int layerSpacing = Trunc(layer.mLineSpacingOffset * f);
        mAscent = std::max(mAscent, layerAscent);
        mHeight = std::max(mHeight, layerHeight);
        // The smallest padding wins, so the first layer must set it outright: compared with the
        // initial 0, a positive padding would be lost. The spacing needs the same for negative
        // values.
        mAscentPadding = first ? layerPadding : std::min(mAscentPadding, layerPadding);
        mLineSpacingOffset = first ? layerSpacing : std::max(mLineSpacingOffset, layerSpacing);
        first = false;
    }
}

void ImageFont::PrepareIfNeeded()
{
    DrawLockHold hold;
    if (!mLayersPrepared) {
        PrepareActiveLayers();
        mLayersPrepared = true;
    }
}

// Kerning is looked up between neighbours, so the sum can differ from that of the single character
// widths.
int ImageFont::GetStringWidth(const std::string& text)
{
    int width = 0;
    char previous = 0;
    for (char c : text) {
        width += GetCharWidthKerned(c, previous);
        previous = c;
    }
    return width;
}

int ImageFont::GetCharWidth(char c)
{
    return GetCharWidthKerned(c, 0);
}

// Gives the character's width plus the kerning and spacing towards the one before it, taken from
// the layer where that sum is largest. A previous of 0 means the start of a string, where no
// kerning applies.
int ImageFont::GetCharWidthKerned(char c, char previous)
{
    DrawLockHold hold;
    PrepareIfNeeded();
    const double size = mPointSize * mScale;
    const uint8_t ch = mFontData->mCharMap[static_cast<uint8_t>(c)];
    const uint8_t prev = previous == 0 ? 0 : mFontData->mCharMap[static_cast<uint8_t>(previous)];
    bool any = false;
    int widest = 0;
    for (const ActiveFontLayer& active : mActiveLayers) {
        const FontLayer& layer = *active.mBaseLayer;
        int w = 0;
        int k = 0;
        if (layer.mPointSize != 0) {
            // Width and kerning are cut to whole pixels separately: width 7 at size 15 in a layer
            // made for 10 is 10.5 and counts as 10.
            w = Trunc(layer.mChars[ch].mWidth * size / layer.mPointSize);
            if (prev != 0)
                k = Trunc((layer.mChars[prev].mKerning[ch] + layer.mSpacing) * size / layer.mPointSize);
        } else {
            w = Trunc(layer.mChars[ch].mWidth * mScale);
            if (prev != 0)
                k = Trunc((layer.mChars[prev].mKerning[ch] + layer.mSpacing) * mScale);
        }
        // The first layer's sum is taken as it is, so a negative one is not raised to 0.
        widest = any ? std::max(widest, w + k) : w + k;
        any = true;
    }
    return widest;
}

void ImageFont::DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color,
                           const Rect& clip)
{
    DrawStringLayered(g, x, y, text, color, clip, nullptr, nullptr);
}

// The first pass walks the text, works out position and colour of each glyph in each layer and
// queues it; the second draws the buckets from lowest to highest. The tint flag, draw mode and
// colour of the Graphics are borrowed on the way and put back. Without loaded data nothing is
// drawn and the width is 0.
void ImageFont::DrawStringLayered(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                  const Rect& clip, std::vector<Rect>* drawnRects, int* widthOut)
{
    (void)clip;   // glyphs are clipped by the Graphics
    DrawLockHold hold;
    // The lists still point at commands from the previous string, whose pool entries are about to
    // be overwritten.
    std::fill(std::begin(gBucketFirst), std::end(gBucketFirst), nullptr);
    std::fill(std::begin(gBucketLast), std::end(gBucketLast), nullptr);
    if (drawnRects)
        drawnRects->clear();
    if (!mFontData->mLoaded) {
        if (widthOut)
            *widthOut = 0;
        return;
    }
    PrepareIfNeeded();
    const bool oldTint = g->mTintImages;
    // Images are drawn in white unless tinting is on, so the glyph colours need this flag.
    g->mTintImages = true;

    // Straight into a memory image, each layer's glyphs go by their inked pixels.
    MemoryImage* target = DirectTarget(g);
    constexpr int kInkLayers = 8;
    const ActiveFontLayer::Ink* inks[kInkLayers] = {};
    if (target) {
        int n = 0;
        for (ActiveFontLayer& active : mActiveLayers) {
            if (n == kInkLayers)
                break;
            // A layer whose image is the target itself gets no ink and takes the ordinary blit, as
            // do layers beyond the eighth.
            inks[n++] = active.mImage == target ? nullptr : active.GetInk();
        }
    }

    int used = 0;
    int pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = mFontData->mCharMap[static_cast<uint8_t>(text[i])];
        const uint8_t next = i + 1 < text.size() ? mFontData->mCharMap[static_cast<uint8_t>(text[i + 1])] : 0;
        int right = pen;
        int layerIndex = 0;
        for (const ActiveFontLayer& active : mActiveLayers) {
            const ActiveFontLayer::Ink* ink = layerIndex < kInkLayers ? inks[layerIndex] : nullptr;
            ++layerIndex;
            // Once the pool is full no more glyphs are queued and the pen stands still, so the
            // reported width covers the queued ones only.
            if (used >= kGlyphPoolSize)
                break;
            const FontLayer& layer = *active.mBaseLayer;
            const FontCharRecord& record = layer.mChars[c];
            double f = mScale;
            if (layer.mPointSize != 0)
                f *= static_cast<double>(mPointSize) / layer.mPointSize;
            int gx, gy, advance, kern;
            if (f == 1.0) {
                gx = pen + record.mOffsetX + layer.mOffsetX;
                gy = y + record.mOffsetY - layer.mAscent + layer.mOffsetY;
                advance = record.mWidth;
                // Drawing adds the kerning after the left glyph of a pair, whereas
                // GetCharWidthKerned adds it before the right one; both count the same pairs.
                kern = next != 0 ? record.mKerning[next] + layer.mSpacing : 0;
            } else {
                // The combined offset is scaled first and cut to a whole pixel once, so rounding
                // errors of its parts do not add up.
                gx = pen + Trunc((record.mOffsetX + layer.mOffsetX) * f);
                gy = y - Trunc((layer.mAscent - record.mOffsetY - layer.mOffsetY) * f);
                advance = Trunc(record.mWidth * f);
                kern = next != 0 ? Trunc((record.mKerning[next] + layer.mSpacing) * f) : 0;
            }
            // Multiplies, then adds, then caps at 255: value 200 with multiplier 128 and addend 10
            // gives 100 + 10 = 110.
            auto channel = [](int value, int mult, int add) {
                return static_cast<int>(std::min<long long>(255, static_cast<long long>(value) * mult / 255 + add));
            };
            const Color glyphColor(channel(color.mRed, layer.mColorMult.mRed, layer.mColorAdd.mRed),
                                   channel(color.mGreen, layer.mColorMult.mGreen, layer.mColorAdd.mGreen),
                                   channel(color.mBlue, layer.mColorMult.mBlue, layer.mColorAdd.mBlue),
                                   channel(color.mAlpha, layer.mColorMult.mAlpha, layer.mColorAdd.mAlpha));
            // Orders from -128 to 127 map to buckets 0 to 255, and those beyond are held at the
            // ends. Lower orders are drawn first and so lie underneath.
            const int bucket = std::clamp(record.mOrder + layer.mBaseOrder + 128, 0, 255);

            GlyphDrawCommand& cmd = gGlyphPool[used++];
            cmd = {active.mImage, gx, gy, active.mCharRects[c], layer.mDrawMode, glyphColor, nullptr, ink, c};
            // Appended at the tail, so within a bucket later characters are drawn over earlier
            // ones.
            if (gBucketLast[bucket])
                gBucketLast[bucket]->next = &cmd;
            else
                gBucketFirst[bucket] = &cmd;
            gBucketLast[bucket] = &cmd;
            if (drawnRects)
                drawnRects->push_back(Rect(gx, gy, cmd.source.mWidth, cmd.source.mHeight));
            // The pen follows the layer that reaches furthest, and since right starts at the pen
            // it cannot move backwards.
            right = std::max(right, pen + advance + kern);
        }
        pen = right;
    }
    if (widthOut)
        *widthOut = pen - x;

    const Color oldColor = g->mColor;
    bool changed = false;
    for (int bucket = 0; bucket < 256; ++bucket) {
        for (GlyphDrawCommand* cmd = gBucketFirst[bucket]; cmd; cmd = cmd->next) {
            const DrawMode oldMode = g->mDrawMode;
            const DrawMode mode = cmd->drawMode != -1 ? static_cast<DrawMode>(cmd->drawMode) : oldMode;
            // The ink path covers the normal mode alone; for other modes, or a position it turns
            // down, the glyph goes on to the blit below.
            if (cmd->ink && mode == DrawMode::Normal && DrawGlyphInk(g, target, *cmd, changed))
                continue;
            if (changed) {
                // The blits below see the pixels drawn so far as changed, as they would have been.
                target->MarkPixelsChanged();
                changed = false;
            }
            if (cmd->drawMode != -1)
                g->mDrawMode = static_cast<DrawMode>(cmd->drawMode);
            g->mColor = cmd->color;
            // Checked here because the queue also takes glyphs with empty or invalid rectangles,
            // which still count for the pen.
            if (RectInsideImage(cmd->source, cmd->image))
                g->DrawImageRegion(cmd->image, cmd->x, cmd->y, cmd->source);
            g->mDrawMode = oldMode;
        }
    }
    // Direct drawing leaves the target unmarked until now, so a whole run of glyphs counts as one
    // change.
    if (changed)
        target->MarkPixelsChanged();
    g->mColor = oldColor;
    g->mTintImages = oldTint;
}

void ImageFont::SetPointSize(int pointSize)
{
    DrawLockHold hold;
    mPointSize = pointSize;
    // The layers are not rebuilt here, so several settings changed in a row cost one rebuild at
    // the next use.
    mLayersPrepared = false;
}

int ImageFont::GetPointSize()
{
    return mPointSize;
}

void ImageFont::SetScale(double scale)
{
    DrawLockHold hold;
    mScale = scale;
    mLayersPrepared = false;
}

int ImageFont::GetDefaultPointSize()
{
    return mFontData->mDefaultPointSize;
}

// Tags are kept in upper case, which makes matching independent of the caller's spelling. A tag
// already present gives false and leaves the layers as they are.
bool ImageFont::AddTag(const std::string& tag)
{
    DrawLockHold hold;
    if (HasTag(tag))
        return false;
    mTags.push_back(UpperCase(tag));
    mLayersPrepared = false;
    return true;
}

bool ImageFont::RemoveTag(const std::string& tag)
{
    DrawLockHold hold;
    auto it = std::find(mTags.begin(), mTags.end(), UpperCase(tag));
    if (it == mTags.end())
        return false;
    mTags.erase(it);
    mLayersPrepared = false;
    return true;
}

bool ImageFont::HasTag(const std::string& tag)
{
    return Contains(mTags, UpperCase(tag));
}

// An unknown name gives an empty string, which a caller cannot tell from a define whose text is
// empty.
std::string ImageFont::GetDefineText(const std::string& name)
{
    DataElement* define = mFontData->LookUpDefine(name);
    return define ? DescParser::ElementToText(*define) : std::string();
}

} // namespace Vrim
