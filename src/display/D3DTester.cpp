// The 3D capability test: identity, memory, card lists and rendered test pictures, cached in the
// registry under "Test3D".
#include "display/D3DTester.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>

#include "display/DisplayHost.h"
#include "display/DirectXErrors.h"
#include "display/TextureGrid.h"
#include "platform/SettingsStore.h"

namespace Vrim {

using namespace plat;

namespace {

// Decides whether the display adapter can do the blending that 3D drawing needs, and stores the
// verdict so that a pass need not be tested again. Run adds the demo handling around Test, which
// calls TestCapabilities to identify the adapter, look for a stored verdict and create the device,
// and then RunRenderTests to draw small pictures and read their pixels back. A failure is kept as
// text in mFailureText and a lesser doubt in mWarningText. CheckDXError throws on a failed call,
// and the methods that catch it turn the exception into failure text.
template <typename T>
void ReleaseObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, so a char above 127 has to pass through unsigned
    // char first.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Ignores case. An empty pattern is found in every text, so callers must sort those out
// beforehand.
bool Contains(const std::string& text, const std::string& pattern)
{
    return Lower(text).find(Lower(pattern)) != std::string::npos;
}

// Every channel of the surface word moved so that its mask's top bit lands on bit 7.
uint32_t ChannelOf(uint32_t word, uint32_t mask)
{
    // Without a set bit the search below would never find a top bit.
    if (!mask)
        return 0;
    int top = 31;
    while (!(mask & (1u << top)))
        --top;
    const uint32_t v = word & mask;
    // In a 5-6-5 word, full red is 0xF800 with top bit 15 and shifts right by 8 to 0xF8; full blue
    // is 0x1F with top bit 4 and shifts left by 3 to 0xF8. The low bits are not filled, so full
    // intensity reads as 248 rather than 255, which the tests' tolerance absorbs.
    return (top >= 7 ? v >> (top - 7) : v << (7 - top)) & 0xFF;
}

// Stored with the results. Changing it makes ReadCachedResults reject verdicts written under
// another number.
constexpr uint32_t kTestVersion = 2;

} // namespace

// A test picture computed on demand: pixel receives x and y within the picture and returns an ARGB
// colour. It must be set before drawing, since calling an empty std::function throws. The white
// default for diffuse leaves the texture's colours as they are.
struct D3DTester::Picture {
    int width = 64, height = 64;
    std::function<uint32_t(int, int)> pixel;
    uint32_t diffuse = 0xFFFFFFFF;
    // A pointer to member, so a picture names which of the tester's textures it uses and the
    // surface itself is looked up at drawing time.
    DirectDrawSurface* D3DTester::*texture = &D3DTester::mTexture1;
};

// The old buffer goes first, so the image can be resized freely. A width or height of zero or less
// leaves mPixels null, and new pixels are uninitialized until ReadResult fills them.
void D3DTestImage::Create(int width, int height)
{
    delete[] mPixels;
    mPixels = nullptr;
    mWidth = width;
    mHeight = height;
    if (width > 0 && height > 0)
        mPixels = new uint32_t[size_t(width) * size_t(height)];
}

D3DTester::D3DTester(DisplayHost* app) : mApp(app) {}

D3DTester::~D3DTester() { ReleaseTestObjects(); }

// Must run inside a try block that catches TestException; BeginTest, DrawPicture and ReadResult
// leave the catching to their callers.
void D3DTester::CheckDXError(HRESULT hr, const char* context)
{
    if (Failed(hr))
        throw TestException("DXError - " + std::string(context) + ": " + GetDirectXErrorName(hr));
}

// Sum of the squared differences of red, green and blue. Alpha is ignored, so expected colours can
// be written without it. A difference of 16 in all three channels gives 3 * 256 = 768, the limit
// the tests use.
uint32_t D3DTester::ColorDistance(uint32_t a, uint32_t b)
{
    uint32_t sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        sum += uint32_t(d * d);
    }
    return sum;
}

// Returns false so that a test can record its reason and leave in one statement.
bool D3DTester::Fail(const std::string& text)
{
    mFailureText = text;
    return false;
}

// Objects go before those they were created from, with DirectDraw last. Clearing mKeyOpen also
// disables WriteResults, so results have to be written before this call.
void D3DTester::ReleaseTestObjects()
{
    ReleaseObject(mDevice);
    ReleaseObject(mD3D);
    ReleaseObject(mTexture1);
    ReleaseObject(mTexture2);
    ReleaseObject(mTestSurface);
    ReleaseObject(mDDraw7);
    mKeyOpen = false;
}

