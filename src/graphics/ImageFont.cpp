#include "graphics/ImageFont.h"

#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

#include <algorithm>
#include <climits>

namespace Vrim {

SectionLock FontDrawLock;

namespace {

struct GlyphDrawCommand {
    Image* image;
    int x;
    int y;
    Rect source;
    int drawMode;
    Color color;
    GlyphDrawCommand* next;
};

// The pool and the order buckets, shared by every image font under FontDrawLock.
GlyphDrawCommand gGlyphPool[ImageFont::kGlyphPoolSize];
GlyphDrawCommand* gBucketFirst[256];
GlyphDrawCommand* gBucketLast[256];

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
    return image && r.mWidth > 0 && r.mHeight > 0 && r.mX >= 0 && r.mY >= 0 &&
           static_cast<long long>(r.mX) + r.mWidth <= image->GetWidth() &&
           static_cast<long long>(r.mY) + r.mHeight <= image->GetHeight();
}

bool Contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other)
    : mBaseLayer(other.mBaseLayer), mImage(other.mImage), mOwnsImage(other.mOwnsImage)
{
    std::copy(std::begin(other.mCharRects), std::end(other.mCharRects), std::begin(mCharRects));
    if (mOwnsImage && other.mImage) {
        auto* source = AsMemoryImage(other.mImage);
        auto* copy = new MemoryImage();
        if (source && source->GetPixels())
            copy->SetPixels(source->GetPixels(), source->GetWidth(), source->GetHeight(), true);
        copy->CopyGridFrom(*other.mImage);
        copy->ConvertToPalette();
        mImage = copy;
    }
}

ActiveFontLayer::~ActiveFontLayer()
{
    if (mOwnsImage)
        delete mImage;
}

ImageFont::ImageFont(ImageRegistry* app, const std::string& descriptorPath)
{
    mFontData = new FontData();
    mFontData->AddRef();
    mFontData->LoadDescriptorFile(app, descriptorPath);
    mPointSize = mFontData->mDefaultPointSize;
    PrepareActiveLayers();
    mLayersPrepared = true;
}

ImageFont::ImageFont(Image* image, const std::string& widthsPath)
{
    mFontData = new FontData();
    mFontData->AddRef();
    mFontData->LoadFromImageAndWidths(image, widthsPath);
    mPointSize = mFontData->mDefaultPointSize;
    PrepareActiveLayers();
    mLayersPrepared = true;
}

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
    mActiveLayers.clear();
    mTags.clear();
    mFontData->Release();
}

Font* ImageFont::Clone()
{
    return new ImageFont(*this);
}

