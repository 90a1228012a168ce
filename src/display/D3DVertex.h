#pragma once
#include <cstdint>

#include "graphics/Color.h"
#include "platform/d3d/Direct3D.h"

namespace Vrim {

using TLVertex = plat::D3DTLVertex;

constexpr uint32_t DiffuseOf(const Color& c)
{
    return uint32_t(c.mAlpha) << 24 | uint32_t(c.mRed) << 16 | uint32_t(c.mGreen) << 8 |
           uint32_t(c.mBlue);
}

// A growable vertex array whose first 100 vertices live inside the list itself.
class VertexList {
public:
    static constexpr int kInnerRoom = 100;

    VertexList() = default;
    VertexList(const VertexList& other);
    VertexList& operator=(const VertexList& other);
    ~VertexList();

    void Add(const TLVertex& vertex);
    void Reserve(int n);
    void Clear() { mCount = 0; }
    int Count() const { return mCount; }
    int Capacity() const { return mCapacity; }
    bool OnHeap() const { return mData != mInner; }
    const TLVertex* Data() const { return mData; }
    TLVertex& operator[](int i) { return mData[i]; }
    const TLVertex& operator[](int i) const { return mData[i]; }

private:
    TLVertex mInner[kInnerRoom];
    TLVertex* mData = mInner;
    int mCount = 0;
    int mCapacity = kInnerRoom;
};

// 0 sx, 1 sy, 2 sz, 3 tu, 4 tv; any other index gives 0.
float TLVertexComponent(const TLVertex& vertex, int index);
TLVertex InterpolateTLVertex(const TLVertex& a, const TLVertex& b, float t);

// One clipping step for the directed edge a -> b. KeepAtLeast keeps component >= limit,
// KeepBelow keeps component < limit.
void ClipEdgeKeepAtLeast(int component, float limit, const TLVertex& a, const TLVertex& b,
                         VertexList& out);
void ClipEdgeKeepBelow(int component, float limit, const TLVertex& a, const TLVertex& b,
                       VertexList& out);
void ClipPolygonKeepAtLeast(int component, float limit, const VertexList& in, VertexList& out);
void ClipPolygonKeepBelow(int component, float limit, const VertexList& in, VertexList& out);
// Keeps the part whose texture coordinates lie in [0, 1) x [0, 1).
void ClipPolygonToUnitSquare(VertexList& polygon);

} // namespace Vrim
