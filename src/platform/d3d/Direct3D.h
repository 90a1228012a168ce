#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ddraw/DirectDraw.h"
#include "raster/RasterTypes.h"

// A Direct3D-7-like device over the CPU surfaces of the DirectDraw-like device: pre-transformed
// vertices, pixel centres on whole coordinates, stage 0 texturing (texture times diffuse, point
// or linear filtering), source-alpha blending onto the render target. Every pixel is filled by
// the triangle rasteriser, whose fillers the states choose: its arithmetic is the device's, and
// texture coordinates outside 0 .. 1 follow its rule (texels past a row run into the next, past
// the texture read nothing), whatever the addressing states say. The
// capabilities, call faults and a call log for tests live in D3DAdapter.
// The draws of a scene are recorded and done together, in row bands on several threads, when the
// scene ends or anything reads, changes or frees a surface they use: the pixels are those of
// drawing each call at once (a primary surface is drawn at once).
namespace plat {

// Results (published values).
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_INVALID_DEVICE = MakeDDResult(705);
constexpr HRESULT D3DERR_INITFAILED = MakeDDResult(706);
constexpr HRESULT D3DERR_INVALIDPRIMITIVETYPE = MakeDDResult(736);
constexpr HRESULT D3DERR_INVALIDVERTEXTYPE = MakeDDResult(737);
constexpr HRESULT D3DERR_SCENE_IN_SCENE = MakeDDResult(760);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = MakeDDResult(761);
constexpr HRESULT D3DERR_NOTINBEGIN = MakeDDResult(771);
constexpr HRESULT D3DERR_INVALIDVERTEXFORMAT = MakeDDResult(2048);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeDDResult(2082);
constexpr HRESULT D3DERR_TOOMANYPRIMITIVES = MakeDDResult(2083);

// Render states.
enum : uint32_t {
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_LIGHTING = 137,
};
enum : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
};
constexpr uint32_t D3DCULL_NONE = 1;
constexpr uint32_t D3DCULL_CCW = 3;

// Texture stage states.
enum : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
};
enum : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_MODULATE = 4,
};
constexpr uint32_t D3DTADDRESS_WRAP = 1;
constexpr uint32_t D3DTADDRESS_CLAMP = 3;
// Magnification and minification filters share these values; the mip filter has its own.
constexpr uint32_t D3DTFG_POINT = 1;
constexpr uint32_t D3DTFG_LINEAR = 2;
constexpr uint32_t D3DTFN_POINT = 1;
constexpr uint32_t D3DTFN_LINEAR = 2;
constexpr uint32_t D3DTFP_NONE = 1;
constexpr uint32_t D3DTFP_POINT = 2;
constexpr uint32_t D3DTFP_LINEAR = 3;

enum D3DPrimitiveType : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// The transformed-and-lit vertex format: position with reciprocal w, diffuse, specular, one
// texture coordinate pair.
constexpr uint32_t D3DFVF_TLVERTEX = 0x1C4;
// The same without the specular colour: x, y, z, rhw, diffuse, u, v (28 bytes).
constexpr uint32_t D3DFVF_XYZRHW_DIFFUSE_TEX1 = 0x144;
struct D3DTLVertex {
    float sx = 0, sy = 0, sz = 0, rhw = 1.0f;
    uint32_t color = 0;
    uint32_t specular = 0;
    float tu = 0, tv = 0;
};
static_assert(sizeof(D3DTLVertex) == 32);

struct D3DViewport7 {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 0;
};

constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DPTEXTURECAPS_ALPHAPALETTE = 0x80;
// Second surface capability: the driver manages the texture's video memory.
constexpr uint32_t DDSCAPS2_TEXTUREMANAGE = 0x10;
// Palette capabilities.
constexpr uint32_t DDPCAPS_8BIT = 0x4;
constexpr uint32_t DDPCAPS_ALLOW256 = 0x40;
constexpr uint32_t DDPCAPS_ALPHA = 0x400;

// A palette entry word: red, green and blue in the low three bytes, the flags byte (the alpha of
// an alpha palette) on top.
constexpr uint32_t PaletteEntry(uint32_t r, uint32_t g, uint32_t b, uint32_t flags)
{
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (flags & 0xFF) << 24;
}

