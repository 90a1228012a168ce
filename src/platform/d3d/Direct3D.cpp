#include "platform/d3d/Direct3D.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace plat {

namespace {

struct D3DState {
    std::mutex mutex;
    D3DConfig config;
    D3DFaults faults;
    bool logging = false;
    std::vector<D3DCallRecord> log;
};

D3DState& State()
{
    static D3DState* state = new D3DState; // outlives every static device holder
    return *state;
}

std::atomic<size_t> gLiveDevices{0};

int LowestBit(uint32_t mask) { return mask ? std::countr_zero(mask) : 0; }

// One channel of a pixel word, widened to 0-255.
uint32_t Decode(uint32_t word, uint32_t mask)
{
    if (!mask)
        return 255;
    const uint32_t max = mask >> LowestBit(mask);
    const uint32_t v = (word & mask) >> LowestBit(mask);
    return (v * 255 + max / 2) / max;
}

uint32_t Encode(uint32_t value, uint32_t mask)
{
    if (!mask)
        return 0;
    const uint32_t max = mask >> LowestBit(mask);
    return ((value * max + 127) / 255) << LowestBit(mask);
}

uint32_t ReadWord(const uint8_t* p, uint32_t bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

void WriteWord(uint8_t* p, uint32_t v, uint32_t bytes) { std::memcpy(p, &v, bytes); }

uint32_t BlendFactor(uint32_t blend, uint32_t srcAlpha)
{
    switch (blend) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCALPHA: return srcAlpha;
    case D3DBLEND_INVSRCALPHA: return 255 - srcAlpha;
    default: return 255;
    }
}

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

uint32_t Mul255(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

struct Interpolant {
    float a, r, g, b, u, v;
};

Interpolant Attributes(const D3DTLVertex& p)
{
    return {float(Channel(p.color, 24)), float(Channel(p.color, 16)), float(Channel(p.color, 8)),
            float(Channel(p.color, 0)),  p.tu,                        p.tv};
}

// floor, held to a range that any surface or texture lies well inside (NaN gives the low end).
int FloorToInt(double value)
{
    constexpr double kLimit = 1 << 24;
    if (!(value > -kLimit))
        return -int(kLimit);
    if (value > kLimit)
        return int(kLimit);
    return int(std::floor(value));
}

uint32_t Pack(float a, float r, float g, float b)
{
    auto q = [](float c) { return uint32_t(std::clamp(FloorToInt(double(c) + 0.5), 0, 255)); };
    return q(a) << 24 | q(r) << 16 | q(g) << 8 | q(b);
}

} // namespace

// ---- Adapter ----

void D3DAdapter::Reset()
{
    D3DState& s = State();
    std::lock_guard lock(s.mutex);
    s.config = D3DConfig{};
    s.faults = D3DFaults{};
    s.logging = false;
    s.log.clear();
}

D3DConfig& D3DAdapter::Config() { return State().config; }
D3DFaults& D3DAdapter::Faults() { return State().faults; }

void D3DAdapter::SetLogging(bool on)
{
    D3DState& s = State();
    std::lock_guard lock(s.mutex);
    s.logging = on;
}

std::vector<D3DCallRecord>& D3DAdapter::Log() { return State().log; }

size_t D3DAdapter::LiveDevices() { return gLiveDevices; }

void D3DAdapter::Record(D3DCallRecord record)
{
    D3DState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.logging)
        s.log.push_back(std::move(record));
}

// ---- Direct3D ----