void D3DTester::Run(Window* window, DirectDraw* ddraw7)
{
    // A recorded demo is played back with the outcome it recorded; nothing is tested, so the
    // test's own registry traffic stays out of the stream.
    if (!(mApp && mApp->IsPlayingDemo())) {
        if (mApp)
            mApp->KeepOutOfDemo(true);
        Test(window, ddraw7);
        if (mApp)
            mApp->KeepOutOfDemo(false);
    }
    if (mApp) {
        // Both paths hand over the same three values in the same order, which a recorded stream
        // depends on.
        mApp->PassStringThroughDemo(mFailureText);
        mApp->PassStringThroughDemo(mWarningText);
        mApp->PassBoolThroughDemo(mNotCached);
    }
}

void D3DTester::Test(Window* window, DirectDraw* ddraw7)
{
    mWriteResults = false;
    // False covers three cases: a stored pass, a failure before the cache was consulted, and a
    // failure after it. Only the last has mWriteResults set already; the branch below deals with
    // the other two.
    if (TestCapabilities(window, ddraw7)) {
        RunRenderTests();
    } else if (mUseRegistry && !mWriteResults) {
        uint32_t type = 0;
        char probe[1];
        size_t size = 0;
        // Only the presence of the value matters, not its content. The buffer size is given as 0,
        // so either a successful read or a reported size above 0 counts as present.
        const bool present = mApp && mApp->HasRegistryKey() &&
                             (mApp->GetRegistryValue("Test3D\\FailureReason", type, probe, size) ||
                              size > 0);
        mNotCached = !present;
        mWriteResults = true;
    }
    if (mWriteResults)
        WriteResults();
    ReleaseTestObjects();
}

