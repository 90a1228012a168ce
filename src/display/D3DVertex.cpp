/*
 * Keeps vertices in a growing list that starts in storage inside the object, and cuts convex
 * polygons against one border at a time. Each pass hands neighbouring vertex pairs to an edge
 * step, which appends the surviving points to a second list. Since passes append, a caller empties
 * the target first and alternates between two lists. Borders are chosen by component number, so
 * the same code cuts in screen and in texture space.
 */
#include "display/D3DVertex.h"

#include <algorithm>

namespace Vrim {

VertexList::VertexList(const VertexList& other) { *this = other; }

VertexList& VertexList::operator=(const VertexList& other)
{
    if (this == &other)
        return *this;
    // Emptied first so that Reserve does not copy old vertices about to be overwritten.
    mCount = 0;
    Reserve(other.mCount);
    std::copy(other.mData, other.mData + other.mCount, mData);
    mCount = other.mCount;
    return *this;
}

VertexList::~VertexList()
{
    if (mData != mInner)
        delete[] mData;
}

void VertexList::Reserve(int n)
{
    if (mCapacity >= n)
        return;
    // The new storage is filled before the old is freed; the inner array is never deleted.
    auto* storage = new TLVertex[size_t(n)];
    std::copy(mData, mData + mCount, storage);
    if (mData != mInner)
        delete[] mData;
    mData = storage;
    mCapacity = n;
}

void VertexList::Add(const TLVertex& vertex)
{
    if (mCount == mCapacity)
        Reserve(mCapacity * 2);
    mData[mCount++] = vertex;
}

float TLVertexComponent(const TLVertex& v, int index)
{
    switch (index) {
    case 0: return v.sx;
    case 1: return v.sy;
    case 2: return v.sz;
    case 3: return v.tu;
    case 4: return v.tv;
    default: return 0.0f;
    }
}

TLVertex InterpolateTLVertex(const TLVertex& a, const TLVertex& b, float t)
{
    // Starting from a copy of a, the fields not computed below, such as sz, keep a's value.
    TLVertex out = a;
    out.sx = a.sx + (b.sx - a.sx) * t;
    out.sy = a.sy + (b.sy - a.sy) * t;
    out.tu = a.tu + (b.tu - a.tu) * t;
    out.tv = a.tv + (b.tv - a.tv) * t;
    if (a.color != b.color) {
        uint32_t packed = 0;
        for (int shift = 24; shift >= 0; shift -= 8) {
            const int ca = int((a.color >> shift) & 0xFF);
            const int cb = int((b.color >> shift) & 0xFF);
            // Halfway from 255 to 0 gives 127.5, stored as 127.
            const int c = int(float(ca) + float(cb - ca) * t); // truncated toward zero
            packed |= uint32_t(c & 0xFF) << shift;
        }
        out.color = packed;
    }
    return out;
}

namespace {

template <typename Inside>
void ClipEdge(int component, float limit, const TLVertex& a, const TLVertex& b, VertexList& out,
              Inside inside)
{
    const float va = TLVertexComponent(a, component);
    const float vb = TLVertexComponent(b, component);
    const bool inA = inside(va), inB = inside(vb);
    if (inA && inB) {
        out.Add(b);
    } else if (inA != inB) {
        // One end is inside and the other is not, so va and vb differ and the division is valid.
        // With limit 0, va -1 and vb 3, t is 0.25.
        out.Add(InterpolateTLVertex(a, b, (limit - va) / (vb - va)));
        if (inB)
            out.Add(b);
    }
}

template <typename Step>
void ClipPolygon(const VertexList& in, Step step)
{
    const int n = in.Count();
    if (n < 2)
        return;
    // An edge adds its end but not its start, so beginning with the closing edge keeps in[0]
    // first.
    step(in[n - 1], in[0]);
    for (int i = 0; i + 1 < n; ++i)
        step(in[i], in[i + 1]);
}

} // namespace

void ClipEdgeKeepAtLeast(int component, float limit, const TLVertex& a, const TLVertex& b,
                         VertexList& out)
{
    ClipEdge(component, limit, a, b, out, [limit](float v) { return v >= limit; });
}

void ClipEdgeKeepBelow(int component, float limit, const TLVertex& a, const TLVertex& b,
                       VertexList& out)
{
    // A vertex exactly on the limit is outside, yet an edge from 0.5 to 1.0 with limit 1 still
    // yields the point at 1.0.
    ClipEdge(component, limit, a, b, out, [limit](float v) { return v < limit; });
}

void ClipPolygonKeepAtLeast(int component, float limit, const VertexList& in, VertexList& out)
{
    ClipPolygon(in, [&](const TLVertex& a, const TLVertex& b) {
        ClipEdgeKeepAtLeast(component, limit, a, b, out);
    });
}

void ClipPolygonKeepBelow(int component, float limit, const VertexList& in, VertexList& out)
{
    ClipPolygon(in, [&](const TLVertex& a, const TLVertex& b) {
        ClipEdgeKeepBelow(component, limit, a, b, out);
    });
}

void ClipPolygonToUnitSquare(VertexList& polygon)
{
    VertexList other;
    other.Clear();
    ClipPolygonKeepAtLeast(3, 0.0f, polygon, other);
    polygon.Clear();
    ClipPolygonKeepAtLeast(4, 0.0f, other, polygon);
    other.Clear();
    ClipPolygonKeepBelow(3, 1.0f, polygon, other);
    polygon.Clear();
    ClipPolygonKeepBelow(4, 1.0f, other, polygon);
}

} // namespace Vrim