struct D3DPrimCaps {
    uint32_t textureCaps = 0;
};

struct D3DDeviceDesc7 {
    uint32_t devCaps = 0;
    D3DPrimCaps lineCaps;
    D3DPrimCaps triCaps;
    uint32_t minTextureWidth = 0, minTextureHeight = 0;
    uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
    uint32_t maxTextureAspectRatio = 0;
};

// Returning false stops the enumeration.
using EnumTextureFormatsCallback = bool (*)(DDPixelFormat* format, void* context);

class Direct3DDevice;

class Direct3D : public DDObject {
public:
    // The hardware device on a surface made with DDSCAPS_3DDEVICE.
    [[nodiscard]] HRESULT CreateDevice(DirectDrawSurface* target, Direct3DDevice** out);

private:
    friend HRESULT QueryDirect3D(DirectDraw*, Direct3D**);
    Direct3D() = default;
    ~Direct3D() override = default;
};

// The Direct3D 7 interface of a DirectDraw object.
HRESULT QueryDirect3D(DirectDraw* directDraw, Direct3D** out);

class Direct3DDevice : public DDObject, private DeferredPixelWork {
public:
    HRESULT GetCaps(D3DDeviceDesc7* desc) const;
    HRESULT EnumTextureFormats(EnumTextureFormatsCallback callback, void* context) const;
    HRESULT SetRenderTarget(DirectDrawSurface* target, uint32_t flags);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT SetRenderState(uint32_t state, uint32_t value);
    HRESULT GetRenderState(uint32_t state, uint32_t* value) const;
    HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    HRESULT GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const;
    // Null selects no texture.
    HRESULT SetTexture(uint32_t stage, DirectDrawSurface* texture);
    HRESULT SetViewport(const D3DViewport7* viewport);
    HRESULT GetViewport(D3DViewport7* viewport) const;
    // rects null: the whole viewport. Only the target is cleared.
    HRESULT Clear(uint32_t count, const DDRect* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil);
    HRESULT DrawPrimitive(D3DPrimitiveType type, uint32_t fvf, const void* vertices,
                          uint32_t count, uint32_t flags);

    DirectDrawSurface* RenderTarget() const { return mTarget; }
    DirectDrawSurface* Texture() const { return mTexture; }
    bool InScene() const { return mInScene; }

private:
    friend class Direct3D;
    explicit Direct3DDevice(DirectDrawSurface* target);
    ~Direct3DDevice() override;
    struct Setup;
    struct Scene;
    // Stage 0's texture as ARGB texels for the rasteriser, converted when its layout differs.
    // inPlace: the texels are the surface's own.
    bool PrepareTexture(bool swapRedBlue, Vrim::RasterSource& out, bool& inPlace);
    bool Settle(int32_t width, int32_t height, Setup& setup);
    Vrim::TexVertex Corner(const Setup& setup, const D3DTLVertex& p) const;
    void Emit(const Setup& setup, const Vrim::TexVertex* corners, int count, uint8_t* bits,
              int32_t pitch);
    void EmitTriangle(const Setup& setup, const D3DTLVertex& a, const D3DTLVertex& b,
                      const D3DTLVertex& c, uint8_t* bits, int32_t pitch);
    void EmitPixel(const Setup& setup, const D3DTLVertex& p, uint8_t* bits, int32_t pitch);
    void EmitLine(const Setup& setup, const D3DTLVertex& a, const D3DTLVertex& b, uint8_t* bits,
                  int32_t pitch);
    void Draw(D3DPrimitiveType type, const D3DTLVertex* v, uint32_t count, uint8_t* bits,
              int32_t pitch, uint32_t width, uint32_t height);
    void DrawAll(const Setup& setup, D3DPrimitiveType type, const D3DTLVertex* v, uint32_t count,
                 uint8_t* bits, int32_t pitch);
    // Records the call into the scene (the target's pixels at bits).
    void Record(D3DPrimitiveType type, const D3DTLVertex* v, uint32_t count, uint8_t* bits,
                int32_t pitch, uint32_t width, uint32_t height);
    // Does the recorded draws; the scenes' lock is held.
    void CompleteLocked();
    // Has the band threads start on the draws recorded so far, once the ones started before
    // are done.
    void StartRecorded();
    void Complete() override;
    // The surface's pixels are read or written by the recorded draws.
    void Claim(DirectDrawSurface* surface);

