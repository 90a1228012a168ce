#pragma once

#include "files/Utilities.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "graphics/Rect.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Vrim {

class FontData;
class Image;
struct FontLayer;
class ImageRegistry;

// Serialises all layered drawing (the glyph pool is shared by every image
// font) and the preparation of active layers, which the loading thread and
// the main thread may both run on fonts of one data.
extern SectionLock FontDrawLock;

// A layer of the font data that is active for an ImageFont's size and tags,
// with its glyph image rescaled when the font is used at another size.
class ActiveFontLayer {
public:
    ActiveFontLayer() = default;
    // A rescaled image is duplicated, so that each copy owns its own.
    ActiveFontLayer(const ActiveFontLayer& other);
    ActiveFontLayer(ActiveFontLayer&& other) noexcept = default;
    ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;
    virtual ~ActiveFontLayer() = default;

    bool OwnsImage() const { return mOwnedImage != nullptr; }

    FontLayer* mBaseLayer = nullptr;
    Image* mImage = nullptr;  // the layer's image, or the owned rescaled copy
    std::unique_ptr<Image> mOwnedImage;
    Rect mCharRects[256];

    // The glyphs cut to their inked pixels, as words, for drawing straight into memory images:
    // made on first use and again after the image changes; null when the image is no memory image.
    struct Ink;
    const Ink* GetInk();

private:
    std::unique_ptr<Ink> mInk;
};

// The layered bitmap font built from a font descriptor.
class ImageFont : public Font {
public:
    ImageFont(ImageRegistry* app, const std::string& descriptorPath);
    ImageFont(Image* image, const std::string& widthsPath);
    ImageFont(const ImageFont& other);
    ImageFont& operator=(const ImageFont&) = delete;
    ~ImageFont() override;

    int GetStringWidth(const std::string& text) override;
    int GetCharWidth(char c) override;
    int GetCharWidthKerned(char c, char previous) override;
    void DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color,
                    const Rect& clip) override;
    Font* Clone() override;

    virtual void PrepareActiveLayers();
    // drawnRects receives the destination rectangle of every glyph queued.
    virtual void DrawStringLayered(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                   const Rect& clip, std::vector<Rect>* drawnRects, int* widthOut);
    virtual void SetPointSize(int pointSize);
    virtual int GetPointSize();
    virtual void SetScale(double scale);
    virtual int GetDefaultPointSize();
    virtual bool AddTag(const std::string& tag);
    virtual bool RemoveTag(const std::string& tag);
    virtual bool HasTag(const std::string& tag);
    virtual std::string GetDefineText(const std::string& name);
    virtual void PrepareIfNeeded();

    FontData* mFontData = nullptr;
    int mPointSize = 0;
    std::vector<std::string> mTags;   // upper-cased
    bool mLayersPrepared = true;
    std::list<ActiveFontLayer> mActiveLayers;
    double mScale = 1.0;
    bool mWhiteGlyphs = false;

    // Records of the shared glyph pool; a line holds at most this many glyph layers.
    static constexpr int kGlyphPoolSize = 4096;
};

} // namespace Vrim
