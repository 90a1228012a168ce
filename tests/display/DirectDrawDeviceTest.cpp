// The emulated DirectDraw device: locks, blits, flips, clipper, palettes, modes, memory, faults.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Workers.h"
#include "platform/ddraw/DirectDraw.h"

namespace {

using namespace plat;

// Each test starts from a reset adapter with a 640 by 480 desktop and one device in mDD at the
// normal cooperative level. Configuration, faults and the observer live in the adapter, not in the
// device, so both SetUp and TearDown reset it to keep one test's settings out of the next.
class DirectDrawDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDrawAdapter::Reset();
        DDrawAdapter::Config().desktopWidth = 640;
        DDrawAdapter::Config().desktopHeight = 480;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &mDD), DD_OK);
        ASSERT_EQ(mDD->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    }
    void TearDown() override
    {
        mDD->Release();
        DDrawAdapter::Reset();
    }

    // Without a format the DDSD_PIXELFORMAT flag stays off and the surface takes the display's
    // format, which is 32-bit on this desktop; Get32 and Fill32 rely on that. The caller releases
    // the result. A failed creation is only recorded, so the pointer still has to be checked where
    // null matters.
    DirectDrawSurface* Plain(uint32_t w, uint32_t h, const DDPixelFormat* format = nullptr,
                             uint32_t caps = DDSCAPS_SYSTEMMEMORY)
    {
        DDSurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
        desc.width = w;
        desc.height = h;
        desc.caps = DDSCAPS_OFFSCREENPLAIN | caps;
        if (format)
            desc.pixelFormat = *format;
        DirectDrawSurface* s = nullptr;
        EXPECT_EQ(mDD->CreateSurface(&desc, &s), DD_OK);
        return s;
    }
    // A clipper that clips blits into s to its own rectangle.
    void Clip(DirectDrawSurface* s)
    {
        DirectDrawClipper* clipper = nullptr;
        ASSERT_EQ(mDD->CreateClipper(0, &clipper), DD_OK);
        ASSERT_EQ(s->SetClipper(clipper), DD_OK);
        // The surface holds its own reference after SetClipper, so dropping this one leaves the
        // clipper attached.
        clipper->Release();
    }
    // Reads surface memory without a lock, so it also works right after a flip or blit. The row
    // offset is in bytes and is added before the cast; x then counts 32-bit pixels. Neither the
    // range nor the format is checked.
    static uint32_t Get32(DirectDrawSurface* s, int x, int y)
    {
        return reinterpret_cast<const uint32_t*>(s->Pixels() + size_t(y) * size_t(s->Pitch()))[x];
    }
    // Calls f for each pixel under a lock. f is a plain function pointer, so only lambdas without
    // captures fit. A failing ASSERT in here leaves this helper, not the test that called it.
    static void Fill32(DirectDrawSurface* s, uint32_t (*f)(int, int))
    {
        DDSurfaceDesc d;
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
        for (uint32_t y = 0; y < d.height; ++y)
            for (uint32_t x = 0; x < d.width; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x] =
                    f(int(x), int(y));
        ASSERT_EQ(s->Unlock(), DD_OK);
    }

    DirectDraw* mDD = nullptr;
};