bool D3DTester::TestCapabilities(Window* window, DirectDraw* ddraw7)
{
    try {
        ReleaseTestObjects();
        mDriverYear = 0;
        if (mUseRegistry)
            mKeyOpen = mApp && mApp->HasRegistryKey();

        if (ddraw7) {
            // The extra reference balances the Release in ReleaseTestObjects, which is the same
            // whether the object was passed in or created here.
            ddraw7->AddRef();
            mDDraw7 = ddraw7;
        } else {
            const DDrawLibrary library = LoadDDrawLibrary();
            if (!library.createEx)
                return Fail("No DirectDrawCreateEx");
            CheckDXError(library.createEx(nullptr, &mDDraw7), "DirectDrawCreateEx");
        }

        // There is no older adapter interface here: the DirectDraw object names the adapter.
        DDAdapterIdentity identity;
        CheckDXError(mDDraw7->GetDeviceIdentifier(&identity, 0), "GetDeviceIdentifier");
        std::memcpy(mAdapterGuid, identity.guid, sizeof(mAdapterGuid));
        mDriverName = identity.driver;
        mDescription = identity.description;

        uint32_t width = 0, height = 0;
        DDPixelFormat format;
        DDrawAdapter::CurrentMode(width, height, format);
        uint32_t total = 0;
        if (Succeeded(mDDraw7->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, nullptr))) {
            // The screen's own memory is added to the reported total before rounding down to
            // megabytes. At 1024 by 768 with 32 bits that is 3145728 bytes, so a total of 5 MB
            // counts as 8. The sum is done in 64 bits to avoid overflow. If the query fails, the
            // memory check is skipped.
            const uint32_t megabytes =
                uint32_t((uint64_t(total) + uint64_t(width) * height * (format.bitCount / 8)) >> 20);
            if (megabytes < mMinVidMemory)
                return Fail("Not enough video memory.");
        }

        // True only for a stored pass, which needs no drawing. A stored failure falls through and
        // is tested again, which is why the texts it loaded are cleared below. The memory check
        // above runs even when a stored pass exists.
        if (mUseRegistry && ReadCachedResults())
            return false;
        mWriteResults = true;
        mFailureText.clear();
        mWarningText.clear();

        // A slash means the driver name is a path whose modification time can stand in for the
        // driver's date. Otherwise, or if the time cannot be read, the year stays 0.
        if (mDriverName.find('/') != std::string::npos) {
            std::error_code error;
            const auto written = std::filesystem::last_write_time(mDriverName, error);
            if (!error) {
                // The file clock may have a different epoch from the system clock, so the file's
                // age is taken on its own clock and applied to the system's current time.
                const auto system = std::chrono::time_point_cast<std::chrono::seconds>(
                    written - std::filesystem::file_time_type::clock::now() +
                    std::chrono::system_clock::now());
                const std::time_t t = std::chrono::system_clock::to_time_t(system);
                std::tm parts{};
                gmtime_r(&t, &parts);
                mDriverYear = parts.tm_year + 1900;
            }
        }
        // Comes after the year is known, because CheckCardLists may fall back on it. An unlisted
        // card earns only a warning and the tests go on.
        if (!CheckCardLists(mDescription))
            mWarningText = "Unsupported video card: " + mDescription;

        CheckDXError(QueryDirect3D(mDDraw7, &mD3D), "QueryInterface IID_IDirect3D7");
        CheckDXError(mDDraw7->SetCooperativeLevel(window, DDSCL_NORMAL), "SetCooperativeLevel");
        DDSurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.width = desc.height = 100;
        desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        CheckDXError(mDDraw7->CreateSurface(&desc, &mTestSurface), "CreateSurface (Primary)");
        // The same size as the test surface, so ReadResult can copy all of it.
        mResultImage.Create(100, 100);
        CheckDXError(mD3D->CreateDevice(mTestSurface, &mDevice), "CreateDevice");

        uint32_t formats = 0;
        // The lambda captures nothing so that it can serve as a plain callback; the mask it adds
        // to travels through the context pointer.
        CheckDXError(mDevice->EnumTextureFormats(
                         [](DDPixelFormat* f, void* context) {
                             *static_cast<uint32_t*>(context) |=
                                 uint32_t(ClassifyTexturePixelFormat(*f));
                             return true;
                         },
                         &formats),
                     "EnumTextureFormats");
        mUseA8R8G8B8 = (formats & TextureFormat_A8R8G8B8) != 0;
        // There is a single warning text, so this one replaces a warning about the card.
        if (!mUseA8R8G8B8)
            mWarningText = "A8R8G8B8 texture format not supported.";
        if (!(formats & (TextureFormat_A8R8G8B8 | TextureFormat_A4R4G4B4)))
            return Fail("A4R4G4B4 and A8R8G8B8 texture formats not supported.");

        DDSurfaceDesc tex;
        tex.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
        tex.width = tex.height = 64;
        tex.caps = DDSCAPS_TEXTURE;
        tex.caps2 = DDSCAPS2_TEXTUREMANAGE;
        // The format chosen here decides how DrawPicture packs its pixels, through mUseA8R8G8B8.
        tex.pixelFormat = mUseA8R8G8B8 ? ddformat::A8R8G8B8 : ddformat::A4R4G4B4;
        CheckDXError(mDDraw7->CreateSurface(&tex, &mTexture1), "CreateSurface (TextureSurface1)");
        CheckDXError(mDDraw7->CreateSurface(&tex, &mTexture2), "CreateSurface (TextureSurfacd2)");
        return true;
    } catch (const TestException& e) {
        return Fail(e.mText);
    }
}

bool D3DTester::ReadCachedResults()
{
    // Stays true until every stored value has been found and matched, so each early return reports
    // the results as not cached.
    mNotCached = true;
    if (!mKeyOpen || !mApp)
        return false;
    auto number = [&](const char* name, uint32_t want) {
        uint32_t type = 0;
        uint8_t bytes[4] = {};
        size_t size = sizeof(bytes);
        if (!mApp->GetRegistryValue(name, type, bytes, size) || size != 4)
            return false;
        // The bytes are put together lowest first, whatever the host's byte order: 02 00 00 00
        // reads as 2. The top byte is widened to unsigned before the shift, so it cannot run into
        // a sign bit.
        return uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24) == want;
    };
    auto text = [&](const char* name, std::string& out) {
        uint32_t type = 0;
        char buffer[4096];
        size_t size = sizeof(buffer);
        if (!mApp->GetRegistryValue(name, type, buffer, size))
            return false;
        out.assign(buffer, size);
        // WriteResults stores the strings with their terminator, which must come off or an empty
        // text would not count as empty.
        while (!out.empty() && out.back() == '\0')
            out.pop_back();
        return true;
    };
    // A verdict holds only for the same test version and memory limits, and below for the same
    // adapter.
    if (!number("Test3D\\Version", kTestVersion) ||
        !number("Test3D\\MinVidMemory", mMinVidMemory) ||
        !number("Test3D\\RecVidMemory", mRecVidMemory))
        return false;
    uint32_t type = 0;
    uint8_t guid[16] = {};
    size_t size = sizeof(guid);
    if (!mApp->GetRegistryValue("Test3D\\DisplayGUID", type, guid, size) || size != 16 ||
        std::memcmp(guid, mAdapterGuid, 16) != 0)
        return false;
    if (!text("Test3D\\FailureReason", mFailureText) || !text("Test3D\\Warning", mWarningText))
        return false;
    mNotCached = false;
    // A stored failure returns false although mNotCached is now false: the results were found, but
    // the test is to be run again.
    return mFailureText.empty();
}

