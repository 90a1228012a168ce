/*
 * Holds the constants and plain records that callers and the device pass to each other; it keeps
 * no state and has very little logic. Results are signed 32-bit numbers built by the Make helpers,
 * and Failed and Succeeded read them back by sign alone. Flag values are grouped by the field or
 * call they belong to, and the same numbers recur between groups, so a bit has meaning only within
 * its own group. Pixel layouts are described by flags, a bit count and channel masks, and
 * SameFormat matches them field by field.
 */
#pragma once
#include <cstdint>

// Values and records of the DirectDraw-like device: result codes with their published values,
// flags, surface descriptions. Numbers are the published ones so that callers written against
// them keep their meaning.
namespace plat {

using HRESULT = int32_t;

// Reinterprets the published unsigned code as signed: with the top bit set it becomes negative,
// which is what Failed tests. 0x80004005 comes out as -2147467259.
constexpr HRESULT MakeResult(uint32_t value) { return static_cast<HRESULT>(value); }
// The code is OR-ed into the low half, so it must stay below 0x10000 or it would alter the upper
// half. Code 100 (0x64) gives 0x88760064. The Direct3D results are built here too, so new codes
// share one number space with them.
constexpr HRESULT MakeDDResult(uint32_t code) { return MakeResult(0x88760000u | code); }
// A different upper half keeps a code here from equalling the same code made by MakeDDResult.
constexpr HRESULT MakeDSResult(uint32_t code) { return MakeResult(0x88780000u | code); }
constexpr bool Failed(HRESULT hr) { return hr < 0; }
// Zero and positive values alike count as success, so this is wider than comparing with DD_OK.
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

constexpr HRESULT DD_OK = 0;
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);

// This and the next three are second names for the general codes, not new values; a switch that
// lists both names of a pair will not compile.
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_INVALIDCAPS = MakeDDResult(100);
constexpr HRESULT DDERR_INVALIDMODE = MakeDDResult(120);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDDResult(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDDResult(145);
constexpr HRESULT DDERR_INVALIDRECT = MakeDDResult(150);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MakeDDResult(212);
constexpr HRESULT DDERR_NOCOLORKEY = MakeDDResult(215);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDDResult(225);
constexpr HRESULT DDERR_NOTFOUND = MakeDDResult(255);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDDResult(380);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDDResult(430);
constexpr HRESULT DDERR_SURFACELOST = MakeDDResult(450);
constexpr HRESULT DDERR_SURFACENOTATTACHED = MakeDDResult(460);
constexpr HRESULT DDERR_UNSUPPORTEDMODE = MakeDDResult(590);
constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = MakeDDResult(537);
constexpr HRESULT DDERR_NOHWND = MakeDDResult(569);
constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDDResult(572);
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeDDResult(581);
constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDDResult(582);
constexpr HRESULT DDERR_NOTLOCKED = MakeDDResult(584);
constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeDDResult(563);

// Surface description fields present.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
constexpr uint32_t DDSD_LPSURFACE = 0x800;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;

// Surface capabilities.
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_FLIP = 0x10;
constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;

// Pixel format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
constexpr uint32_t DDPF_RGB = 0x40;

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

constexpr uint32_t DDLOCK_WAIT = 0x1;
constexpr uint32_t DDLOCK_READONLY = 0x10;
constexpr uint32_t DDLOCK_WRITEONLY = 0x20;

constexpr uint32_t DDBLT_COLORFILL = 0x400;
// The wait bit for blits differs from the 0x1 used by locks and flips, so the wait flags can't be
// swapped between calls.
constexpr uint32_t DDBLT_WAIT = 0x1000000;
constexpr uint32_t DDBLT_KEYSRC = 0x8000;

constexpr uint32_t DDFLIP_WAIT = 0x1;

constexpr uint32_t DDCKEY_SRCBLT = 0x8;

constexpr uint32_t DDWAITVB_BLOCKBEGIN = 0x1;

struct DDRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // Right and bottom lie just outside the rectangle: left 10 and right 30 give 20 columns, 10 to
    // 29. Equal edges give 0 and reversed edges a negative size; nothing is clamped.
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// The ddformat constants fill this by position, so reordering the members would silently change
// their meaning.
struct DDPixelFormat {
    uint32_t flags = 0;
    uint32_t bitCount = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};

struct DDColorKey {
    uint32_t low = 0, high = 0;
};

struct DDSurfaceDesc {
    // Follows the struct's real layout, which holds a pointer, so the value differs between 32-bit
    // and 64-bit builds.
    uint32_t size = sizeof(DDSurfaceDesc);
    uint32_t flags = 0;
    uint32_t width = 0, height = 0;
    int32_t pitch = 0;
    uint32_t backBufferCount = 0;
    uint32_t refreshRate = 0;
    void* surface = nullptr;
    DDPixelFormat pixelFormat;
    uint32_t caps = 0;
    uint32_t caps2 = 0;
};

struct DDBltFx {
    uint32_t size = sizeof(DDBltFx);
    uint32_t fillColor = 0;
};

// The adapter's identity as the driver reports it. The software device is code of the program
// itself: its driver file is the running executable (an empty driver name stands for it, filled
// in when the identity is read), so the file's date is the driver's date.
struct DDAdapterIdentity {
    char driver[512] = "";
    char description[512] = "Kelvarra software rasteriser";
    // Product, version, sub-version and build, 16 bits each from the top.
    uint64_t driverVersion = uint64_t(1) << 48 | uint64_t(1) << 32;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subSysId = 0;
    uint32_t revision = 0;
    // Sixteen initialisers fill the array exactly; one more would not compile, and one fewer would
    // leave a zero at the end.
    uint8_t guid[16] = {'K', 'e', 'l', 'v', 'a', 'r', 'r', 'a', 's', 'o', 'f', 't', '3', 'D', 0, 1};
};

// The pixel formats the device offers.
namespace ddformat {
constexpr DDPixelFormat R5G6B5{DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0};
// The masks cover 0x7FFF, so bit 15 belongs to no channel.
constexpr DDPixelFormat X1R5G5B5{DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0};
constexpr DDPixelFormat R8G8B8{DDPF_RGB, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
constexpr DDPixelFormat X8R8G8B8{DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0};
// Has the flags and bit count of X8R8G8B8 with the red and blue masks exchanged, so only the masks
// tell the two apart.
constexpr DDPixelFormat X8B8G8R8{DDPF_RGB, 32, 0x0000FF, 0x00FF00, 0xFF0000, 0};
constexpr DDPixelFormat A8R8G8B8{DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0x00FF00, 0x0000FF,
                                 0xFF000000};
constexpr DDPixelFormat A4R4G4B4{DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
// A pixel is a palette index, so there are no channel masks.
constexpr DDPixelFormat P8{DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0};
// The palettised texture format as the 3D device describes it.
constexpr DDPixelFormat RGBP8{DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0};
} // namespace ddformat

// All six fields must agree. P8 and RGBP8 therefore count as different, since their flags are 0x20
// and 0x60, although both are 8-bit indexed with zero masks.
inline bool SameFormat(const DDPixelFormat& a, const DDPixelFormat& b)
{
    return a.flags == b.flags && a.bitCount == b.bitCount && a.redMask == b.redMask &&
           a.greenMask == b.greenMask && a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

} // namespace plat