HRESULT QueryDirect3D(DirectDraw* directDraw, Direct3D** out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!directDraw)
        return DDERR_INVALIDOBJECT;
    D3DState& s = State();
    std::lock_guard lock(s.mutex);
    if (Failed(s.faults.queryDirect3D))
        return s.faults.queryDirect3D;
    if (!s.config.haveDirect3D)
        return E_NOINTERFACE;
    *out = new Direct3D;
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(DirectDrawSurface* target, Direct3DDevice** out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    {
        D3DState& s = State();
        std::lock_guard lock(s.mutex);
        if (Failed(s.faults.createDevice))
            return s.faults.createDevice;
    }
    if (!target || !(target->Caps() & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    const uint32_t bits = target->Format().bitCount;
    if (bits != 16 && bits != 32)
        return DDERR_INVALIDPIXELFORMAT;
    *out = new Direct3DDevice(target);
    return D3D_OK;
}

// ---- Device ----

Direct3DDevice::Direct3DDevice(DirectDrawSurface* target) : mTarget(target)
{
    mTarget->AddRef();
    ++gLiveDevices;
    mRenderStates[D3DRENDERSTATE_ZENABLE] = 1;
    mRenderStates[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    mRenderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    mRenderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    mRenderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    mRenderStates[D3DRENDERSTATE_DITHERENABLE] = 0;
    mRenderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = 0;
    mRenderStates[D3DRENDERSTATE_LIGHTING] = 1;
    mStageStates[D3DTSS_COLOROP] = D3DTOP_MODULATE;
    mStageStates[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    mStageStates[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
    mStageStates[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    mStageStates[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    mStageStates[D3DTSS_MINFILTER] = D3DTFN_POINT;
    mStageStates[D3DTSS_MIPFILTER] = D3DTFP_NONE;
    mViewport = {0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
}

Direct3DDevice::~Direct3DDevice()
{
    if (mTexture)
        mTexture->Release();
    if (mTarget)
        mTarget->Release();
    --gLiveDevices;
}

HRESULT Direct3DDevice::GetCaps(D3DDeviceDesc7* desc) const
{
    if (!desc)
        return DDERR_INVALIDPARAMS;
    D3DState& s = State();
    std::lock_guard lock(s.mutex);
    if (Failed(s.faults.getCaps))
        return s.faults.getCaps;
    *desc = s.config.caps;
    return D3D_OK;
}

HRESULT Direct3DDevice::EnumTextureFormats(EnumTextureFormatsCallback callback,
                                           void* context) const
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    std::vector<DDPixelFormat> formats;
    {
        D3DState& s = State();
        std::lock_guard lock(s.mutex);
        formats = s.config.textureFormats;
    }
    for (DDPixelFormat& f : formats)
        if (!callback(&f, context))
            break;
    return D3D_OK;
}

HRESULT Direct3DDevice::SetRenderTarget(DirectDrawSurface* target, uint32_t)
{
    {
        D3DState& s = State();
        std::lock_guard lock(s.mutex);
        if (Failed(s.faults.setRenderTarget))
            return s.faults.setRenderTarget;
    }
    D3DAdapter::Record({"SetRenderTarget", 0, 0, 0, target, {}});
    if (!target || !(target->Caps() & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    target->AddRef();
    mTarget->Release();
    mTarget = target;
    return D3D_OK;
}

HRESULT Direct3DDevice::BeginScene()
{
    {
        D3DState& s = State();
        std::lock_guard lock(s.mutex);
        if (Failed(s.faults.beginScene))
            return s.faults.beginScene;
    }
    D3DAdapter::Record({"BeginScene", 0, 0, 0, nullptr, {}});
    if (mInScene)
        return D3DERR_SCENE_IN_SCENE;
    mInScene = true;
    return D3D_OK;
}

HRESULT Direct3DDevice::EndScene()
{
    D3DAdapter::Record({"EndScene", 0, 0, 0, nullptr, {}});
    if (!mInScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    mInScene = false;
    return D3D_OK;
}

HRESULT Direct3DDevice::SetRenderState(uint32_t state, uint32_t value)
{
    D3DAdapter::Record({"SetRenderState", state, value, 0, nullptr, {}});
    if (state >= std::size(mRenderStates))
        return DDERR_INVALIDPARAMS;
    mRenderStates[state] = value;
    return D3D_OK;
}

HRESULT Direct3DDevice::GetRenderState(uint32_t state, uint32_t* value) const
{
    if (!value || state >= std::size(mRenderStates))
        return DDERR_INVALIDPARAMS;
    *value = mRenderStates[state];
    return D3D_OK;
}

HRESULT Direct3DDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    std::function<HRESULT(uint32_t, uint32_t, uint32_t)> fault;
    {
        D3DState& s = State();
        std::lock_guard lock(s.mutex);
        fault = s.faults.textureStageState;
    }
    if (fault) {
        const HRESULT hr = fault(stage, state, value);
        if (Failed(hr))
            return hr;
    }
    D3DAdapter::Record({"SetTextureStageState", stage, state, value, nullptr, {}});
    if (state >= std::size(mStageStates))
        return DDERR_INVALIDPARAMS;
    if (stage == 0) // the other stages stay disabled
        mStageStates[state] = value;
    return D3D_OK;
}

HRESULT Direct3DDevice::GetTextureStageState(uint32_t stage, uint32_t state,
                                             uint32_t* value) const
{
    if (!value || state >= std::size(mStageStates) || stage != 0)
        return DDERR_INVALIDPARAMS;
    *value = mStageStates[state];
    return D3D_OK;
}

HRESULT Direct3DDevice::SetTexture(uint32_t stage, DirectDrawSurface* texture)
{
    {
        D3DState& s = State();
        std::lock_guard lock(s.mutex);
        if (Failed(s.faults.setTexture))
            return s.faults.setTexture;
    }
    D3DAdapter::Record({"SetTexture", stage, 0, 0, texture, {}});
    if (texture && !(texture->Caps() & DDSCAPS_TEXTURE))
        return DDERR_INVALIDPARAMS;
    if (stage != 0)
        return texture ? DDERR_INVALIDPARAMS : D3D_OK;
    if (texture)
        texture->AddRef();
    if (mTexture)
        mTexture->Release();
    mTexture = texture;
    return D3D_OK;
}

HRESULT Direct3DDevice::SetViewport(const D3DViewport7* viewport)
{
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    D3DAdapter::Record({"SetViewport", viewport->width, viewport->height, 0, nullptr, {}});
    mViewport = *viewport;
    return D3D_OK;
}

HRESULT Direct3DDevice::GetViewport(D3DViewport7* viewport) const
{
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    *viewport = mViewport;
    return D3D_OK;
}

HRESULT Direct3DDevice::Clear(uint32_t count, const DDRect* rects, uint32_t flags,
                              uint32_t color, float, uint32_t)
{
    D3DAdapter::Record({"Clear", count, flags, color, nullptr, {}});
    if (!(flags & D3DCLEAR_TARGET))
        return D3D_OK;
    DDSurfaceDesc desc;
    const HRESULT hr = mTarget->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY);
    if (Failed(hr))
        return hr;
    const DDPixelFormat& f = desc.pixelFormat;
    const uint32_t bytes = f.bitCount / 8;
    const uint32_t word = Encode(Channel(color, 16), f.redMask) |
                          Encode(Channel(color, 8), f.greenMask) |
                          Encode(Channel(color, 0), f.blueMask) |
                          Encode(Channel(color, 24), f.alphaMask);
    const DDRect view{int32_t(mViewport.x), int32_t(mViewport.y),
                      int32_t(mViewport.x + mViewport.width),
                      int32_t(mViewport.y + mViewport.height)};
    const uint32_t n = rects ? count : 1;
    for (uint32_t i = 0; i < n; ++i) {
        DDRect r = rects ? rects[i] : view;
        r.left = std::max({r.left, view.left, 0});
        r.top = std::max({r.top, view.top, 0});
        r.right = std::min({r.right, view.right, int32_t(desc.width)});
        r.bottom = std::min({r.bottom, view.bottom, int32_t(desc.height)});
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* row = static_cast<uint8_t*>(desc.surface) + size_t(y) * size_t(desc.pitch);
            for (int32_t x = r.left; x < r.right; ++x)
                WriteWord(row + size_t(x) * bytes, word, bytes);
        }
    }
    mTarget->Unlock();
    return D3D_OK;
}

uint32_t Direct3DDevice::Sample(float u, float v) const
{
    auto texel = [&](int x, int y) -> uint32_t {
        const uint32_t bytes = (mTexFormat.bitCount + 7) / 8;
        const uint32_t w =
            ReadWord(mTexels + size_t(y) * size_t(mTexPitch) + size_t(x) * bytes, bytes);
        if (mTexFormat.flags & DDPF_PALETTEINDEXED8) {
            const uint32_t e = mPalette[w & 0xFF];
            return (e >> 24) << 24 | (e & 0xFF) << 16 | ((e >> 8) & 0xFF) << 8 | ((e >> 16) & 0xFF);
        }
        const uint32_t a = (mTexFormat.flags & DDPF_ALPHAPIXELS) ? Decode(w, mTexFormat.alphaMask)
                                                                 : 255;
        return a << 24 | Decode(w, mTexFormat.redMask) << 16 |
               Decode(w, mTexFormat.greenMask) << 8 | Decode(w, mTexFormat.blueMask);
    };
    auto address = [](int i, int size, uint32_t mode) {
        if (mode == D3DTADDRESS_WRAP)
            return ((i % size) + size) % size;
        return std::clamp(i, 0, size - 1);
    };
    const uint32_t modeU = mStageStates[D3DTSS_ADDRESSU];
    const uint32_t modeV = mStageStates[D3DTSS_ADDRESSV];
    const float x = u * float(mTexWidth);
    const float y = v * float(mTexHeight);
    if (mStageStates[D3DTSS_MAGFILTER] != D3DTFG_LINEAR) {
        const int tx = address(FloorToInt(x), mTexWidth, modeU);
        const int ty = address(FloorToInt(y), mTexHeight, modeV);
        return texel(tx, ty);
    }
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int x0 = FloorToInt(fx), y0 = FloorToInt(fy);
    const float wx = fx - float(x0), wy = fy - float(y0);
    const uint32_t t00 = texel(address(x0, mTexWidth, modeU), address(y0, mTexHeight, modeV));
    const uint32_t t10 = texel(address(x0 + 1, mTexWidth, modeU), address(y0, mTexHeight, modeV));
    const uint32_t t01 = texel(address(x0, mTexWidth, modeU), address(y0 + 1, mTexHeight, modeV));
    const uint32_t t11 =
        texel(address(x0 + 1, mTexWidth, modeU), address(y0 + 1, mTexHeight, modeV));
    float out[4];
    for (int k = 0; k < 4; ++k) {
        const int shift = 24 - 8 * k;
        const float top = float(Channel(t00, shift)) * (1 - wx) + float(Channel(t10, shift)) * wx;
        const float bottom =
            float(Channel(t01, shift)) * (1 - wx) + float(Channel(t11, shift)) * wx;
        out[k] = top * (1 - wy) + bottom * wy;
    }
    return Pack(out[0], out[1], out[2], out[3]);
}

void Direct3DDevice::Shade(int x, int y, uint32_t diffuse, float u, float v, uint8_t* bits,
                           int32_t pitch)
{
    uint32_t a = Channel(diffuse, 24), r = Channel(diffuse, 16), g = Channel(diffuse, 8),
             b = Channel(diffuse, 0);
    if (mTexels && mStageStates[D3DTSS_COLOROP] != D3DTOP_DISABLE) {
        const uint32_t t = Sample(u, v);
        if (mStageStates[D3DTSS_COLOROP] == D3DTOP_MODULATE) {
            r = Mul255(Channel(t, 16), r);
            g = Mul255(Channel(t, 8), g);
            b = Mul255(Channel(t, 0), b);
        } else {
            r = Channel(t, 16);
            g = Channel(t, 8);
            b = Channel(t, 0);
        }
        if (mStageStates[D3DTSS_ALPHAOP] == D3DTOP_MODULATE)
            a = Mul255(Channel(t, 24), a);
        else if (mStageStates[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG1)
            a = Channel(t, 24);
    }
    const DDPixelFormat& f = mTarget->Format();
    const uint32_t bytes = f.bitCount / 8;
    uint8_t* p = bits + size_t(y) * size_t(pitch) + size_t(x) * bytes;
    if (mRenderStates[D3DRENDERSTATE_ALPHABLENDENABLE]) {
        const uint32_t word = ReadWord(p, bytes);
        const uint32_t sf = BlendFactor(mRenderStates[D3DRENDERSTATE_SRCBLEND], a);
        const uint32_t df = BlendFactor(mRenderStates[D3DRENDERSTATE_DESTBLEND], a);
        auto mix = [&](uint32_t s, uint32_t d) {
            return std::min<uint32_t>(255, (s * sf + d * df + 127) / 255);
        };
        r = mix(r, Decode(word, f.redMask));
        g = mix(g, Decode(word, f.greenMask));
        b = mix(b, Decode(word, f.blueMask));
    }
    WriteWord(p, Encode(r, f.redMask) | Encode(g, f.greenMask) | Encode(b, f.blueMask), bytes);
}

void Direct3DDevice::DrawTriangle(const D3DTLVertex& a, const D3DTLVertex& b0,
                                  const D3DTLVertex& c0, uint8_t* bits, int32_t pitch,
                                  const DDRect& bounds)
{
    auto edge = [](const D3DTLVertex& p0, const D3DTLVertex& p1, double x, double y) {
        return (double(p1.sx) - p0.sx) * (y - p0.sy) - (double(p1.sy) - p0.sy) * (x - p0.sx);
    };
    double area = edge(a, b0, c0.sx, c0.sy);
    if (!(std::isfinite(area)) || area == 0)
        return;
    const uint32_t cull = mRenderStates[D3DRENDERSTATE_CULLMODE];
    if ((cull == D3DCULL_CCW && area < 0) || (cull == 2 && area > 0))
        return;
    const D3DTLVertex* b = &b0;
    const D3DTLVertex* c = &c0;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    // Pixels exactly on an edge belong to it when it is a left edge or a top edge.
    auto owns = [](const D3DTLVertex& p0, const D3DTLVertex& p1) {
        const float dy = p1.sy - p0.sy;
        return dy < 0 || (dy == 0 && p1.sx > p0.sx);
    };
    const bool ownAB = owns(a, *b), ownBC = owns(*b, *c), ownCA = owns(*c, a);
    const double minX = std::min({double(a.sx), double(b->sx), double(c->sx)});
    const double maxX = std::max({double(a.sx), double(b->sx), double(c->sx)});
    const double minY = std::min({double(a.sy), double(b->sy), double(c->sy)});
    const double maxY = std::max({double(a.sy), double(b->sy), double(c->sy)});
    const int x0 = std::max(-FloorToInt(-minX), bounds.left);
    const int x1 = std::min(FloorToInt(maxX), bounds.right - 1);
    const int y0 = std::max(-FloorToInt(-minY), bounds.top);
    const int y1 = std::min(FloorToInt(maxY), bounds.bottom - 1);
    const Interpolant ia = Attributes(a), ib = Attributes(*b), ic = Attributes(*c);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double eBC = edge(*b, *c, x, y);
            const double eCA = edge(*c, a, x, y);
            const double eAB = edge(a, *b, x, y);
            if (eBC < 0 || eCA < 0 || eAB < 0)
                continue;
            if ((eBC == 0 && !ownBC) || (eCA == 0 && !ownCA) || (eAB == 0 && !ownAB))
                continue;
            const float wa = float(eBC / area), wb = float(eCA / area), wc = float(eAB / area);
            auto mix = [&](float Interpolant::*m) {
                return ia.*m * wa + ib.*m * wb + ic.*m * wc;
            };
            const uint32_t diffuse = a.color == b->color && a.color == c->color
                                         ? a.color
                                         : Pack(mix(&Interpolant::a), mix(&Interpolant::r),
                                                mix(&Interpolant::g), mix(&Interpolant::b));
            Shade(x, y, diffuse, mix(&Interpolant::u), mix(&Interpolant::v), bits, pitch);
        }
    }
}

void Direct3DDevice::DrawLine(const D3DTLVertex& a, const D3DTLVertex& b, uint8_t* bits,
                              int32_t pitch, const DDRect& bounds)
{
    // Along the major axis every pixel centre from the start (included) to the end (left out).
    const double dx = double(b.sx) - a.sx, dy = double(b.sy) - a.sy;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double start = xMajor ? a.sx : a.sy;
    const double end = xMajor ? b.sx : b.sy;
    const double length = end - start;
    if (length == 0 || !std::isfinite(length))
        return;
    // The whole coordinates inside the segment, held to the target's extent on that axis.
    const double lo = std::max(length > 0 ? std::ceil(start) : std::floor(end) + 1,
                               double(xMajor ? bounds.left : bounds.top));
    const double hi = std::min(length > 0 ? std::ceil(end) - 1 : std::floor(start),
                               double((xMajor ? bounds.right : bounds.bottom) - 1));
    const Interpolant ia = Attributes(a), ib = Attributes(b);
    for (double c = lo; c <= hi; c += 1) {
        const double t = (c - start) / length;
        const double minor = xMajor ? a.sy + dy * t : a.sx + dx * t;
        const int m = FloorToInt(minor + 0.5);
        const int x = xMajor ? int(c) : m;
        const int y = xMajor ? m : int(c);
        if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom)
            continue;
        const float ft = float(t);
        auto mix = [&](float Interpolant::*f) { return ia.*f + (ib.*f - ia.*f) * ft; };
        const uint32_t diffuse = a.color == b.color
                                     ? a.color
                                     : Pack(mix(&Interpolant::a), mix(&Interpolant::r),
                                            mix(&Interpolant::g), mix(&Interpolant::b));
        Shade(x, y, diffuse, mix(&Interpolant::u), mix(&Interpolant::v), bits, pitch);
    }
}

HRESULT Direct3DDevice::DrawPrimitive(D3DPrimitiveType type, uint32_t fvf, const void* vertices,
                                      uint32_t count, uint32_t)
{
    {
        D3DState& s = State();
        std::lock_guard lock(s.mutex);
        if (Failed(s.faults.drawPrimitive))
            return s.faults.drawPrimitive;
    }
    if (!vertices && count)
        return DDERR_INVALIDPARAMS;
    std::vector<D3DTLVertex> widened;
    const auto* v = static_cast<const D3DTLVertex*>(vertices);
    if (fvf == D3DFVF_XYZRHW_DIFFUSE_TEX1) {
        widened.resize(count);
        const auto* bytes = static_cast<const uint8_t*>(vertices);
        for (uint32_t i = 0; i < count; ++i, bytes += 28) {
            D3DTLVertex& w = widened[i];
            std::memcpy(&w.sx, bytes, 4);
            std::memcpy(&w.sy, bytes + 4, 4);
            std::memcpy(&w.sz, bytes + 8, 4);
            std::memcpy(&w.rhw, bytes + 12, 4);
            std::memcpy(&w.color, bytes + 16, 4);
            std::memcpy(&w.tu, bytes + 20, 4);
            std::memcpy(&w.tv, bytes + 24, 4);
        }
        v = widened.data();
    }
    D3DAdapter::Record({"DrawPrimitive", type, count, fvf, mTexture,
                        std::vector<D3DTLVertex>(v, v + count)});
    if (fvf != D3DFVF_TLVERTEX && fvf != D3DFVF_XYZRHW_DIFFUSE_TEX1)
        return D3DERR_INVALIDVERTEXTYPE;
    if (!mInScene)
        return D3DERR_NOTINBEGIN;
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDPRIMITIVETYPE;

    DDSurfaceDesc desc;
    HRESULT hr = mTarget->Lock(nullptr, &desc, DDLOCK_WAIT);
    if (Failed(hr))
        return hr;
    auto* bits = static_cast<uint8_t*>(desc.surface);
    const DDRect bounds{std::max(0, int32_t(mViewport.x)), std::max(0, int32_t(mViewport.y)),
                        std::min(int32_t(desc.width), int32_t(mViewport.x + mViewport.width)),
                        std::min(int32_t(desc.height), int32_t(mViewport.y + mViewport.height))};

    mTexels = nullptr;
    if (mTexture) {
        mTexels = mTexture->Pixels();
        mTexPitch = mTexture->Pitch();
        mTexWidth = int32_t(mTexture->Width());
        mTexHeight = int32_t(mTexture->Height());
        mTexFormat = mTexture->Format();
        std::fill(std::begin(mPalette), std::end(mPalette), 0u);
        DirectDrawPalette* palette = nullptr;
        if ((mTexFormat.flags & DDPF_PALETTEINDEXED8) && Succeeded(mTexture->GetPalette(&palette))) {
            palette->GetEntries(0, 256, mPalette);
            palette->Release();
        }
    }

    switch (type) {
    case D3DPT_POINTLIST:
        for (uint32_t i = 0; i < count; ++i) {
            const int x = FloorToInt(double(v[i].sx) + 0.5), y = FloorToInt(double(v[i].sy) + 0.5);
            if (x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom)
                Shade(x, y, v[i].color, v[i].tu, v[i].tv, bits, desc.pitch);
        }
        break;
    case D3DPT_LINELIST:
        for (uint32_t i = 0; i + 1 < count; i += 2)
            DrawLine(v[i], v[i + 1], bits, desc.pitch, bounds);
        break;
    case D3DPT_LINESTRIP:
        for (uint32_t i = 0; i + 1 < count; ++i)
            DrawLine(v[i], v[i + 1], bits, desc.pitch, bounds);
        break;
    case D3DPT_TRIANGLELIST:
        for (uint32_t i = 0; i + 2 < count; i += 3)
            DrawTriangle(v[i], v[i + 1], v[i + 2], bits, desc.pitch, bounds);
        break;
    case D3DPT_TRIANGLESTRIP:
        for (uint32_t i = 0; i + 2 < count; ++i) {
            if (i & 1)
                DrawTriangle(v[i], v[i + 2], v[i + 1], bits, desc.pitch, bounds);
            else
                DrawTriangle(v[i], v[i + 1], v[i + 2], bits, desc.pitch, bounds);
        }
        break;
    case D3DPT_TRIANGLEFAN:
        for (uint32_t i = 1; i + 1 < count; ++i)
            DrawTriangle(v[0], v[i], v[i + 1], bits, desc.pitch, bounds);
        break;
    }
    mTexels = nullptr;
    mTarget->Unlock();
    return D3D_OK;
}

} // namespace plat
