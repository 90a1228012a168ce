/*
 * Each drawing operation draws nothing and appends one entry to a public list, in call order.
 * After the routing has run, a test can compare the names alone or look into single entries for
 * position, source, clip and one boolean. Images, colours, draw modes, vertices and matrices are
 * not kept. Nothing here resets the list or the scene counter, so a test that checks several steps
 * has to clear them itself. Closed scenes are counted apart from the list, so their place among
 * the draws is not recorded.
 */
#pragma once
// A renderer stand-in that records which of its operations the routing called, and with what.
#include <string>
#include <vector>

#include "display/D3DInterface.h"
#include "graphics/Rect.h"

namespace displaytest {

// The overrides fill this by position in braces: name, x, y, src, clip, hasClip, flag. Swapping
// the two booleans would still compile and give wrong records.
struct D3DCall {
    std::string name;
    float x = 0, y = 0;
    Vrim::Rect src, clip;
    bool hasClip = false;
    bool flag = false; // linear, bilinear, mirror or centered, as the operation has it
};

class RecordingD3D : public Vrim::D3DInterface {
public:
    std::vector<D3DCall> calls;
    std::string error;
    int closedScenes = 0;

    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const D3DCall& c : calls)
            out.push_back(c.name);
        return out;
    }

    void Blt(Vrim::Image*, float x, float y, const Vrim::Rect& src, const Vrim::Color&,
             Vrim::DrawMode, bool linear) override
    {
        calls.push_back({"Blt", x, y, src, {}, false, linear});
    }
    void BltClipped(Vrim::Image*, float x, float y, const Vrim::Rect& src, const Vrim::Rect& clip,
                    const Vrim::Color&, Vrim::DrawMode) override
    {
        calls.push_back({"BltClipped", x, y, src, clip, true, true});
    }
    void BltFlipped(Vrim::Image*, float x, float y, const Vrim::Rect& src, const Vrim::Color&,
                    Vrim::DrawMode, bool bilinear) override
    {
        calls.push_back({"BltFlipped", x, y, src, {}, false, bilinear});
    }
    void StretchBlt(Vrim::Image*, const Vrim::Rect& dest, const Vrim::Rect& src,
                    const Vrim::Rect& clip, const Vrim::Color&, Vrim::DrawMode, bool,
                    bool mirror) override
    {
        // Just the corner of dest is kept, not its size; the unnamed boolean before mirror is
        // dropped too.
        calls.push_back({"StretchBlt", float(dest.mX), float(dest.mY), src, clip, true, mirror});
    }
    void BltRotated(Vrim::Image*, float x, float y, const Vrim::Rect& clip, const Vrim::Color&,
                    Vrim::DrawMode, double, float, float, const Vrim::Rect& src) override
    {
        calls.push_back({"BltRotated", x, y, src, clip, true, true});
    }
    void BltTransformed(Vrim::Image*, const Vrim::Rect* clip, const Vrim::Color&, Vrim::DrawMode,
                        const Vrim::Rect& src, const Vrim::Matrix3x3&, bool, float tx, float ty,
                        bool centered) override
    {
        // A null clip is stored as a default Rect, so hasClip is what tells it from a real one.
        calls.push_back({"BltTransformed", tx, ty, src, clip ? *clip : Vrim::Rect(), clip != nullptr,
                         centered});
    }
    void DrawTexturedTriangles(const Vrim::TexVertex*, int, const Vrim::Color&, Vrim::DrawMode,
                               Vrim::Image*, float tx, float ty, bool,
                               const Vrim::Rect* clip) override
    {
        calls.push_back({"DrawTexturedTriangles", tx, ty, {}, clip ? *clip : Vrim::Rect(),
                         clip != nullptr, false});
    }
    void FillRect(const Vrim::Rect& rect, const Vrim::Color&, Vrim::DrawMode) override
    {
        // The filled rectangle goes in src, which keeps its size as well as its corner.
        calls.push_back({"FillRect", float(rect.mX), float(rect.mY), rect, {}, false, false});
    }
    void DrawLine(double x0, double y0, double, double, const Vrim::Color&,
                  Vrim::DrawMode) override
    {
        calls.push_back({"DrawLine", float(x0), float(y0), {}, {}, false, false});
    }
    void FillPolygon(const void*, int, const Vrim::Rect*, const Vrim::Color&, Vrim::DrawMode, int tx,
                     int ty) override
    {
        calls.push_back({"FillPolygon", float(tx), float(ty), {}, {}, false, false});
    }
    const std::string& ErrorText() const override { return error; }
    void CloseScene() override { ++closedScenes; }
};

} // namespace displaytest