void ImageFont::PrepareActiveLayers()
{
    DrawLockHold hold;
    if (!mFontData->mLoaded)
        return;
    mActiveLayers.clear();
    mAscent = mAscentPadding = mHeight = mLineSpacingOffset = 0;
    bool first = true;
    for (FontLayer& layer : mFontData->mLayers) {
        if (mPointSize < layer.mMinPointSize)
            continue;
        if (layer.mMaxPointSize != -1 && mPointSize > layer.mMaxPointSize)
            continue;
        bool tagsFit = true;
        for (const std::string& tag : layer.mRequiredTags)
            tagsFit = tagsFit && Contains(mTags, tag);
        for (const std::string& tag : mTags)
            tagsFit = tagsFit && !Contains(layer.mExcludedTags, tag);
        if (!tagsFit)
            continue;

        mActiveLayers.emplace_back();
        ActiveFontLayer& active = mActiveLayers.back();
        active.mBaseLayer = &layer;
        double f = 1.0;
        Image* layerImage = layer.mImage.GetImage();
        if (mScale == 1.0 && (layer.mPointSize == 0 || layer.mPointSize == mPointSize)) {
            active.mImage = layerImage;
            for (int c = 0; c < 256; ++c)
                active.mCharRects[c] = layer.mChars[c].mImageRect;
        } else {
            f = layer.mPointSize != 0 ? mPointSize * mScale / layer.mPointSize : mScale;
            auto* image = new MemoryImage();
            active.mImage = image;
            active.mOwnsImage = true;
            // Negative sizes (a negative point size or rectangle) become empty glyphs.
            long long x = 0;
            int tallest = 0;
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
            w = Trunc(layer.mChars[ch].mWidth * size / layer.mPointSize);
            if (prev != 0)
                k = Trunc((layer.mChars[prev].mKerning[ch] + layer.mSpacing) * size / layer.mPointSize);
        } else {
            w = Trunc(layer.mChars[ch].mWidth * mScale);
            if (prev != 0)
                k = Trunc((layer.mChars[prev].mKerning[ch] + layer.mSpacing) * mScale);
        }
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

void ImageFont::DrawStringLayered(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                  const Rect& clip, std::vector<Rect>* drawnRects, int* widthOut)
{
    (void)clip;   // glyphs are clipped by the Graphics
    DrawLockHold hold;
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
    g->mTintImages = true;

    int used = 0;
    int pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = mFontData->mCharMap[static_cast<uint8_t>(text[i])];
        const uint8_t next = i + 1 < text.size() ? mFontData->mCharMap[static_cast<uint8_t>(text[i + 1])] : 0;
        int right = pen;
        for (const ActiveFontLayer& active : mActiveLayers) {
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
                kern = next != 0 ? record.mKerning[next] + layer.mSpacing : 0;
            } else {
                gx = pen + Trunc((record.mOffsetX + layer.mOffsetX) * f);
                gy = y - Trunc((layer.mAscent - record.mOffsetY - layer.mOffsetY) * f);
                advance = Trunc(record.mWidth * f);
                kern = next != 0 ? Trunc((record.mKerning[next] + layer.mSpacing) * f) : 0;
            }
            auto channel = [](int value, int mult, int add) {
                return static_cast<int>(std::min<long long>(255, static_cast<long long>(value) * mult / 255 + add));
            };
            const Color glyphColor(channel(color.mRed, layer.mColorMult.mRed, layer.mColorAdd.mRed),
                                   channel(color.mGreen, layer.mColorMult.mGreen, layer.mColorAdd.mGreen),
                                   channel(color.mBlue, layer.mColorMult.mBlue, layer.mColorAdd.mBlue),
                                   channel(color.mAlpha, layer.mColorMult.mAlpha, layer.mColorAdd.mAlpha));
            const int bucket = std::clamp(record.mOrder + layer.mBaseOrder + 128, 0, 255);

            GlyphDrawCommand& cmd = gGlyphPool[used++];
            cmd = {active.mImage, gx, gy, active.mCharRects[c], layer.mDrawMode, glyphColor, nullptr};
            if (gBucketLast[bucket])
                gBucketLast[bucket]->next = &cmd;
            else
                gBucketFirst[bucket] = &cmd;
            gBucketLast[bucket] = &cmd;
            if (drawnRects)
                drawnRects->push_back(Rect(gx, gy, cmd.source.mWidth, cmd.source.mHeight));
            right = std::max(right, pen + advance + kern);
        }
        pen = right;
    }
    if (widthOut)
        *widthOut = pen - x;

    const Color oldColor = g->mColor;
    for (int bucket = 0; bucket < 256; ++bucket) {
        for (GlyphDrawCommand* cmd = gBucketFirst[bucket]; cmd; cmd = cmd->next) {
            const DrawMode oldMode = g->mDrawMode;
            if (cmd->drawMode != -1)
                g->mDrawMode = static_cast<DrawMode>(cmd->drawMode);
            g->mColor = cmd->color;
            if (RectInsideImage(cmd->source, cmd->image))
                g->DrawImageRegion(cmd->image, cmd->x, cmd->y, cmd->source);
            g->mDrawMode = oldMode;
        }
    }
    g->mColor = oldColor;
    g->mTintImages = oldTint;
}

void ImageFont::SetPointSize(int pointSize)
{
    DrawLockHold hold;
    mPointSize = pointSize;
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

std::string ImageFont::GetDefineText(const std::string& name)
{
    DataElement* define = mFontData->LookUpDefine(name);
    return define ? DescParser::ElementToText(*define) : std::string();
}

} // namespace Vrim
