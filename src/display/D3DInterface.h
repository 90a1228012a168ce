#pragma once
#include <string>

#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/Rect.h"

namespace Vrim {

class Image;
class MemoryImage;
struct Matrix3x3;
struct TexVertex;

// The Direct3D renderer of the display, as the drawing routing and the presentation call it.
// Every operation of this base draws nothing: 3D drawing stays off until a device stands behind it.
class D3DInterface {
public:
    virtual ~D3DInterface() = default;

    virtual void Blt(Image* /*image*/, float /*x*/, float /*y*/, const Rect& /*src*/,
                     const Color& /*color*/, DrawMode /*drawMode*/, bool /*linear*/)
    {
    }
    virtual void BltClipped(Image* /*image*/, float /*x*/, float /*y*/, const Rect& /*src*/,
                            const Rect& /*clip*/, const Color& /*color*/, DrawMode /*drawMode*/)
    {
    }
    virtual void BltFlipped(Image* /*image*/, float /*x*/, float /*y*/, const Rect& /*src*/,
                            const Color& /*color*/, DrawMode /*drawMode*/, bool /*bilinear*/)
    {
    }
    virtual void StretchBlt(Image* /*image*/, const Rect& /*dest*/, const Rect& /*src*/,
                            const Rect& /*clip*/, const Color& /*color*/, DrawMode /*drawMode*/,
                            bool /*fastStretch*/, bool /*mirror*/)
    {
    }
    virtual void BltRotated(Image* /*image*/, float /*x*/, float /*y*/, const Rect& /*clip*/,
                            const Color& /*color*/, DrawMode /*drawMode*/, double /*angle*/,
                            float /*centerX*/, float /*centerY*/, const Rect& /*src*/)
    {
    }
    // clip may be null.
    virtual void BltTransformed(Image* /*image*/, const Rect* /*clip*/, const Color& /*color*/,
                                DrawMode /*drawMode*/, const Rect& /*src*/,
                                const Matrix3x3& /*matrix*/, bool /*bilinear*/, float /*tx*/,
                                float /*ty*/, bool /*centered*/)
    {
    }
    // Three vertices per triangle.
    virtual void DrawTexturedTriangles(const TexVertex* /*vertices*/, int /*triangleCount*/,
                                       const Color& /*color*/, DrawMode /*drawMode*/,
                                       Image* /*texture*/, float /*tx*/, float /*ty*/,
                                       bool /*bilinear*/)
    {
    }
    virtual void FillRect(const Rect& /*rect*/, const Color& /*color*/, DrawMode /*drawMode*/) {}
    virtual void DrawLine(double /*x0*/, double /*y0*/, double /*x1*/, double /*y1*/,
                          const Color& /*color*/, DrawMode /*drawMode*/)
    {
    }
    // points: count pairs of int32 x, y.
    virtual void FillPolygon(const void* /*points*/, int /*count*/, const Rect* /*clip*/,
                             const Color& /*color*/, DrawMode /*drawMode*/, int /*tx*/,
                             int /*ty*/)
    {
    }

    virtual bool TransformStackEmpty() const { return true; }
    // The last recorded Direct3D failure; empty while 3D drawing is sound.
    virtual const std::string& ErrorText() const { return mErrorText; }
    // Ends an open scene and clears the error text.
    virtual void CloseScene() {}
    virtual void RemoveImage(MemoryImage* /*image*/) {}
    virtual void ReleaseAll() {}

protected:
    std::string mErrorText;
};

} // namespace Vrim