void D3DTester::WriteResults()
{
    if (!mKeyOpen || !mApp)
        return;
    mApp->PutRegistryInt("Test3D\\Version", int32_t(kTestVersion));
    mApp->PutRegistryInt("Test3D\\MinVidMemory", int32_t(mMinVidMemory));
    mApp->PutRegistryInt("Test3D\\RecVidMemory", int32_t(mRecVidMemory));
    mApp->PutRegistryValue("Test3D\\DisplayGUID", SETTING_BINARY, mAdapterGuid, 16);
    // The added 1 stores the terminator too, so an empty failure text is still written as a value
    // of one byte.
    mApp->PutRegistryValue("Test3D\\FailureReason", SETTING_STRING, mFailureText.c_str(),
                           mFailureText.size() + 1);
    mApp->PutRegistryValue("Test3D\\Warning", SETTING_STRING, mWarningText.c_str(),
                           mWarningText.size() + 1);
}

bool D3DTester::CardListMatches(std::FILE* file, const std::string& description)
{
    // Each line, in pieces of at most 3999 characters, is one pattern.
    char line[4000];
    while (std::fgets(line, sizeof(line), file)) {
        std::string pattern(line);
        const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
        // Trimming also takes off the newline that fgets keeps at the end of a line.
        while (!pattern.empty() && isSpace(static_cast<unsigned char>(pattern.back())))
            pattern.pop_back();
        size_t start = 0;
        while (start < pattern.size() && isSpace(static_cast<unsigned char>(pattern[start])))
            ++start;
        pattern.erase(0, start);
        // A blank line has to be skipped, since an empty pattern would match every card.
        if (!pattern.empty() && Contains(description, pattern))
            return true;
    }
    return false;
}

bool D3DTester::CheckCardLists(const std::string& description)
{
    // Each call overwrites opened, so after the second call it tells only whether that second list
    // exists.
    auto matches = [&](const char* name, bool& opened) {
        const std::string path = mListFolder.empty() ? name : mListFolder + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "r");
        opened = file != nullptr;
        if (!file)
            return false;
        const bool found = CardListMatches(file, description);
        std::fclose(file);
        return found;
    };
    bool opened = false;
    // The first list rejects and outranks everything else. If the second list exists, it alone
    // decides; the driver's year and the maker names count only when it cannot be opened.
    if (matches("vhwb.dat", opened))
        return false;
    const bool accepted = matches("vhw.dat", opened);
    if (opened)
        return accepted;
    // The space after the last name keeps it from matching inside words such as "Corporation".
    return mDriverYear >= 2002 || Contains(description, "nvidia") ||
           Contains(description, "radeon") || Contains(description, "ati ");
}

// ---- Render tests ----

void D3DTester::BeginTest(uint32_t srcBlend, uint32_t destBlend, const char* srcText,
                          const char* destText)
{
    // The scene is left open for DrawPicture, and the caller has to end it. The two texts only
    // name the blend states in an error message.
    CheckDXError(mDevice->BeginScene(), "");
    // The additive tests rely on the black background: the first grey lands on 0 and keeps its own
    // value.
    CheckDXError(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), "Clear");
    CheckDXError(mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1),
                 "D3DRENDERSTATE_ALPHABLENDENABLE, TRUE");
    CheckDXError(mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, srcBlend), srcText);
    CheckDXError(mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, destBlend), destText);
    CheckDXError(mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE),
                 "D3DRENDERSTATE_CULLMODE, D3DCULL_NONE");
}

