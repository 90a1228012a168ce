#pragma once
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/Image.h"
#include "graphics/Matrix3x3.h"
#include "graphics/Rect.h"
#include "graphics/TexVertex.h"
#include "graphics/Transform2D.h"

namespace Vrim {

class Font;

// The drawing state; copied by value.
class GraphicsState {
public:
    void CopyFrom(const GraphicsState& other) { *this = other; }

    Image* mDestImage = nullptr; // never null once constructed; not owned
    float mTransX = 0, mTransY = 0;
    float mScaleX = 1.0f, mScaleY = 1.0f;
    float mScaleOrigX = 0, mScaleOrigY = 0; // destination coordinates, translation included
    Rect mClipRect;
    Color mColor;                 // its alpha already multiplied by mAlphaScale
    Font* mFont = nullptr;        // not owned
    DrawMode mDrawMode = DrawMode::Normal;
    bool mTintImages = false;
    bool mUnfilteredStretch = false;
    bool mColorCodesEnabled = true;
    bool mBilinearFiltering = false;
    bool mAccelerated3D = false;
    float mAlphaScale = 1.0f;
    // The alpha last handed to SetColor, so that a factor of 0 can be taken out again.
    int32_t mUnscaledAlpha = 255;
};

// The drawing context: applies the state (translation, clip, colour, scale) and hands each draw
// to one operation of the destination image.
class Graphics : public GraphicsState {
public:
    // The target of a context built without an image: draws nothing, measures text.
    static Image NullImage;

    // Whether an image is the display's draw surface while the display is in 3D mode; the
    // display installs the test. Without one no image is.
    using Accelerated3DTest = bool (*)(Image* image);
    static void SetAccelerated3DTest(Accelerated3DTest test);
    static bool IsAccelerated3DTarget(Image* image);

    explicit Graphics(Image* destination = nullptr);
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics&) = delete;
    virtual ~Graphics() = default;

    Graphics* Clone() const;
    void PushState();
    void PopState();

    Font* GetFont() const { return mFont; }
    void SetFont(Font* font) { mFont = font; }
    void SetColor(const Color& color);
    const Color& GetColor() const { return mColor; }
    void SetAlphaScale(float scale);
    void SetDrawMode(DrawMode mode) { mDrawMode = mode; }
    void SetDrawMode(int mode) { mDrawMode = DrawMode(mode); }
    void SetTintImages(bool tint) { mTintImages = tint; }
    void SetUnfilteredStretch(bool unfiltered) { mUnfilteredStretch = unfiltered; }
    void SetBilinearFiltering(bool bilinear) { mBilinearFiltering = bilinear; }
    void SetColorCodesEnabled(bool enabled) { mColorCodesEnabled = enabled; }

    void Translate(int x, int y);
    void TranslateFloat(float x, float y);
    void SetScale(float sx, float sy, float originX, float originY);
    void IntersectClip(int x, int y, int w, int h);
    void ResetClip();

    void FillRect(int x, int y, int w, int h);
    void FillRect(const Rect& r) { FillRect(r.mX, r.mY, r.mWidth, r.mHeight); }
    // A one-pixel outline over columns x to x + w and rows y to y + h.
    void DrawRect(int x, int y, int w, int h);
    void DrawRect(const Rect& r) { DrawRect(r.mX, r.mY, r.mWidth, r.mHeight); }
    void DrawLine(int x1, int y1, int x2, int y2);
    // Clips to mClipRect; the upper point comes back first. False: nothing of the line remains.
    bool ClipLine(double& x1, double& y1, double& x2, double& y2) const;
    void DrawString(const std::string& text, int x, int y);

    void DrawImage(Image* image, int x, int y);
    void DrawImageRegion(Image* image, int x, int y, const Rect& source);
    void DrawImageFloat(Image* image, float x, float y);
    void DrawImageRegionFloat(Image* image, float x, float y, const Rect& source);
    void DrawImageStretched(Image* image, const Rect& destination, const Rect& source);
    void DrawImageFlipped(Image* image, int x, int y, const Rect& source, bool mirror);
    void DrawImageStretchedFlipped(Image* image, const Rect& destination, const Rect& source, bool mirror);
    // Angles in radians; the centre is relative to the drawn position. A null source is the whole image.
    void DrawImageRotatedFloat(Image* image, float x, float y, double angle, float centerX, float centerY,
                               const Rect* source = nullptr);
    void DrawImageRotatedAbout(Image* image, int x, int y, double angle, int centerX, int centerY,
                               const Rect* source = nullptr);
    void DrawImageRotated(Image* image, int x, int y, double angle, const Rect* source = nullptr);
    void DrawImageWithMatrix(Image* image, const Matrix3x3& matrix, const Rect& source, float x, float y);
    void DrawTexturedTriangle(Image* image, const TexVertex& v1, const TexVertex& v2, const TexVertex& v3);
    // A transform places the centre of the source at (x, y) plus its translations.
    void DrawImageWithTransform(Image* image, const Transform2D& transform, float x, float y);
    void DrawImageRegionWithTransform(Image* image, const Transform2D& transform, const Rect& source, float x,
                                      float y);
    void DrawImageWithTransformFloat(Image* image, const Transform2D& transform, float x, float y);
    void DrawImageRegionWithTransformFloat(Image* image, const Transform2D& transform, const Rect& source,
                                           float x, float y);
    void DrawImageCell(Image* image, int x, int y, int column, int row);
    void DrawImageCellIndex(Image* image, int x, int y, int cell);
    void DrawImageCellStretched(Image* image, const Rect& destination, int column, int row);
    void DrawImageCellIndexStretched(Image* image, const Rect& destination, int cell);
    // Corners keep their size; edges and centre are tiled.
    void DrawNineSliceRegion(const Rect& source, const Rect& destination, Image* image);
    void DrawNineSlice(const Rect& destination, Image* image);

    // Colour codes "^RRGGBB^", "^oldclr^" and "^^"; justification 0 centred, 1 right, else left.
    // Covers text[start, start + length) (length < 0: to the end); returns the width covered.
    // restoreColor is 0xAARRGGBB for "^oldclr^", -1 for the colour current at the call.
    int DrawColorCodedText(const std::string& text, int x, int y, int width, int justification = -1,
                           bool draw = true, int start = 0, int length = -1, int32_t restoreColor = -1);
    // Word-wrapped into rect.mWidth; returns the height used. lineSpacing -1: the font's;
    // maxChars < 0: no limit; *lastLineWidth is the indent of the first line on entry and the
    // width of the last line on return.
    int DrawWrappedText(const Rect& rect, const std::string& text, int lineSpacing = -1, int justification = -1,
                        int* maxWidthOut = nullptr, int maxChars = -1, int* lastLineWidth = nullptr);
    int MeasureWrappedTextHeight(int width, const std::string& text, int lineSpacing = -1,
                                 int* maxWidthOut = nullptr);

    bool IsScaled() const { return mScaleX != 1.0f || mScaleY != 1.0f; }
    // The colour images are drawn with: the colour when tinting, else white.
    const Color& ImageColor() const { return mTintImages ? mColor : Color::White; }

private:
    template <bool FloatPositions>
    void DrawTransformed(Image* image, const Transform2D& transform, const Rect& source, float x, float y);

    std::vector<GraphicsState> mStateStack; // newest last
};

} // namespace Vrim
