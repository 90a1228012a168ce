/*
 * Remembers where the last shown frame lies in the base class's buffer and copies it only when
 * needed. Show records offset, stride and size; BeforeChange takes the copy ahead of a change that
 * won't be shown at once; LastShown returns whichever of the two is current.
 */
#include "platform/present/HeadlessPresenter.h"

#include <algorithm>

namespace plat {

void HeadlessPresenter::Show(const uint32_t* pixels, int32_t width, int32_t height,
                             int32_t stride, bool vsync)
{
    // The shown frame stays in the presenter's frame until a change that is not shown at once.
    mShownAt = size_t(pixels - FrameWords());
    mShownStride = stride;
    mShownWidth = width;
    mShownHeight = height;
    mShownInFrame = true;
    mLastVSync.store(vsync);
}

void HeadlessPresenter::BeforeChange(bool shownNext)
{
    if (!mShownInFrame || shownNext)
        return;
    // This must run while the old pixels are intact, since the caller may then overwrite or resize
    // the buffer.
    mShownPixels = CopyShown();
    mShownInFrame = false;
}

std::vector<uint32_t> HeadlessPresenter::CopyShown() const
{
    std::vector<uint32_t> out(size_t(mShownWidth) * size_t(mShownHeight));
    const uint32_t* from = FrameWords() + mShownAt;
    // Rows are packed on the way out: the source steps by its stride, the copy by the shown width.
    for (int32_t y = 0; y < mShownHeight; ++y)
        std::copy_n(from + ptrdiff_t(y) * mShownStride, mShownWidth, out.data() + ptrdiff_t(y) * mShownWidth);
    return out;
}

std::vector<uint32_t> HeadlessPresenter::LastShown(int32_t& width, int32_t& height) const
{
    std::lock_guard lock(FrameLock());
    width = mShownWidth;
    height = mShownHeight;
    return mShownInFrame ? CopyShown() : mShownPixels;
}

} // namespace plat
