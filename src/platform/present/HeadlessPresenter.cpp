#include "platform/present/HeadlessPresenter.h"

#include <algorithm>

namespace plat {

void HeadlessPresenter::Show(const uint32_t* pixels, int32_t width, int32_t height,
                             int32_t stride, bool vsync)
{
    std::lock_guard lock(mShownLock);
    mShownPixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(pixels + ptrdiff_t(y) * stride, width,
                    mShownPixels.data() + ptrdiff_t(y) * width);
    mShownWidth = width;
    mShownHeight = height;
    mLastVSync.store(vsync);
}

std::vector<uint32_t> HeadlessPresenter::LastShown(int32_t& width, int32_t& height) const
{
    std::lock_guard lock(mShownLock);
    width = mShownWidth;
    height = mShownHeight;
    return mShownPixels;
}

} // namespace plat
