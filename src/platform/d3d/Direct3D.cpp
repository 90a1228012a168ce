/*
 * Performs Direct3D device calls in software, keeping states and textures per device and breaking
 * each primitive into small strips for the Vrim rasteriser. Between BeginScene and EndScene,
 * DrawPrimitive either draws at once or, if the configuration says so, has Record store the draw
 * with the states that Settle worked out. StartRecorded hands a large batch to the band workers
 * while recording goes on, and CompleteLocked finishes what is left in call order. Settings,
 * injected faults and the call log are shared by all devices behind one mutex; recording and
 * drawing are guarded by SceneLock.
 */
#include "platform/d3d/Direct3D.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>

#include "platform/Workers.h"
#include "raster/TriangleRasterizer.h"

namespace plat {

namespace {

// Shared by all devices: the settings, the faults to inject and the call log. The mutex is not
// recursive, so code that holds it must not call D3DAdapter::Record, which takes it again.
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

// Raised by the device constructor and lowered by the destructor. Reset leaves it alone, since
// devices may still be alive at that point.
std::atomic<size_t> gLiveDevices{0};

// Held while any device records or does its scene: one lock for all of them, taken again by the
// thread that holds it, since a device's draws can have another device's done first.
std::recursive_mutex& SceneLock()
{
    static std::recursive_mutex* lock = new std::recursive_mutex; // outlives every device
    return *lock;
}
std::atomic<uint64_t> gTextureConversions{0};
// Grows when recorded draws have been done, not when they are stored; draws done at once are not
// counted.
std::atomic<uint64_t> gRecordedDraws{0};

// A channel that the format lacks has mask 0, for which countr_zero would answer 32, too large a
// shift for the word.
int LowestBit(uint32_t mask) { return mask ? std::countr_zero(mask) : 0; }

// One channel of a pixel word, widened to 0-255.
uint32_t Decode(uint32_t word, uint32_t mask)
{
    if (!mask)
        return 255;
    const uint32_t max = mask >> LowestBit(mask);
    const uint32_t v = (word & mask) >> LowestBit(mask);
    // Adding half of max rounds to the nearest value: under mask 0xF800 a field of 16 gives (16 *
    // 255 + 15) / 31 = 132, and the full field of 31 gives 255.
    return (v * 255 + max / 2) / max;
}

// The way back from Decode, also rounded: 128 under mask 0xF800 gives (128 * 31 + 127) / 255 = 16,
// placed as 0x8000. A channel that the format lacks adds no bits.
uint32_t Encode(uint32_t value, uint32_t mask)
{
    if (!mask)
        return 0;
    const uint32_t max = mask >> LowestBit(mask);
    return ((value * max + 127) / 255) << LowestBit(mask);
}

// Fills the low bytes of the word, which relies on a little-endian machine. Going through memcpy
// allows unaligned pixels; bytes must not exceed 4.
uint32_t ReadWord(const uint8_t* p, uint32_t bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

void WriteWord(uint8_t* p, uint32_t v, uint32_t bytes) { std::memcpy(p, &v, bytes); }

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// Every texel's alpha is 255.
bool AllOpaque(const uint32_t* texels, size_t count)
{
    // The AND keeps the top byte at 255 only if each texel has all its alpha bits set; a single
    // alpha of 254 clears a bit for good. No texels count as opaque.
    uint32_t all = 0xFF000000u;
    for (size_t i = 0; i < count; ++i)
        all &= texels[i];
    return (all & 0xFF000000u) == 0xFF000000u;
}

// floor, held to a range that any surface or texture lies well inside (NaN gives the low end).
int FloorToInt(double value)
{
    constexpr double kLimit = 1 << 24;
    // The test is negated on purpose: NaN fails every comparison, so it leaves here and never
    // reaches the cast to int, which is undefined for it.
    if (!(value > -kLimit))
        return -int(kLimit);
    if (value > kLimit)
        return int(kLimit);
    return int(std::floor(value));
}

// Below this many pixels a primitive drawn at once is filled on the calling thread alone.
constexpr int64_t kBandedPixels = 96 * 1024;
// The pixels of a recorded scene worth one more thread, and the rows of its smallest band.
constexpr int64_t kScenePixelsPerThread = 64 * 1024;
constexpr int32_t kSceneBandRows = 8;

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
    gTextureConversions = 0;
    gRecordedDraws = 0;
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

uint64_t D3DAdapter::TextureConversions() { return gTextureConversions; }

uint64_t D3DAdapter::RecordedDraws() { return gRecordedDraws; }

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
    // *out is null by now, so every failure from here on leaves the caller without a stale
    // pointer.
    if (!directDraw)
        return DDERR_INVALIDOBJECT;
    D3DState& s = State();
    std::lock_guard lock(s.mutex);
    // An injected fault is answered first, even when the configuration has no Direct3D at all.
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

// The render and stage states settled once per primitive call into the rasteriser's terms.
struct Direct3DDevice::Setup {
    Vrim::RasterPixelFormat format = Vrim::RasterPixelFormat::RGB888;
    // Set for a 32 bit target with red in the low byte. Texels and vertex colours then have red
    // and blue exchanged beforehand, so the RGB888 filler puts each where this layout wants it.
    bool swapRedBlue = false;
    Vrim::RasterBlend blend = Vrim::RasterBlend::Normal;
    bool textured = false;
    bool bilinear = false;
    // Its bits belong to the texture surface or to an entry of mConverted, and must stay as they
    // are until the draw is done.
    Vrim::RasterSource source;
    // The texels are the texture surface's own pixels (not a converted copy).
    bool texelsInPlace = false;
    // Diffuse channels kept (the others are replaced by forceColor's: the texture's own value
    // is taken for them).
    uint32_t keepColor = 0xFFFFFFFFu;
    uint32_t forceColor = 0;
    uint32_t cull = D3DCULL_NONE;
    Vrim::RasterClip clip;
};

// The draws of the open scene not done yet, in call order.
struct Direct3DDevice::Scene {
    struct Draw {
        // A copy, so states changed after the call do not reach a draw already recorded.
        Setup setup;
        D3DPrimitiveType type = D3DPT_POINTLIST;
        // An index rather than a pointer, because the vector may move its storage as later calls
        // append to it.
        size_t first = 0; // into the batch's vertices
        uint32_t count = 0;
        // The target's pixels, as given by LockRecording and still used after UnlockRecording;
        // SetRenderTarget therefore completes the scene before it lets the target go.
        uint8_t* bits = nullptr;
        int32_t pitch = 0;
        // The target rows that the call can touch, and their pixels at most.
        int32_t firstRow = 0, endRow = 0;
        int64_t pixels = 0;
    };
    struct Batch {
        std::vector<Draw> draws;
        std::vector<D3DTLVertex> vertices;
        // The sum of the draws' estimates, which Record compares with startPixels.
        int64_t pixels = 0;

        void Clear()
        {
            draws.clear();
            vertices.clear();
            pixels = 0;
        }
    };
    // Draws recorded and not started, and the draws before them that the band threads do
    // meanwhile (run: their run of the band workers, 0 when none goes on).
    Batch open, started;
    uint64_t run = 0;
    // A member because StartRecorded returns while the workers still run it. It may be set again
    // only after FinishStarted has waited for that run.
    std::function<void(int)> job; // the bands of the batch being drawn
    // The surfaces whose mDeferred this device has set, each listed once, so that CompleteLocked
    // can clear the marks again.
    std::vector<DirectDrawSurface*> claimed;
    int threads = 0; // D3DConfig::sceneThreads when the draws were recorded
    int64_t startPixels = 0; // D3DConfig::sceneStartPixels likewise

    // Sets job to draw the batch's bands on up to `count` threads; the bands.
    int BandJob(Direct3DDevice& device, const Batch& batch, int count);
    // Waits for the started batch's draws, if any, and empties it.
    void FinishStarted(Workers& workers);
};

Direct3DDevice::Direct3DDevice(DirectDrawSurface* target)
    : mTarget(target), mScene(std::make_unique<Scene>())
{
    // This reference is held until SetRenderTarget or the destructor gives it back.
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
    // The viewport starts as the whole target. SetRenderTarget does not adjust it; Clear and
    // Settle cut it to the size of the target in use.
    mViewport = {0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
}

Direct3DDevice::~Direct3DDevice()
{
    // Recorded draws hold bare pointers into the pixels of the target and the texture, so they are
    // done before either reference is dropped.
    Complete();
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
    // A copy, so the callback runs with the mutex free and may itself call functions that take it.
    // It sees the copy's entries, and a false return ends the listing early.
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
    // The recorded draws carry the old target's pixel address and have to be done while it is
    // still held.
    Complete();
    // AddRef comes before Release, so setting the current target again cannot drop its last
    // reference in between.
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
    // Numbers the scenes. The texture caches note this number on each use, which tells them the
    // entries that the current scene needs.
    ++mScenes;
    return D3D_OK;
}

HRESULT Direct3DDevice::EndScene()
{
    D3DAdapter::Record({"EndScene", 0, 0, 0, nullptr, {}});
    if (!mInScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    // No recorded draw outlives its scene. PrepareTexture counts on this when it drops cached
    // texels of earlier scenes.
    Complete();
    mInScene = false;
    return D3D_OK;
}

HRESULT Direct3DDevice::SetRenderState(uint32_t state, uint32_t value)
{
    // Logged ahead of the range check, so a refused state shows up in the log as well.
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
        // The hook is copied under the mutex and called once it is released, so it may use
        // D3DAdapter itself. If it answers success, the call goes on as usual.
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
    // Values are kept for stage 0 alone: setting a state of a higher stage succeeds without
    // effect, but there is nothing to read back.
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
    // Unbinding a higher stage succeeds, since nothing can be bound there; binding a texture to it
    // is refused.
    if (stage != 0)
        return texture ? DDERR_INVALIDPARAMS : D3D_OK;
    // The new reference is taken before the old one is dropped, which matters when the same
    // texture is set twice.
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
    // Colour is all that gets cleared here: a call for depth or stencil alone succeeds and leaves
    // the pixels as they are.
    if (!(flags & D3DCLEAR_TARGET))
        return D3D_OK;
    DDSurfaceDesc desc;
    const HRESULT hr = mTarget->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY);
    if (Failed(hr))
        return hr;
    const DDPixelFormat& f = desc.pixelFormat;
    const uint32_t bytes = f.bitCount / 8;
    // The ARGB colour is packed once, ahead of the loops. On a target without alpha bits the alpha
    // mask is 0 and that term adds nothing.
    const uint32_t word = Encode(Channel(color, 16), f.redMask) |
                          Encode(Channel(color, 8), f.greenMask) |
                          Encode(Channel(color, 0), f.blueMask) |
                          Encode(Channel(color, 24), f.alphaMask);
    const DDRect view{int32_t(mViewport.x), int32_t(mViewport.y),
                      int32_t(mViewport.x + mViewport.width),
                      int32_t(mViewport.y + mViewport.height)};
    // Without rectangles the viewport serves as the single one, whatever count says.
    const uint32_t n = rects ? count : 1;
    for (uint32_t i = 0; i < n; ++i) {
        DDRect r = rects ? rects[i] : view;
        // Each rectangle is cut to the viewport and the surface: columns -10 to 50 in a viewport
        // starting at 0 become 0 to 50. One that lies wholly outside ends up with its edges
        // crossed, and the loops write nothing.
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

HRESULT Direct3DDevice::DrawPrimitive(D3DPrimitiveType type, uint32_t fvf, const void* vertices,
                                      uint32_t count, uint32_t)
{
    bool record;
    int threads;
    int64_t startPixels;
    {
        D3DState& s = State();
        std::lock_guard lock(s.mutex);
        if (Failed(s.faults.drawPrimitive))
            return s.faults.drawPrimitive;
        // The settings are copied here so that the mutex is free again before the call is logged
        // and drawn; logging takes the same mutex.
        record = s.config.recordScenes;
        threads = s.config.sceneThreads;
        startPixels = s.config.sceneStartPixels;
    }
    if (!vertices && count)
        return DDERR_INVALIDPARAMS;
    std::vector<D3DTLVertex> widened;
    const auto* v = static_cast<const D3DTLVertex*>(vertices);
    if (fvf == D3DFVF_XYZRHW_DIFFUSE_TEX1) {
        // This vertex type is packed in 28 bytes: position and rhw in the first 16, colour at 16,
        // texture coordinates at 20 and 24. Widening it field by field leaves the drawing code one
        // layout to know.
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

    std::lock_guard lock(SceneLock());
    DDSurfaceDesc desc;
    // A target drawn with itself as the texture reads what each draw leaves: drawn at once.
    if (record && !mTarget->IsPrimary() && mTexture != mTarget) {
        // The target is locked as a draw at once would lock it, so that the same calls fail.
        const HRESULT hr = mTarget->LockRecording(&desc);
        if (Failed(hr))
            return hr;
        // StartRecorded and CompleteLocked take their thread count from the scene, not from the
        // configuration, so the latest recorded call decides.
        mScene->threads = threads;
        mScene->startPixels = startPixels;
        Record(type, v, count, static_cast<uint8_t*>(desc.surface), desc.pitch, desc.width,
               desc.height);
        mTarget->UnlockRecording();
        return D3D_OK;
    }
    // Draws recorded earlier in the scene must reach the target first, or they would later be
    // painted over this one.
    CompleteLocked();
    HRESULT hr = mTarget->Lock(nullptr, &desc, DDLOCK_WAIT);
    if (Failed(hr))
        return hr;
    Draw(type, v, count, static_cast<uint8_t*>(desc.surface), desc.pitch, desc.width,
         desc.height);
    mTarget->Unlock();
    return D3D_OK;
}

// Gives the rasteriser 32 bit ARGB texels for mTexture, which must not be null. Pixels that
// already have that layout are used directly; otherwise a converted copy is kept in mConverted for
// each surface, and made again when the surface's stamp, the palette's stamp or the wanted channel
// order differs.
bool Direct3DDevice::PrepareTexture(bool swapRedBlue, Vrim::RasterSource& out, bool& inPlace)
{
    inPlace = false;
    // Another device's recorded draws into the texture come first.
    if (DeferredPixelWork* holder = mTexture->mDeferred.load(std::memory_order_acquire);
        holder && holder != this)
        holder->Complete();
    const DDPixelFormat& f = mTexture->Format();
    const int32_t width = int32_t(mTexture->Width()), height = int32_t(mTexture->Height());
    out.width = width;
    out.height = height;
    const bool argb = f.bitCount == 32 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 &&
                      f.blueMask == 0xFF && (f.flags & DDPF_ALPHAPIXELS) &&
                      f.alphaMask == 0xFF000000u;
    // Rows have to follow each other without padding, because out receives a width and a height
    // but no pitch. A swapped target needs its own copy too.
    if (argb && !swapRedBlue && mTexture->Pitch() == width * 4) {
        out.bits = reinterpret_cast<const uint32_t*>(mTexture->mPixels.data());
        inPlace = true;
        // Whether every texel is opaque, looked at again once the pixels change.
        OpaqueScan& scan = mOpaqueScans[mTexture];
        scan.lastScene = mScenes;
        if (scan.stamp != mTexture->Stamp()) {
            scan.stamp = mTexture->Stamp();
            scan.opaque = AllOpaque(out.bits, size_t(width) * size_t(height));
        }
        out.opaque = scan.opaque;
        // Past this bound the entries no draw of this scene used go (released textures among them).
        if (mOpaqueScans.size() > 256)
            std::erase_if(mOpaqueScans, [&](const auto& e) { return e.second.lastScene != mScenes; });
        return true;
    }
    const bool palettised = (f.flags & DDPF_PALETTEINDEXED8) != 0;
    // A palette's entries can change without touching the surface: its own stamp tells.
    DirectDrawPalette* attached = nullptr;
    if (palettised && Failed(mTexture->GetPalette(&attached)))
        attached = nullptr;
    const uint64_t paletteStamp = attached ? attached->Stamp() : 0;
    ConvertedTexture& entry = mConverted[mTexture];
    entry.lastScene = mScenes;
    if (entry.stamp == mTexture->Stamp() && entry.paletteStamp == paletteStamp &&
        entry.swapRedBlue == swapRedBlue && !entry.texels.empty()) {
        // The reference from GetPalette is given back on both paths, here and after the entries
        // have been read below.
        if (attached)
            attached->Release();
        out.bits = entry.texels.data();
        out.opaque = entry.opaque;
        return true;
    }
    // A palettised texture without a palette keeps this table of zeros, so all its texels become
    // 0.
    uint32_t palette[256] = {};
    if (attached) {
        attached->GetEntries(0, 256, palette);
        attached->Release();
        // Palette entries have red in the low byte. Red and blue change places to make ARGB, so
        // 0x00112233 becomes 0x00332211; the top byte stays.
        for (uint32_t& e : palette)
            e = (e >> 24) << 24 | (e & 0xFF) << 16 | ((e >> 8) & 0xFF) << 8 | ((e >> 16) & 0xFF);
    }
    // Recorded draws may read the texels about to be replaced.
    if (!entry.texels.empty())
        CompleteLocked();
    ++gTextureConversions;
    // mConvertedTexels is the sum of the sizes in mConverted, so the old size is taken off before
    // assign changes it and the new one is added after.
    mConvertedTexels -= entry.texels.size();
    entry.texels.assign(size_t(width) * size_t(height), 0);
    mConvertedTexels += entry.texels.size();
    // Rounded up to whole bytes: a format that states 15 bits is read as (15 + 7) / 8 = 2 bytes.
    const uint32_t bytes = (f.bitCount + 7) / 8;
    const bool alphaPixels = (f.flags & DDPF_ALPHAPIXELS) != 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = mTexture->mPixels.data() + size_t(y) * size_t(mTexture->Pitch());
        uint32_t* outRow = entry.texels.data() + size_t(y) * size_t(width);
        if (palettised) {
            for (int32_t x = 0; x < width; ++x)
                outRow[x] = palette[row[x]];
        } else {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t w = ReadWord(row + size_t(x) * bytes, bytes);
                outRow[x] = (alphaPixels ? Decode(w, f.alphaMask) : 255u) << 24 |
                            Decode(w, f.redMask) << 16 | Decode(w, f.greenMask) << 8 |
                            Decode(w, f.blueMask);
            }
        }
        // Applied after the decoding, so palettised and direct colours share it; alpha and green
        // stay in place.
        if (swapRedBlue)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t c = outRow[x];
                outRow[x] = (c & 0xFF00FF00u) | (c & 0xFF) << 16 | ((c >> 16) & 0xFF);
            }
    }
    // The entry is marked current only after all its texels are written. The next draw with the
    // same stamps and channel order then returns early above.
    entry.stamp = mTexture->Stamp();
    entry.paletteStamp = paletteStamp;
    entry.swapRedBlue = swapRedBlue;
    entry.opaque = AllOpaque(entry.texels.data(), entry.texels.size());
    out.bits = entry.texels.data();
    out.opaque = entry.opaque;
    // Past these bounds the entries no draw of this scene used go (released textures among
    // them); what this scene draws stays.
    if (mConverted.size() > 256 || mConvertedTexels > (size_t(16) << 20)) {
        // An entry from an earlier scene has no recorded draw left that reads it, as EndScene has
        // completed them, while entries of this scene may still be in use. The bound of 16 << 20
        // texels comes to 64 MiB at 4 bytes each.
        for (auto it = mConverted.begin(); it != mConverted.end();) {
            if (it->second.lastScene != mScenes) {
                mConvertedTexels -= it->second.texels.size();
                it = mConverted.erase(it);
            } else {
                ++it;
            }
        }
    }
    return true;
}

// Turns the current states into a Setup, so that drawing later needs no device state. False means
// that nothing can be filled, for want of a known target layout, texels or a visible viewport; the
// callers then drop the draw, and DrawPrimitive still answers D3D_OK.
bool Direct3DDevice::Settle(int32_t width, int32_t height, Setup& setup)
{
    using Vrim::RasterBlend;
    const DDPixelFormat& f = mTarget->Format();
    if (f.bitCount == 32 && f.redMask == 0xFF0000 && f.blueMask == 0xFF) {
        setup.format = Vrim::RasterPixelFormat::RGB888;
    } else if (f.bitCount == 32 && f.redMask == 0xFF && f.blueMask == 0xFF0000) {
        setup.format = Vrim::RasterPixelFormat::RGB888;
        setup.swapRedBlue = true;
    } else if (f.bitCount == 16 && f.redMask == 0xF800 && f.greenMask == 0x07E0) {
        setup.format = Vrim::RasterPixelFormat::RGB565;
    } else if (f.bitCount == 16 && f.redMask == 0x7C00 && f.greenMask == 0x03E0) {
        setup.format = Vrim::RasterPixelFormat::RGB555;
    } else {
        return false; // no filler writes this layout
    }

    // Blending with factors one and zero leaves just the source, so it is treated like blending
    // switched off. The order of the tests matters: one and one is caught before the wider case of
    // any source factor with destination one, and all remaining pairs become Normal.
    const uint32_t src = mRenderStates[D3DRENDERSTATE_SRCBLEND];
    const uint32_t dest = mRenderStates[D3DRENDERSTATE_DESTBLEND];
    if (!mRenderStates[D3DRENDERSTATE_ALPHABLENDENABLE] ||
        (src == D3DBLEND_ONE && dest == D3DBLEND_ZERO))
        setup.blend = RasterBlend::Replace;
    else if (src == D3DBLEND_ONE && dest == D3DBLEND_ONE)
        setup.blend = RasterBlend::Add;
    else if (dest == D3DBLEND_ONE)
        setup.blend = RasterBlend::Additive;
    else
        setup.blend = RasterBlend::Normal;

    const uint32_t colorOp = mStageStates[D3DTSS_COLOROP];
    const uint32_t alphaOp = mStageStates[D3DTSS_ALPHAOP];
    setup.textured = mTexture && colorOp != D3DTOP_DISABLE;
    // The magnification filter alone decides this, also for a texture drawn smaller than it is.
    setup.bilinear = setup.textured && mStageStates[D3DTSS_MAGFILTER] == D3DTFG_LINEAR;
    if (setup.textured) {
        if (!PrepareTexture(setup.swapRedBlue, setup.source, setup.texelsInPlace))
            return false;
        // The texture's alpha counts when the blend weighs by it and the stage passes it on.
        const bool weighs =
            setup.blend == RasterBlend::Normal || setup.blend == RasterBlend::Additive;
        setup.source.alpha = weighs && alphaOp != D3DTOP_DISABLE;
        if (colorOp == D3DTOP_SELECTARG1) {
            setup.keepColor &= 0xFF000000u;
            setup.forceColor |= 0x00FFFFFFu;
        }
        if (alphaOp == D3DTOP_SELECTARG1) {
            setup.keepColor &= 0x00FFFFFFu;
            setup.forceColor |= 0xFF000000u;
        }
    }
    const int32_t left = std::max(0, int32_t(mViewport.x));
    const int32_t top = std::max(0, int32_t(mViewport.y));
    const int32_t right = std::min(width, int32_t(mViewport.x + mViewport.width));
    const int32_t bottom = std::min(height, int32_t(mViewport.y + mViewport.height));
    // No part of the viewport lies on the target. Past this test the clip rectangle has a positive
    // width and height, which EmitLine and the band arithmetic build on.
    if (right <= left || bottom <= top)
        return false;
    setup.clip = {left, top, right - left, bottom - top};
    setup.cull = mRenderStates[D3DRENDERSTATE_CULLMODE];
    return true;
}

Vrim::TexVertex Direct3DDevice::Corner(const Setup& setup, const D3DTLVertex& p) const
{
    // When the stage takes alpha from the texture, 0x80FF0000 becomes 0xFFFF0000: the diffuse
    // alpha is masked off and 255 put in, which leaves the texture's alpha unscaled.
    uint32_t c = (p.color & setup.keepColor) | setup.forceColor;
    if (setup.swapRedBlue)
        c = (c & 0xFF00FF00u) | (c & 0xFF) << 16 | ((c >> 16) & 0xFF);
    // sz and rhw are not handed on, so the filler works from screen positions alone.
    return {p.sx, p.sy, p.tu, p.tv, c};
}

void Direct3DDevice::Emit(const Setup& setup, const Vrim::TexVertex* corners, int count,
                          uint8_t* bits, int32_t pitch)
{
    // Textured: one constant colour when the corners agree (none when it is opaque white),
    // else the corners' own colours. Untextured fills always take the corners' colours.
    bool same = true;
    for (int i = 1; i < count; ++i)
        same &= corners[i].color == corners[0].color;
    Vrim::RasterColor colour{255, 255, 255, 255};
    const bool vertexColors = !setup.textured || !same;
    if (setup.textured && same) {
        // The shared colour is unpacked top byte first, in the order alpha, red, green, blue;
        // Corner has already exchanged red and blue where the target needs it.
        const uint32_t c = corners[0].color;
        colour = {int32_t(c >> 24), int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF),
                  int32_t(c & 0xFF)};
    }
    Vrim::RasterizeTriangleStrip(corners, count, setup.textured ? &setup.source : nullptr,
                                 colour, setup.blend, setup.clip, bits, pitch, setup.format,
                                 setup.bilinear, vertexColors);
}

void Direct3DDevice::EmitTriangle(const Setup& setup, const D3DTLVertex& a, const D3DTLVertex& b,
                                  const D3DTLVertex& c, uint8_t* bits, int32_t pitch)
{
    // Twice the signed area. With y growing downwards it is positive for corners that run
    // clockwise on the screen: (0,0), (10,0), (0,10) gives 100, which D3DCULL_CCW keeps and mode 2
    // drops. Doubles keep the sign steadier than float products would.
    const double area = (double(b.sx) - a.sx) * (double(c.sy) - a.sy) -
                        (double(b.sy) - a.sy) * (double(c.sx) - a.sx);
    const uint32_t cull = setup.cull;
    if ((cull == D3DCULL_CCW && area < 0) || (cull == 2 && area > 0))
        return;
    const Vrim::TexVertex corners[3] = {Corner(setup, a), Corner(setup, b), Corner(setup, c)};
    Emit(setup, corners, 3, bits, pitch);
}

// A point at 10.5 rounds to 11 and becomes the square from 10.5 to 11.5, while one at 10.4 rounds
// to 10. Pixel centres lie at whole coordinates, so one centre falls inside.
void Direct3DDevice::EmitPixel(const Setup& setup, const D3DTLVertex& p, uint8_t* bits,
                               int32_t pitch)
{
    // A square of one pixel about the nearest whole position: exactly that pixel is filled.
    const float x = float(FloorToInt(double(p.sx) + 0.5));
    const float y = float(FloorToInt(double(p.sy) + 0.5));
    const Vrim::TexVertex c = Corner(setup, p);
    // The strip runs top left, top right, bottom left, bottom right. All four corners keep the
    // point's texture coordinates and colour, so the pixel has a single value.
    Vrim::TexVertex square[4] = {c, c, c, c};
    square[0].x = square[2].x = x - 0.5f;
    square[1].x = square[3].x = x + 0.5f;
    square[0].y = square[1].y = y - 0.5f;
    square[2].y = square[3].y = y + 0.5f;
    Emit(setup, square, 4, bits, pitch);
}

void Direct3DDevice::EmitLine(const Setup& setup, const D3DTLVertex& a, const D3DTLVertex& b,
                              uint8_t* bits, int32_t pitch)
{
    // Along the major axis every pixel centre from the start (included) to the end (left out).
    const double dx = double(b.sx) - a.sx, dy = double(b.sy) - a.sy;
    // Stepping along the longer axis gives one pixel for each column or row, so a steep line has
    // no gaps.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double start = xMajor ? a.sx : a.sy;
    const double end = xMajor ? b.sx : b.sy;
    const double length = end - start;
    // Ends that coincide give no pixel at all, and the division by length below needs a value
    // other than zero.
    if (length == 0 || !std::isfinite(length))
        return;
    // The steps are cut to the clip rectangle before the loop starts, so a line that reaches far
    // outside costs no more steps than the clip is wide or high.
    const double low = double(xMajor ? setup.clip.x : setup.clip.y);
    const double high = low + double(xMajor ? setup.clip.width : setup.clip.height) - 1;
    // From 2 to 6 the steps are 2, 3, 4, 5; from 6 to 2 they are 3, 4, 5, 6. Both leave out the
    // end, so the joints of a line strip are not drawn twice.
    const double lo = std::max(length > 0 ? std::ceil(start) : std::floor(end) + 1, low);
    const double hi = std::min(length > 0 ? std::ceil(end) - 1 : std::floor(start), high);
    for (double c = lo; c <= hi; c += 1) {
        // Each position is worked out from the uncut start, so clipping shifts no pixel and
        // rounding errors do not add up. For a line that runs backwards c still counts up, and t
        // falls from near 1 towards 0.
        const double t = (c - start) / length;
        const float ft = float(t);
        D3DTLVertex p = a;
        p.sx = xMajor ? float(c) : float(a.sx + dx * t);
        p.sy = xMajor ? float(a.sy + dy * t) : float(c);
        p.tu = a.tu + (b.tu - a.tu) * ft;
        p.tv = a.tv + (b.tv - a.tv) * ft;
        if (a.color != b.color) {
            uint32_t out = 0;
            for (int shift = 0; shift <= 24; shift += 8) {
                const float ca = float(Channel(a.color, shift)), cb = float(Channel(b.color, shift));
                // Rounded to the nearest step: halfway from 0 to 255 gives floor(127.5 + 0.5) =
                // 128.
                const int q = FloorToInt(double(ca + (cb - ca) * ft) + 0.5);
                out |= uint32_t(std::clamp(q, 0, 255)) << shift;
            }
            p.color = out;
        }
        EmitPixel(setup, p, bits, pitch);
    }
}

// Draws the whole call before returning. A large one is split into row bands across the workers;
// every band goes through all the vertices, and the filler's row limit keeps it to its own rows.
void Direct3DDevice::Draw(D3DPrimitiveType type, const D3DTLVertex* v, uint32_t count,
                          uint8_t* bits, int32_t pitch, uint32_t width, uint32_t height)
{
    Setup setup;
    if (!Settle(int32_t(width), int32_t(height), setup))
        return;
    // The rows the vertices span, inside the clip rectangle.
    double top = std::numeric_limits<double>::infinity(), bottom = -top;
    double left = top, right = -top;
    for (uint32_t i = 0; i < count; ++i) {
        top = std::min(top, double(v[i].sy));
        bottom = std::max(bottom, double(v[i].sy));
        left = std::min(left, double(v[i].sx));
        right = std::max(right, double(v[i].sx));
    }
    const int32_t firstRow = std::max(setup.clip.y, FloorToInt(top));
    const int32_t endRow = std::min(setup.clip.y + setup.clip.height, FloorToInt(bottom) + 2);
    const int32_t columns = std::min(setup.clip.x + setup.clip.width, FloorToInt(right) + 2) -
                            std::max(setup.clip.x, FloorToInt(left));
    Workers& workers = Workers::Get();
    const int bands = workers.Threads();
    // Points and lines stay on this thread, as do calls with too few rows or a bounding box under
    // 98304 pixels: 320 by 256 is 81920 and stays, 640 by 480 is 307200 and may be split. Without
    // vertices endRow lies below firstRow, which also leads here.
    if (bands < 2 || type < D3DPT_TRIANGLELIST || endRow - firstRow < 2 * bands ||
        int64_t(endRow - firstRow) * int64_t(std::max(columns, 0)) < kBandedPixels) {
        DrawAll(setup, type, v, count, bits, pitch);
        return;
    }
    const std::function<void(int)> job = [&](int k) {
        const int32_t rows = endRow - firstRow;
        // A band ends on the row where the next one begins, so none is missed or filled twice: 100
        // rows in 3 bands give 0 to 33, 33 to 66 and 66 to 100. The product is taken in 64 bits to
        // keep it from overflowing.
        Vrim::SetRasterRowBand(firstRow + int32_t(int64_t(rows) * k / bands),
                               firstRow + int32_t(int64_t(rows) * (k + 1) / bands));
        DrawAll(setup, type, v, count, bits, pitch);
        // The limit is lifted again, so that later draws are not held to these rows.
        Vrim::SetRasterRowBand(INT32_MIN, INT32_MAX);
    };
    workers.Run(bands, bands, job);
}

// Splits a call into its primitives. Vertices left over at the end are ignored, so a triangle list
// of 5 draws one triangle. The loops add to i because subtracting from an unsigned count below 2
// would wrap. Several band threads may be in here at once for the same call, so it must not change
// the device.
void Direct3DDevice::DrawAll(const Setup& setup, D3DPrimitiveType type, const D3DTLVertex* v,
                             uint32_t count, uint8_t* bits, int32_t pitch)
{
    switch (type) {
    case D3DPT_POINTLIST:
        for (uint32_t i = 0; i < count; ++i)
            EmitPixel(setup, v[i], bits, pitch);
        break;
    case D3DPT_LINELIST:
        for (uint32_t i = 0; i + 1 < count; i += 2)
            EmitLine(setup, v[i], v[i + 1], bits, pitch);
        break;
    case D3DPT_LINESTRIP:
        for (uint32_t i = 0; i + 1 < count; ++i)
            EmitLine(setup, v[i], v[i + 1], bits, pitch);
        break;
    case D3DPT_TRIANGLELIST:
        for (uint32_t i = 0; i + 2 < count; i += 3)
            EmitTriangle(setup, v[i], v[i + 1], v[i + 2], bits, pitch);
        break;
    case D3DPT_TRIANGLESTRIP:
        for (uint32_t i = 0; i + 2 < count; ++i) {
            // Every second triangle of a strip runs the other way round. Exchanging two corners
            // gives it the winding of the first, so culling treats the whole strip alike.
            if (i & 1)
                EmitTriangle(setup, v[i], v[i + 2], v[i + 1], bits, pitch);
            else
                EmitTriangle(setup, v[i], v[i + 1], v[i + 2], bits, pitch);
        }
        break;
    case D3DPT_TRIANGLEFAN:
        // All triangles share the first vertex, so 5 vertices make 3 triangles.
        for (uint32_t i = 1; i + 1 < count; ++i)
            EmitTriangle(setup, v[0], v[i], v[i + 1], bits, pitch);
        break;
    }
}

namespace {

// The rows a call's vertices reach inside the clip rectangle, with a row to spare above (the
// nearest pixel of a point or a line's step may round up or down), and its columns.
struct RowSpan {
    // end is one past the last row, and columns is zero or less for a call that lies beside the
    // clip rectangle.
    int32_t first, end, columns;
};

RowSpan RowsOf(const Vrim::RasterClip& clip, const D3DTLVertex* v, uint32_t count)
{
    double top = std::numeric_limits<double>::infinity(), bottom = -top;
    double left = top, right = -top;
    bool finite = true;
    for (uint32_t i = 0; i < count; ++i) {
        finite &= std::isfinite(v[i].sx) && std::isfinite(v[i].sy);
        top = std::min(top, double(v[i].sy));
        bottom = std::max(bottom, double(v[i].sy));
        left = std::min(left, double(v[i].sx));
        right = std::max(right, double(v[i].sx));
    }
    const int32_t clipEnd = clip.y + clip.height;
    if (!finite) // no bound is known: the whole clip rectangle
        return {clip.y, clipEnd, clip.width};
    // In a clip of rows 0 to 480, vertices from 10.3 down to 20.7 give first 9 and end 22. Without
    // vertices the infinities put end below first, and Record drops the call.
    return {std::max(clip.y, FloorToInt(top) - 1), std::min(clipEnd, FloorToInt(bottom) + 2),
            std::min(clip.x + clip.width, FloorToInt(right) + 2) -
                std::max(clip.x, FloorToInt(left) - 1)};
}

} // namespace

void Direct3DDevice::Record(D3DPrimitiveType type, const D3DTLVertex* v, uint32_t count,
                            uint8_t* bits, int32_t pitch, uint32_t width, uint32_t height)
{
    Scene& scene = *mScene;
    Scene::Draw draw;
    if (!Settle(int32_t(width), int32_t(height), draw.setup))
        return;
    const RowSpan rows = RowsOf(draw.setup.clip, v, count);
    // A call that touches no pixel is dropped before it claims a surface or takes up room in the
    // batch.
    if (rows.end <= rows.first || rows.columns <= 0)
        return;
    // The claims have to follow Settle: it can reach CompleteLocked through PrepareTexture, which
    // would clear marks set before it.
    Claim(mTarget);
    // Texels used in place must not change before the draw is done, so their surface is marked
    // too. A converted copy needs no mark, as PrepareTexture completes the scene before replacing
    // one.
    if (draw.setup.texelsInPlace)
        Claim(mTexture);
    Scene::Batch& open = scene.open;
    draw.type = type;
    draw.first = open.vertices.size();
    draw.count = count;
    draw.bits = bits;
    draw.pitch = pitch;
    draw.firstRow = rows.first;
    draw.endRow = rows.end;
    draw.pixels = int64_t(rows.end - rows.first) * rows.columns;
    // The vertices are copied because the caller's array need only last for this call.
    open.vertices.insert(open.vertices.end(), v, v + count);
    open.draws.push_back(draw);
    open.pixels += draw.pixels;
    // With a thread count of 1 nothing starts early; the draws wait for CompleteLocked, which does
    // them on the calling thread.
    if (open.pixels >= scene.startPixels && scene.threads != 1)
        StartRecorded();
}

// Marks the surface as having recorded work of this device. The mark has room for one holder, so
// another device's draws are finished before it is replaced, and an early return for a repeated
// claim keeps the list free of duplicates.
void Direct3DDevice::Claim(DirectDrawSurface* surface)
{
    DeferredPixelWork* holder = surface->mDeferred.load(std::memory_order_acquire);
    if (holder == this)
        return;
    // Another device's draws on these pixels come first.
    if (holder)
        holder->Complete();
    surface->mDeferred.store(this, std::memory_order_release);
    mScene->claimed.push_back(surface);
}

// The way in for callers that may not hold SceneLock, such as another device about to use a
// claimed surface.
void Direct3DDevice::Complete()
{
    std::lock_guard lock(SceneLock());
    CompleteLocked();
}

// The batch's draws in row bands, taken in turn: more bands than threads, so that a band of
// much drawing or a thread that the system holds back delays the others less. Each band walks
// every draw that reaches its rows and fills only its own, so the picture is the one a single
// thread draws.
int Direct3DDevice::Scene::BandJob(Direct3DDevice& device, const Batch& batch, int count)
{
    // The batch must hold at least one draw, or these starting values would go into the
    // subtraction. Record appends before it starts a batch, and CompleteLocked tests for an empty
    // one.
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (const Draw& d : batch.draws) {
        low = std::min(low, d.firstRow);
        high = std::max(high, d.endRow);
    }
    const int32_t rows = high - low;
    // Four bands a thread, but none much under 8 rows: with 4 threads, 480 rows give 16 bands of
    // 30, while 40 rows give only 5. The inner max keeps one band for fewer than 8 rows.
    const int bands = std::clamp(count * 4, 1, std::max(1, rows / kSceneBandRows));
    // The batch is captured by reference, so it must be neither changed nor emptied until the run
    // is over.
    job = [&device, &batch, low, rows, bands](int k) {
        const int32_t first = low + int32_t(int64_t(rows) * k / bands);
        const int32_t end = low + int32_t(int64_t(rows) * (k + 1) / bands);
        Vrim::SetRasterRowBand(first, end);
        for (const Draw& d : batch.draws)
            if (d.firstRow < end && d.endRow > first)
                device.DrawAll(d.setup, d.type, &batch.vertices[d.first], d.count, d.bits,
                               d.pitch);
        Vrim::SetRasterRowBand(INT32_MIN, INT32_MAX);
    };
    return bands;
}

void Direct3DDevice::Scene::FinishStarted(Workers& workers)
{
    // Once this returns no worker reads the started batch or job, so both may be used again.
    workers.Finish(run);
    run = 0;
    gRecordedDraws += started.draws.size();
    started.Clear();
}

void Direct3DDevice::StartRecorded()
{
    Scene& scene = *mScene;
    Workers& workers = Workers::Get();
    // Waiting here would hold up the caller. The draws stay in the open batch instead, and since
    // it is still over the limit the next recorded call tries again.
    if (!workers.Done(scene.run))
        return;
    scene.FinishStarted(workers);
    std::swap(scene.open, scene.started); // the emptied batch takes the next draws
    // The caller records on: the workers alone, every one unless the scene has a count.
    const int threads = scene.threads > 0 ? scene.threads : workers.Threads();
    // The job refers to the started member itself, which stays put while new draws go into the
    // open one.
    const int bands = scene.BandJob(*this, scene.started, threads);
    scene.run = workers.Start(bands, threads, scene.job);
}

void Direct3DDevice::CompleteLocked()
{
    Scene& scene = *mScene;
    Workers& workers = Workers::Get();
    // The started draws were called before the open ones, so they have to be on the target first.
    scene.FinishStarted(workers);
    Scene::Batch& open = scene.open;
    if (!open.draws.empty()) {
        // One thread for each full 65536 pixels, and at least one: 200000 pixels are worth 3
        // threads, 40000 just the calling one. A count set in the configuration overrides the
        // estimate, and the number of worker threads caps both.
        const int64_t worth = std::max<int64_t>(open.pixels / kScenePixelsPerThread, 1);
        const int threads =
            std::min(scene.threads > 0 ? scene.threads : int(std::min<int64_t>(worth, 64)),
                     workers.Threads());
        if (threads <= 1) {
            for (const Scene::Draw& d : open.draws)
                DrawAll(d.setup, d.type, &open.vertices[d.first], d.count, d.bits, d.pitch);
        } else {
            const int bands = scene.BandJob(*this, open, threads);
            workers.Run(bands, threads, scene.job);
        }
    }
    gRecordedDraws += open.draws.size();
    for (DirectDrawSurface* surface : scene.claimed) {
        // A failed exchange writes the value it found into mine, so mine is set anew for each
        // surface. A mark that no longer names this device is left alone.
        DeferredPixelWork* mine = this;
        surface->mDeferred.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
    }
    open.Clear();
    scene.claimed.clear();
}

} // namespace plat