void D3DTester::DrawPicture(const Picture& picture, int x, int y)
{
    DirectDrawSurface* texture = this->*picture.texture;
    // The picture is cut into tiles of at most 64 by 64 that share one texture, so each tile is
    // drawn before the next is written. A width of 100 gives tiles of 64 and 36 columns.
    for (int ty = 0; ty < picture.height; ty += 64) {
        for (int tx = 0; tx < picture.width; tx += 64) {
            const int w = std::min(64, picture.width - tx), h = std::min(64, picture.height - ty);
            DDSurfaceDesc desc;
            CheckDXError(texture->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY),
                         "Lock Texture");
            auto* base = static_cast<uint8_t*>(desc.surface);
            // A partial tile leaves part of the texture unwritten, so all of it is zeroed first
            // and nothing from an earlier tile remains.
            if (w < 64 || h < 64)
                for (uint32_t row = 0; row < desc.height; ++row)
                    std::memset(base + size_t(row) * size_t(desc.pitch), 0,
                                size_t(desc.width) * (mUseA8R8G8B8 ? 4 : 2));
            for (int row = 0; row < h; ++row) {
                uint8_t* out = base + size_t(row) * size_t(desc.pitch);
                for (int col = 0; col < w; ++col) {
                    const uint32_t c = picture.pixel(tx + col, ty + row);
                    if (mUseA8R8G8B8) {
                        std::memcpy(out + size_t(col) * 4, &c, 4);
                    } else {
                        // Keeps the top four bits of each channel: 0x80FF0000 becomes 0x8F00.
                        const uint16_t t = uint16_t(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) |
                                                    ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F));
                        std::memcpy(out + size_t(col) * 2, &t, 2);
                    }
                }
            }
            // The surface must be unlocked before the device can draw from it.
            CheckDXError(texture->Unlock(), "Texture Unlock");
            CheckDXError(mDevice->SetTexture(0, texture), "SetTexture theTexture");
            // The half pixel lines texels up with pixel centres. A 36-column tile uses u up to 36
            // / 64 = 0.5625, so only the written part is shown, unscaled.
            const float left = float(x + tx) - 0.5f, top = float(y + ty) - 0.5f;
            const float u = float(w) / 64, v = float(h) / 64;
            struct Vertex {
                float x, y, z, rhw;
                uint32_t color;
                float u, v;
            };
            const Vertex strip[4] = {{left, top, 0, 1, picture.diffuse, 0, 0},
                                     {left, top + float(h), 0, 1, picture.diffuse, 0, v},
                                     {left + float(w), top, 0, 1, picture.diffuse, u, 0},
                                     {left + float(w), top + float(h), 0, 1, picture.diffuse, u, v}};
            CheckDXError(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW_DIFFUSE_TEX1,
                                                strip, 4, 0),
                         "DrawPrimitive");
            CheckDXError(mDevice->SetTexture(0, nullptr), "SetTexture NULL");
        }
    }
}

void D3DTester::ReadResult()
{
    DDSurfaceDesc desc;
    CheckDXError(mTestSurface->Lock(nullptr, &desc, DDLOCK_WAIT), "CopyPrimary Lock");
    const DDPixelFormat& f = desc.pixelFormat;
    if (f.bitCount != 16 && f.bitCount != 32) {
        // Unlocked before the throw, because the handler in the caller knows nothing of the lock.
        mTestSurface->Unlock();
        throw TestException(f.bitCount == 24 ? "Can't test 24-bit mode." : "Invalid Color Depth");
    }
    const int w = std::min(int(desc.width), mResultImage.mWidth);
    const int h = std::min(int(desc.height), mResultImage.mHeight);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(desc.surface) + size_t(y) * size_t(desc.pitch);
        for (int x = 0; x < w; ++x) {
            uint32_t word = 0;
            // Copies two or four bytes into a zeroed word; the row step comes from pitch, which
            // may be larger than the visible width.
            std::memcpy(&word, row + size_t(x) * (f.bitCount / 8), f.bitCount / 8);
            mResultImage.mPixels[size_t(y) * size_t(mResultImage.mWidth) + size_t(x)] =
                0xFF000000u | ChannelOf(word, f.redMask) << 16 | ChannelOf(word, f.greenMask) << 8 |
                ChannelOf(word, f.blueMask);
        }
    }
    mTestSurface->Unlock();
}

// Draws one or two pictures over each other and compares the result with the expected colour;
// second may be null. A wrong colour fails the test, while small differences between pixels only
// leave a warning.
bool D3DTester::RenderTest(uint32_t srcBlend, uint32_t destBlend, const Picture& first,
                           const Picture* second, uint32_t expected, const char* failure,
                           const char* warning)
{
    try {
        const bool srcAlpha = srcBlend == D3DBLEND_SRCALPHA;
        const bool destInv = destBlend == D3DBLEND_INVSRCALPHA;
        BeginTest(srcBlend, destBlend,
                  srcAlpha ? "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA"
                           : "D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE",
                  destInv ? "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA"
                          : "D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE");
        DrawPicture(first, 0, 0);
        if (second)
            DrawPicture(*second, 0, 0);
        mDevice->EndScene();
        ReadResult();
    } catch (const TestException& e) {
        mFailureText = e.mText;
        return false;
    }
    const uint32_t* p = mResultImage.mPixels;
    bool uniform = true;
    // The 10 by 10 corner is enough, as the test pictures are solid and cover it fully.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const uint32_t c = p[size_t(y) * size_t(mResultImage.mWidth) + size_t(x)];
            if (ColorDistance(c, expected) > 768)
                return Fail(failure);
            // Compared exactly with the first pixel, so an area can lie within the tolerance
            // everywhere and still be found uneven.
            uniform &= c == p[0];
        }
    }
    if (!uniform)
        mWarningText = warning;
    return true;
}