TEST_F(DirectDrawDevice, EveryFormatIsCpuMemoryWithItsMasksAndPitch)
{
    const DDPixelFormat formats[] = {ddformat::R5G6B5,   ddformat::X1R5G5B5, ddformat::R8G8B8,
                                     ddformat::X8R8G8B8, ddformat::X8B8G8R8, ddformat::A8R8G8B8,
                                     ddformat::A4R4G4B4, ddformat::P8};
    for (const DDPixelFormat& f : formats) {
        DirectDrawSurface* s = Plain(5, 3, &f);
        ASSERT_NE(s, nullptr);
        DDSurfaceDesc d;
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
        EXPECT_TRUE(SameFormat(d.pixelFormat, f));
        // The width of 5 makes padding necessary: a row takes 5 bytes at 8 bits, 10 at 16 and 15
        // at 24, none of them a multiple of 4.
        EXPECT_EQ(d.pitch % 4, 0);
        EXPECT_GE(uint32_t(d.pitch), 5 * ((f.bitCount + 7) / 8));
        EXPECT_EQ(d.surface, s->Pixels());
        s->Unlock();
        s->Release();
    }
    DDPixelFormat odd = ddformat::X8R8G8B8;
    // Only the red mask differs from a supported format, so the refusal has to come from comparing
    // masks and not from the bit count.
    odd.redMask = 0xFF000000;
    DDSurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.width = desc.height = 4;
    desc.caps = DDSCAPS_OFFSCREENPLAIN;
    desc.pixelFormat = odd;
    DirectDrawSurface* s = nullptr;
    EXPECT_EQ(mDD->CreateSurface(&desc, &s), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(s, nullptr);
}

TEST_F(DirectDrawDevice, SecondLockAndBlitsWhileLockedAreBusy)
{
    DirectDrawSurface* a = Plain(8, 8);
    DirectDrawSurface* b = Plain(8, 8);
    DDSurfaceDesc d;
    ASSERT_EQ(a->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
    // The holder of the lock is this same thread, so the call has to fail at once despite
    // DDLOCK_WAIT; waiting could never end.
    EXPECT_EQ(a->Lock(nullptr, &d, DDLOCK_WAIT), DDERR_SURFACEBUSY);
    // A lock on a blocks it both as the source and as the destination of a blit, although b is
    // free.
    EXPECT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(a->Blt(nullptr, b, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(a->Unlock(), DD_OK);
    // Locks are not counted: the refused second Lock added nothing, so one Unlock frees the
    // surface and the next finds no lock.
    EXPECT_EQ(a->Unlock(), DDERR_NOTLOCKED);
    EXPECT_EQ(b->Blt(nullptr, a, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    a->Release();
    b->Release();
}

TEST_F(DirectDrawDevice, BltStretchesByNearestPixelAndKeysOutTheSourceKey)
{
    DirectDrawSurface* src = Plain(2, 2);
    // Gives 0x100 and 0x200 in the first row, 0x300 and 0x400 in the second, so a pixel's value
    // tells which source pixel it came from.
    Fill32(src, [](int x, int y) { return uint32_t(0x100 * (y * 2 + x + 1)); });
    DirectDrawSurface* dst = Plain(4, 4);
    ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Each source pixel covers a block of 2 by 2. For example (3, 1) reads source (1, 0), and the
    // formula gives 0 * 2 + 1 + 1 = 2, so 0x200.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Get32(dst, x, y), uint32_t(0x100 * ((y / 2) * 2 + x / 2 + 1)));

    Fill32(dst, [](int, int) { return 0xABCDEFu; });
    // Asking for a keyed blit before the source has a key is an error; it does not fall back to a
    // plain copy.
    EXPECT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_KEYSRC, nullptr), DDERR_NOCOLORKEY);
    // The key is a range with both ends included. 0x200 and 0x300 are its ends and are skipped,
    // while 0x100 and 0x400 lie just outside and are copied.
    const DDColorKey key{0x200, 0x300};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // Right and bottom are exclusive, so this covers pixels 1 and 2 each way and the 2 by 2 source
    // is copied unscaled.
    const DDRect to{1, 1, 3, 3};
    ASSERT_EQ(dst->Blt(&to, src, nullptr, DDBLT_KEYSRC, nullptr), DD_OK);
    EXPECT_EQ(Get32(dst, 1, 1), 0x100u);
    EXPECT_EQ(Get32(dst, 2, 1), 0xABCDEFu); // 0x200 keyed out
    EXPECT_EQ(Get32(dst, 1, 2), 0xABCDEFu); // 0x300 keyed out
    EXPECT_EQ(Get32(dst, 2, 2), 0x400u);
    EXPECT_EQ(Get32(dst, 0, 0), 0xABCDEFu);

    // The rectangle runs past the 4 by 4 surface. With no clipper attached it is refused as a
    // whole instead of being cut.
    const DDRect outside{3, 3, 6, 6};
    EXPECT_EQ(dst->Blt(&outside, src, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    DDBltFx fx;
    fx.fillColor = 0x123456;
    // A colour fill takes its pixel from fx.fillColor and has no source, hence the two null
    // arguments.
    ASSERT_EQ(dst->Blt(&to, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(Get32(dst, 2, 2), 0x123456u);
    src->Release();
    dst->Release();
}

// Large copies go in row ranges on several threads when workers are awake: every row lands
// where a copy row by row puts it, clipped, offset, and within one surface.
TEST_F(DirectDrawDevice, LargeCopiesLandRowByRow)
{
    DirectDrawSurface* src = Plain(900, 700);
    // 4096 is larger than the width of 900, so each pixel holds a value that names its own row and
    // column.
    Fill32(src, [](int x, int y) { return uint32_t(y * 4096 + x); });
    DirectDrawSurface* dst = Plain(820, 640);
    // The target rectangle below starts at x = -5 and ends at row 657 of 640; without a clipper
    // such a rectangle is refused.
    Clip(dst);
    Fill32(dst, [](int, int) { return 0xDEADu; });
    // Both rectangles are 800 by 650, so nothing is stretched. Clipping takes 5 columns off the
    // left and 17 rows off the bottom.
    const DDRect to{-5, 7, 795, 657}, from{30, 20, 830, 670};
    Workers::Get().Run(64, 64, [](int) {}); // workers awake, as after a scene
    ASSERT_EQ(dst->Blt(&to, src, &from, DDBLT_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 820; ++x) {
            // No test for y < 657 is needed because the surface ends at 640. Pixel (0, 7) must
            // come from source (35, 20), as the 5 clipped columns shift the source start too: 20 *
            // 4096 + 35 = 81955.
            const bool in = x < 795 && y >= 7;
            ASSERT_EQ(Get32(dst, x, y), in ? uint32_t((y - 7 + 20) * 4096 + x + 5 + 30) : 0xDEADu)
                << "at " << x << "," << y;
        }
    // Within one surface the copy reads the pixels as they were.
    const DDRect down{0, 1, 820, 640}, top{0, 0, 820, 639};
    Workers::Get().Run(64, 64, [](int) {});
    // Source and destination overlap and lie one row apart. A simple copy from the top down would
    // read rows it had just written and smear row 0 over the whole surface.
    ASSERT_EQ(dst->Blt(&down, dst, &top, DDBLT_WAIT, nullptr), DD_OK);
    for (int y = 1; y < 640; ++y) {
        const int was = y - 1;
        // Row y now holds the former row y - 1. Column 100 was filled from source column 100 + 5 +
        // 30 = 135, and rows that were above 7 still carry the background value.
        ASSERT_EQ(Get32(dst, 100, y), was >= 7 ? uint32_t((was - 7 + 20) * 4096 + 135) : 0xDEADu)
            << "row " << y;
    }
    src->Release();
    dst->Release();
}

TEST_F(DirectDrawDevice, ClipperClipsTheDestinationToTheSurface)
{
    DirectDrawSurface* src = Plain(4, 4);
    Fill32(src, [](int x, int y) { return uint32_t(y * 4 + x); });
    DirectDrawSurface* dst = Plain(4, 4);
    Clip(dst);
    const DDRect to{2, 2, 6, 6};
    ASSERT_EQ(dst->Blt(&to, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Get32(dst, 2, 2), 0u);
    // Clipping cuts the source along with the target instead of squeezing it into what is left:
    // (3, 3) shows source (1, 1), which is 1 * 4 + 1 = 5. Rescaling would have put source (2, 2),
    // value 10, there.
    EXPECT_EQ(Get32(dst, 3, 3), 5u);
    EXPECT_EQ(Get32(dst, 1, 1), 0u);
    src->Release();
    dst->Release();
}

TEST_F(DirectDrawDevice, FlipChainRotatesItsBuffersAndTellsTheObserver)
{
    // Records the state of the primary during the callback itself, so the test can tell that the
    // new pixels were already in place and the surface unlocked at that moment. locked starts as
    // true, so the later check passes only if a call has cleared it.
    struct Observer : PrimaryObserver {
        void PrimaryChanged(DirectDrawSurface& primary, const DDRect& area) override
        {
            ++calls;
            first = reinterpret_cast<const uint32_t*>(primary.Pixels())[0];
            last = area;
            locked = primary.IsLockedNow();
        }
        int calls = 0;
        uint32_t first = 0;
        DDRect last;
        bool locked = true;
    } observer;
    DDrawAdapter::SetPrimaryObserver(&observer);

    // A device of its own, so that releasing it at the end can be seen to restore the mode while
    // mDD is still alive.
    DirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, &dd), DD_OK);
    DDSurfaceDesc desc;
    // No width or height is given: the primary takes its size from the display mode, 320 by 200
    // once that is set.
    desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.backBufferCount = 2;
    DirectDrawSurface* primary = nullptr;
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    // A flip chain needs exclusive access. The same descriptor is accepted below once the level is
    // raised.
    EXPECT_EQ(dd->CreateSurface(&desc, &primary), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(320, 200, 32), DD_OK);
    ASSERT_EQ(dd->CreateSurface(&desc, &primary), DD_OK);
    EXPECT_EQ(primary->Width(), 320u);
    DirectDrawSurface* back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(DDSCAPS_BACKBUFFER, &back), DD_OK);

    Fill32(primary, [](int, int) { return 1u; });
    Fill32(back, [](int, int) { return 2u; });
    // Zeroed so that only the flip is counted, whatever the fills above reported.
    observer.calls = 0;
    // The surface objects stay where they are and the pixels move between them. Primary, back and
    // third hold 1, 2, 0 before the flip and 2, 0, 1 after it.
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(Get32(primary, 0, 0), 2u);
    EXPECT_EQ(Get32(back, 0, 0), 0u); // the third buffer comes forward
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(observer.first, 2u);
    EXPECT_FALSE(observer.locked);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(Get32(primary, 0, 0), 2u); // three more flips bring the chain round

    DDSurfaceDesc d;
    ASSERT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
    // A lock on one buffer of the chain stops the flip, even though the primary itself is not
    // locked.
    EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY);
    back->Unlock();

    DirectDrawSurface* plain = Plain(4, 4);
    EXPECT_EQ(plain->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    const DDRect to{10, 20, 14, 24};
    observer.calls = 0;
    ASSERT_EQ(primary->Blt(&to, plain, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(observer.calls, 1);
    // For a blit the observer is given the target rectangle, not the whole surface.
    EXPECT_EQ(observer.last.left, 10);
    EXPECT_EQ(observer.last.bottom, 24);
    plain->Release();
    // GetAttachedSurface added a reference to the back buffer, so it is released separately from
    // the primary.
    back->Release();
    primary->Release();
    dd->Release();
    EXPECT_FALSE(DDrawAdapter::IsModeChanged()); // releasing the exclusive owner restores it
}

TEST_F(DirectDrawDevice, DisplayModesOnlyWithExclusiveAccessAndFromTheList)
{
    EXPECT_EQ(mDD->SetDisplayMode(800, 600, 32), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(mDD->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    DirectDraw* other = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &other), DD_OK);
    // Exclusive access belongs to one device at a time, and mDD holds it here.
    EXPECT_EQ(other->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_EXCLUSIVEMODEALREADYSET);
    other->Release();
    // 800 by 600 is listed at 16 and 32 bits only, so the request for 8 bits below fails on its
    // depth alone.
    DDrawAdapter::Config().modes = {{800, 600, 16}, {800, 600, 32}};
    EXPECT_EQ(mDD->SetDisplayMode(1024, 768, 32), DDERR_INVALIDMODE);
    EXPECT_EQ(mDD->SetDisplayMode(800, 600, 8), DDERR_INVALIDMODE);
    ASSERT_EQ(mDD->SetDisplayMode(800, 600, 16), DD_OK);
    DDSurfaceDesc mode;
    ASSERT_EQ(mDD->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.width, 800u);
    EXPECT_TRUE(SameFormat(mode.pixelFormat, ddformat::R5G6B5));
    // Giving up exclusive access brings back the desktop's size and format without a separate call
    // to restore the mode.
    ASSERT_EQ(mDD->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    ASSERT_EQ(mDD->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.width, 640u);
    EXPECT_TRUE(SameFormat(mode.pixelFormat, ddformat::X8R8G8B8));
}

TEST_F(DirectDrawDevice, VideoMemoryIsCountedAndRunsOut)
{
    // Room for exactly two 64 by 64 surfaces at 4 bytes a pixel, 32768 bytes in all.
    DDrawAdapter::Config().videoMemory = 64 * 64 * 4 * 2;
    uint32_t total = 0, free = 0;
    mDD->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &free);
    EXPECT_EQ(total, free);
    DirectDrawSurface* a = Plain(64, 64, nullptr, DDSCAPS_VIDEOMEMORY);
    mDD->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &free);
    EXPECT_EQ(free, total - 64 * 64 * 4);
    // This takes the last 16384 bytes, so not even the 256 bytes of the 8 by 8 surface below fit.
    DirectDrawSurface* b = Plain(64, 64, nullptr, DDSCAPS_VIDEOMEMORY);
    DDSurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = desc.height = 8;
    // Video memory asked for by name is a demand: when it runs out the creation fails and does not
    // move to system memory.
    desc.caps = DDSCAPS_VIDEOMEMORY;
    DirectDrawSurface* c = nullptr;
    EXPECT_EQ(mDD->CreateSurface(&desc, &c), DDERR_OUTOFVIDEOMEMORY);
    desc.caps = DDSCAPS_OFFSCREENPLAIN; // no preference: falls back to system memory
    ASSERT_EQ(mDD->CreateSurface(&desc, &c), DD_OK);
    EXPECT_TRUE(c->Caps() & DDSCAPS_SYSTEMMEMORY);
    a->Release();
    // b is still held and c lies in system memory, so exactly the bytes of a have come back.
    EXPECT_EQ(DDrawAdapter::FreeVideoMemory(), 64u * 64 * 4);
    b->Release();
    c->Release();
}

TEST_F(DirectDrawDevice, InjectedFaultsAndLostSurfaces)
{
    DirectDrawSurface* a = Plain(4, 4);
    DirectDrawSurface* b = Plain(4, 4);
    DDrawAdapter::LoseAllSurfaces();
    DDSurfaceDesc d;
    EXPECT_EQ(a->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(a->Lock(nullptr, &d, DDLOCK_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(a->Blt(nullptr, b, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    // Restore works on one surface at a time, and a blit needs both of its surfaces restored.
    ASSERT_EQ(a->Restore(), DD_OK);
    EXPECT_EQ(a->Blt(nullptr, b, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST); // b still lost
    b->Restore();
    EXPECT_EQ(a->Blt(nullptr, b, nullptr, DDBLT_WAIT, nullptr), DD_OK);

    int asked = 0;
    // The hook sees the descriptor, and its error becomes the result of CreateSurface. It fails
    // just the width of 13, and asked shows that it ran once for the one attempt.
    DDrawAdapter::Faults().createSurface = [&](const DDSurfaceDesc& desc) {
        ++asked;
        return desc.width == 13 ? DDERR_OUTOFMEMORY : DD_OK;
    };
    DDSurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = 13;
    desc.height = 1;
    desc.caps = DDSCAPS_SYSTEMMEMORY;
    DirectDrawSurface* c = nullptr;
    EXPECT_EQ(mDD->CreateSurface(&desc, &c), DDERR_OUTOFMEMORY);
    EXPECT_EQ(asked, 1);
    DDrawAdapter::Faults().create = DDERR_NODIRECTDRAWHW;
    DirectDraw* dd = nullptr;
    EXPECT_EQ(DirectDrawCreate(nullptr, &dd), DDERR_NODIRECTDRAWHW);
    EXPECT_EQ(dd, nullptr);
    // Stands for a library that has only the older entry point: createEx is null, so a caller has
    // to check it and use create instead.
    DDrawAdapter::Config().haveCreateEx = false;
    const DDrawLibrary lib = LoadDDrawLibrary();
    EXPECT_EQ(lib.createEx, nullptr);
    EXPECT_NE(lib.create, nullptr);
    a->Release();
    b->Release();
}

TEST_F(DirectDrawDevice, PalettesAttachOnlyToEightBitSurfacesAndIdentityIsReported)
{
    uint32_t entries[256];
    // A ramp of greys: entry i has i in each of its three colour bytes, so entry 255 is 0xFFFFFF.
    for (uint32_t i = 0; i < 256; ++i)
        entries[i] = i * 0x010101;
    DirectDrawPalette* palette = nullptr;
    ASSERT_EQ(mDD->CreatePalette(0, entries, &palette), DD_OK);
    DirectDrawSurface* p8 = Plain(4, 4, &ddformat::P8);
    DirectDrawSurface* rgb = Plain(4, 4);
    EXPECT_EQ(rgb->SetPalette(palette), DDERR_INVALIDPIXELFORMAT);
    ASSERT_EQ(p8->SetPalette(palette), DD_OK);
    // The surface keeps a reference of its own, so GetPalette can still hand the palette out after
    // this.
    palette->Release();
    DirectDrawPalette* got = nullptr;
    ASSERT_EQ(p8->GetPalette(&got), DD_OK);
    uint32_t back[2];
    ASSERT_EQ(got->GetEntries(254, 2, back), DD_OK);
    EXPECT_EQ(back[1], 0xFFFFFFu);
    // Starting at 254, two entries end exactly at 256. Starting at 255 they would pass the end,
    // and the whole request is refused rather than shortened.
    EXPECT_EQ(got->GetEntries(255, 2, back), DDERR_INVALIDPARAMS);
    got->Release();
    p8->Release();
    rgb->Release();

    // mDD already exists when the identity and refresh rate change, so both have to be read from
    // the configuration at the time of the call.
    DDrawAdapter::Config().identity.vendorId = 0x10DE;
    DDAdapterIdentity id;
    ASSERT_EQ(mDD->GetDeviceIdentifier(&id, 0), DD_OK);
    EXPECT_EQ(id.vendorId, 0x10DEu);
    DDrawAdapter::Config().refreshRate = 75;
    uint32_t hz = 0;
    ASSERT_EQ(mDD->GetMonitorFrequency(&hz), DD_OK);
    EXPECT_EQ(hz, 75u);
}

} // namespace

TEST_F(DirectDrawDevice, ContextWidensThePixelsAndWritesThemBackInTheSurfacesFormat)
{
    struct Case {
        DDPixelFormat format;
        uint32_t stored;   // a surface pixel
        uint32_t widened;  // as the context shows it
        uint32_t drawn;    // written into the context
        uint32_t back;     // the surface pixel afterwards
    };
    // The context's pixels are 0x00RRGGBB whatever the surface holds. Writing back drops the low
    // bits: 0x123456 in 565 gives red 0x12 >> 3 = 2, green 0x34 >> 2 = 13 and blue 0x56 >> 3 = 10,
    // which pack to 0x11AA.
    const Case cases[] = {
        {ddformat::R5G6B5, 0xF81F, 0xFF00FF, 0x123456, 0x11AA},
        {ddformat::X1R5G5B5, 0x7FFF, 0xFFFFFF, 0x0808F8, 0x043F},
        {ddformat::X8R8G8B8, 0xAB123456, 0x123456, 0x00FF01, 0x00FF01},
        {ddformat::X8B8G8R8, 0x00563412, 0x123456, 0xA0B0C0, 0x00C0B0A0},
        {ddformat::R8G8B8, 0x123456, 0x123456, 0x654321, 0x654321},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.bitCount);
        DirectDrawSurface* s = Plain(3, 2, &c.format);
        const uint32_t bytes = (c.format.bitCount + 7) / 8;
        // Copies only the 2, 3 or 4 bytes of the pixel into a zeroed word, so 24-bit pixels are
        // read without touching their neighbour.
        auto pixel = [&](int x, int y) {
            uint32_t v = 0;
            std::memcpy(&v, s->Pixels() + size_t(y) * size_t(s->Pitch()) + size_t(x) * bytes, bytes);
            return v;
        };
        DDSurfaceDesc d;
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
        // One pitch down and one pixel along is pixel (1, 1), the one that is later read but not
        // drawn on.
        std::memcpy(static_cast<uint8_t*>(d.surface) + d.pitch + bytes, &c.stored, bytes);
        SurfaceDC dc;
        // No context while locked, no lock while the context is out.
        EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACEBUSY);
        ASSERT_EQ(s->Unlock(), DD_OK);
        ASSERT_EQ(s->GetDC(&dc), DD_OK);
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT), DDERR_SURFACEBUSY);
        SurfaceDC second;
        EXPECT_EQ(s->GetDC(&second), DDERR_SURFACEBUSY);
        ASSERT_EQ(dc.width, 3);
        ASSERT_EQ(dc.height, 2);
        // dc.pitch counts pixels while d.pitch counts bytes, so this index is again pixel (1, 1).
        EXPECT_EQ(dc.pixels[dc.pitch + 1], c.widened);
        EXPECT_EQ(dc.pixels[0], 0u);
        dc.pixels[2] = c.drawn;
        ASSERT_EQ(s->ReleaseDC(&dc), DD_OK);
        // The first release ended the context, so a second one with the same object is refused.
        EXPECT_EQ(s->ReleaseDC(&dc), DDERR_INVALIDPARAMS);
        // Untouched pixels come back as they were, the X byte included.
        EXPECT_EQ(pixel(1, 1), c.stored);
        EXPECT_EQ(pixel(2, 0), c.back);
        EXPECT_EQ(pixel(0, 0), 0u);
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT), DD_OK);
        s->Unlock();
        s->Release();
    }
    const DDPixelFormat palette = ddformat::P8;
    DirectDrawSurface* p = Plain(2, 2, &palette);
    SurfaceDC dc;
    // A palette surface stores indices, not colours, and is given no context; there is nothing to
    // release afterwards.
    EXPECT_EQ(p->GetDC(&dc), DDERR_INVALIDPIXELFORMAT);
    p->Release();
}