    DirectDrawSurface* mTarget = nullptr; // one reference
    DirectDrawSurface* mTexture = nullptr; // one reference
    D3DViewport7 mViewport;
    bool mInScene = false;
    uint32_t mRenderStates[256] = {};
    uint32_t mStageStates[32] = {};
    // A texture's texels as the rasteriser reads them, kept while the surface, its palette and
    // the target's red-blue order stay as they were.
    struct ConvertedTexture {
        uint64_t stamp = 0;
        uint64_t paletteStamp = 0; // 0: no palette
        bool swapRedBlue = false;
        uint64_t lastScene = 0;
        bool opaque = false; // every texel's alpha is 255
        std::vector<uint32_t> texels;
    };
    // Whether a texture drawn from its own pixels is opaque throughout, as of its stamp.
    struct OpaqueScan {
        uint64_t stamp = 0;
        uint64_t lastScene = 0;
        bool opaque = false;
    };
    std::unordered_map<const DirectDrawSurface*, OpaqueScan> mOpaqueScans;
    uint64_t mScenes = 0;
    std::unordered_map<const DirectDrawSurface*, ConvertedTexture> mConverted;
    size_t mConvertedTexels = 0;
    std::unique_ptr<Scene> mScene;
};

// One device call as the log keeps it.
struct D3DCallRecord {
    std::string call;             // "SetRenderState", "DrawPrimitive", ...
    uint32_t a = 0, b = 0, c = 0; // state and value, stage/state/value, primitive type and count
    DirectDrawSurface* surface = nullptr; // SetTexture, SetRenderTarget
    std::vector<D3DTLVertex> vertices;    // DrawPrimitive
};

// What the emulated hardware reports, and the results to give instead of doing a call.
struct D3DConfig {
    bool haveDirect3D = true;
    D3DDeviceDesc7 caps{0, {}, {D3DPTEXTURECAPS_ALPHAPALETTE}, 1, 1, 2048, 2048, 0};
    // The texture formats offered, in this order.
    std::vector<DDPixelFormat> textureFormats{
        ddformat::A8R8G8B8, ddformat::A4R4G4B4, ddformat::R5G6B5, ddformat::RGBP8};
    // Whether a scene's draws are recorded and done together (the pictures are the same).
    bool recordScenes = true;
    // The threads that do a recorded scene; 0: as many as its work is worth.
    int sceneThreads = 0;
    // The recorded pixels at which the band threads start on the draws so far while the
    // caller records on (the pictures are the same).
    int64_t sceneStartPixels = 128 * 1024;
};

struct D3DFaults {
    HRESULT queryDirect3D = D3D_OK;
    HRESULT createDevice = D3D_OK;
    HRESULT getCaps = D3D_OK;
    HRESULT setRenderTarget = D3D_OK;
    HRESULT beginScene = D3D_OK;
    HRESULT setTexture = D3D_OK;
    HRESULT drawPrimitive = D3D_OK;
    // Asked before every SetTextureStageState (stage, state, value).
    std::function<HRESULT(uint32_t, uint32_t, uint32_t)> textureStageState;
};

class D3DAdapter {
public:
    // Back to the defaults: no faults, default capabilities, logging off and the log empty.
    static void Reset();
    static D3DConfig& Config();
    static D3DFaults& Faults();
    static void SetLogging(bool on);
    static std::vector<D3DCallRecord>& Log();
    static size_t LiveDevices();
    // Textures whose texels a device converted for drawing (each surface again only once its
    // pixels, its palette or the target's layout changed); Reset sets it to 0.
    static uint64_t TextureConversions();
    // Primitive calls drawn from a scene's recording rather than at once; Reset sets it to 0.
    static uint64_t RecordedDraws();

private:
    friend class Direct3DDevice;
    friend class Direct3D;
    static void Record(D3DCallRecord record);
};

} // namespace plat
