/*
 * Converts changed areas of a source frame into an opaque 32-bit copy and shows the viewed part of
 * it. A change made on the thread that created the presenter is shown at once; one from another
 * thread marks the presenter pending and wakes it, and the owner shows it later through
 * ShowPendingFrames. mFrameLock guards the copy and the view, while a separate lock guards the set
 * of live presenters that the free functions walk.
 */
#include "platform/present/Presenter.h"

#include <algorithm>
#include <cstring>
#include <set>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/Workers.h"
#include "platform/present/HeadlessPresenter.h"
#include "platform/present/SdlPresenter.h"

namespace plat {

namespace {

// The lock and the set are never freed, so a presenter destroyed during program exit can still
// unregister.
std::mutex& LiveLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::set<Presenter*>& Live()
{
    static auto* live = new std::set<Presenter*>;
    return *live;
}

// Position and width of one colour in a pixel, taken from its mask: 0xF800 gives shift 11 and 5
// bits. Only the lowest unbroken run of ones is counted.
struct Channel {
    uint32_t mask;
    int shift, bits;
    explicit Channel(uint32_t m) : mask(m), shift(0), bits(0)
    {
        if (!m)
            return;
        // Ends only because the mask has a bit set; zero has already returned.
        while (!((m >> shift) & 1))
            ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    uint32_t Expand(uint32_t p) const
    {
        if (bits == 0)
            return 0;
        uint32_t v = (p & mask) >> shift;
        // Wider channels keep their top 8 bits.
        if (bits >= 8)
            return v >> (bits - 8);
        // Narrow channels repeat their bits downwards so that full intensity reaches 255: with 5
        // bits, 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
        uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits)
            out |= (8 - filled - bits >= 0) ? v << (8 - filled - bits) : v >> (filled + bits - 8);
        return out & 0xFF;
    }
};

} // namespace

void ConvertFrame(const FrameView& frame, const FrameRect& area, uint32_t* out, int32_t outStride)
{
    // Rounds up to whole bytes, so 15 bits take 2. Depths of 8 bits or less are refused and leave
    // the output untouched.
    const uint32_t bytes = (frame.bitCount + 7) / 8;
    if (bytes < 2 || bytes > 4)
        return;
    const bool plain32 = bytes == 4 && frame.redMask == 0xFF0000 && frame.greenMask == 0xFF00 &&
                         frame.blueMask == 0xFF;
    const Channel r(frame.redMask), g(frame.greenMask), b(frame.blueMask);
    const int64_t size = int64_t(area.width) * area.height * (bytes + 4);
    // Each row writes only its own part of the output, so ranges of rows don't depend on one
    // another.
    Workers::ForRows(area.height, size, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            const uint8_t* src = frame.pixels + ptrdiff_t(area.y + y) * frame.pitch +
                                 ptrdiff_t(area.x) * bytes;
            uint32_t* dst = out + ptrdiff_t(area.y + y) * outStride + area.x;
            int32_t x = 0;
            if (plain32) {
                // The colour words as they are, made opaque.
#ifdef __SSE2__
                const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
                // Takes four pixels at a time and leaves the rest to the loop below: a width of 10
                // gives 8 here and 2 there.
                for (; x + 4 <= area.width; x += 4)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x)),
                                                  opaque));
#endif
                for (; x < area.width; ++x) {
                    uint32_t p;
                    // memcpy, because a source row need not be aligned for 32-bit reads.
                    std::memcpy(&p, src + 4 * x, 4);
                    dst[x] = 0xFF000000 | p;
                }
                continue;
            }
            for (; x < area.width; ++x, src += bytes) {
                uint32_t p = 0;
                // Builds the pixel from its lowest byte up, so 0x34 0x12 reads as 0x1234 and
                // 3-byte pixels need no special case.
                for (uint32_t i = 0; i < bytes; ++i)
                    p |= uint32_t(src[i]) << (8 * i);
                dst[x] = 0xFF000000 | r.Expand(p) << 16 | g.Expand(p) << 8 | b.Expand(p);
            }
        }
    });
}

Presenter::Presenter() : mOwner(std::this_thread::get_id())
{
    std::lock_guard lock(LiveLock());
    Live().insert(this);
}

Presenter::~Presenter()
{
    std::lock_guard lock(LiveLock());
    Live().erase(this);
}