bool D3DTester::ClipTest()
{
    Picture columns;
    // Alternating black and white columns make a shift by a single pixel show up as the opposite
    // colour.
    columns.pixel = [](int x, int) { return x % 2 ? 0xFFFFFFFFu : 0xFF000000u; };
    try {
        BeginTest(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                  "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA",
                  "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA");
        // Starts two pixels outside the surface, so the device has to clip. Picture column x + 2
        // lands on column x, which keeps odd columns white, and 64 - 2 = 62 columns and rows stay
        // visible.
        DrawPicture(columns, -2, -2);
        mDevice->EndScene();
        ReadResult();
    } catch (const TestException& e) {
        mFailureText = e.mText;
        return false;
    }
    for (int y = 0; y < 62; ++y)
        for (int x = 0; x < 62; ++x) {
            const uint32_t c = mResultImage.mPixels[size_t(y) * size_t(mResultImage.mWidth) + size_t(x)];
            if (ColorDistance(c, x % 2 ? 0xFFFFFFu : 0u) > 768) {
                mWarningText = "Clip problem detected.";
                // A clipping fault is only a warning, so the test still succeeds; false comes only
                // from a failed device call.
                return true;
            }
        }
    return true;
}

bool D3DTester::RunRenderTests()
{
    auto solid = [](uint32_t c, DirectDrawSurface* D3DTester::*texture) {
        Picture p;
        // The colour is captured by value because the picture outlives this call.
        p.pixel = [c](int, int) { return c; };
        p.texture = texture;
        return p;
    };
    const Picture blue = solid(0xFF0000FF, &D3DTester::mTexture1);
    const Picture halfRed = solid(0x80FF0000, &D3DTester::mTexture2);
    const Picture grey = solid(0xFF404040, &D3DTester::mTexture1);
    const Picture grey2 = solid(0xFF404040, &D3DTester::mTexture2);
    const Picture halfGrey = solid(0x80808080, &D3DTester::mTexture2);
    Picture modulated = solid(0xFFFF0000, &D3DTester::mTexture2);
    modulated.diffuse = 0x80FFFFFF;

    // Half-transparent red over blue: red is 255 * 128 / 255 = 128 and blue is 255 * 127 / 255 =
    // 127, giving 0x80007F, a distance of 1 from the expected colour.
    if (!RenderTest(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, blue, &halfRed, 0x7F007F,
                    "Alpha blend Not Supported", "Alpha blend test not uniform."))
        return false;
    // Both greys are added at full strength: 0x40 + 0x40 = 0x80.
    if (!RenderTest(D3DBLEND_ONE, D3DBLEND_ONE, grey, &grey2, 0x808080,
                    "Additive blend not supported.", "Additive blend test not uniform."))
        return false;
    // The second grey is scaled by its alpha first, 128 * 128 / 255 = about 64, and then added to
    // the 0x40 beneath, again giving 0x80.
    if (!RenderTest(D3DBLEND_SRCALPHA, D3DBLEND_ONE, grey, &halfGrey, 0x808080,
                    "AlphaAdd blend not supported.", "AlphaAdd blend test not uniform."))
        return false;
    try {
        // Multiplies the texture's alpha by the vertex's. The next picture is opaque red with a
        // vertex alpha of 0x80, so it should look like the first test; if the vertex alpha were
        // ignored, the result would be pure red, far outside the tolerance.
        CheckDXError(mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
                     "D3DTSS_ALPHAOP, D3DTOP_MODULATE");
    } catch (const TestException& e) {
        return Fail(e.mText);
    }
    if (!RenderTest(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, blue, &modulated, 0x7F007F,
                    "AlphaModulated blend not supported.", "AlphaModulated blend test not uniform."))
        return false;
    return ClipTest();
}

} // namespace Vrim