void Presenter::FrameChanged(const FrameView& frame, const FrameRect& area)
{
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0)
        return;
    const bool owner = std::this_thread::get_id() == mOwner;
    {
        std::lock_guard lock(mFrameLock);
        const FrameRect view = ViewFor(frame.width, frame.height);
        // Has to come before the buffer is resized or written, while the last frame is still
        // there. The argument is true exactly when ShowLocked below will call Show, which is why
        // the view is worked out for the new size.
        BeforeChange(owner && view.width > 0 && view.height > 0);
        if (frame.width != mWidth || frame.height != mHeight) {
            mWidth = frame.width;
            mHeight = frame.height;
            // A new size starts as opaque black, and only the reported area is then filled.
            mFrame.assign(size_t(mWidth) * size_t(mHeight), 0xFF000000);
        }
        FrameRect a = area;
        // The far edges are taken before x and y are clamped: x = -5 with width 20 ends at 15,
        // leaving x = 0 and width 15.
        const int32_t right = std::min(a.x + a.width, mWidth);
        const int32_t bottom = std::min(a.y + a.height, mHeight);
        a.x = std::max(a.x, 0);
        a.y = std::max(a.y, 0);
        a.width = right - a.x;
        a.height = bottom - a.y;
        if (a.width > 0 && a.height > 0)
            ConvertFrame(frame, a, mFrame.data(), mWidth);
        // Shown in the same hold of the lock: no reader sees the change before it is shown.
        if (owner)
            ShowLocked();
    }
    // Only the first change since the last show wakes the owner; later ones are covered by the
    // same wake. This runs after the frame lock is released, so Wake is not called while holding
    // it.
    if (!owner && !mPending.exchange(true))
        Wake();
}

void Presenter::SetView(const FrameRect& view)
{
    std::lock_guard lock(mFrameLock);
    mView = view;
    mHasView = true;
}

FrameRect Presenter::ViewFor(int32_t width, int32_t height) const
{
    FrameRect v = mHasView ? mView : FrameRect{0, 0, width, height};
    const int32_t right = std::min(v.x + v.width, width);
    const int32_t bottom = std::min(v.y + v.height, height);
    // A view wholly outside the frame becomes empty: x = 700 in a width of 640 is clamped to 640,
    // and the width comes out as 0.
    v.x = std::clamp(v.x, 0, width);
    v.y = std::clamp(v.y, 0, height);
    v.width = std::max(right - v.x, 0);
    v.height = std::max(bottom - v.y, 0);
    return v;
}

void Presenter::ShowPending()
{
    if (std::this_thread::get_id() == mOwner && mPending.load()) {
        std::lock_guard lock(mFrameLock);
        ShowLocked();
    }
}

void Presenter::ShowLocked()
{
    // Cleared before the view is tested, so an empty view doesn't leave the presenter pending. A
    // change that comes later sets the flag again.
    mPending.store(false);
    const FrameRect v = ViewLocked();
    if (v.width <= 0 || v.height <= 0)
        return;
    Show(mFrame.data() + ptrdiff_t(v.y) * mWidth + v.x, v.width, v.height, mWidth, mVSync.load());
    ++mShown;
}

std::vector<uint32_t> Presenter::CopyView(int32_t& width, int32_t& height) const
{
    std::lock_guard lock(mFrameLock);
    const FrameRect v = ViewLocked();
    width = v.width;
    height = v.height;
    std::vector<uint32_t> out(size_t(v.width) * size_t(v.height));
    for (int32_t y = 0; y < v.height; ++y)
        std::copy_n(mFrame.data() + ptrdiff_t(v.y + y) * mWidth + v.x, v.width,
                    out.data() + ptrdiff_t(y) * v.width);
    return out;
}

void ShowPendingFrames()
{
    // Works from a copy of the set, so LiveLock is not held while frames are being shown.
    std::vector<Presenter*> live;
    {
        std::lock_guard lock(LiveLock());
        live.assign(Live().begin(), Live().end());
    }
    for (Presenter* p : live)
        p->ShowPending();
}

void ReleasePresentersOf(const Window& window)
{
    std::vector<Presenter*> live;
    {
        std::lock_guard lock(LiveLock());
        live.assign(Live().begin(), Live().end());
    }
    for (Presenter* p : live)
        p->WindowClosing(window);
}

std::unique_ptr<Presenter> CreatePresenter(Window& window)
{
    // When no SDL presenter can be made, a headless one takes over for the same window.
    if (auto sdl = SdlPresenter::Create(window))
        return sdl;
    return std::make_unique<HeadlessPresenter>(&window);
}

} // namespace plat
