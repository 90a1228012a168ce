#pragma once
// A display started in 3D mode on the emulated adapter and device, with the device's call log.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "display/D3DInterface.h"
#include "graphics/MemoryImage.h"
#include "platform/d3d/Direct3D.h"

namespace displaytest {

class D3DTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        plat::D3DAdapter::Reset();
        Vrim::gD3DErrorText.clear();
        Vrim::gD3DSceneFailed = false;
    }
    void TearDown() override
    {
        DisplayTest::TearDown();
        plat::D3DAdapter::Reset();
        Vrim::gD3DErrorText.clear();
        Vrim::gD3DSceneFailed = false;
    }

    // A windowed 32-bit display with the device standing; the call log starts empty.
    void Start3D(const plat::DDPixelFormat& format = plat::ddformat::X8R8G8B8)
    {
        mDisplay->mIs3D = true;
        ASSERT_EQ(InitWindowed(format), Vrim::RESULT_OK) << mDisplay->mErrorString;
        mD3D = mDisplay->mD3D.get();
        Log().clear();
        plat::D3DAdapter::SetLogging(true);
    }

    static std::vector<plat::D3DCallRecord>& Log() { return plat::D3DAdapter::Log(); }

    static std::vector<plat::D3DCallRecord> Calls(const std::string& name)
    {
        std::vector<plat::D3DCallRecord> out;
        for (const plat::D3DCallRecord& r : Log())
            if (r.call == name)
                out.push_back(r);
        return out;
    }

    // An image of w x h whose pixels come from f(x, y).
    template <typename F>
    std::unique_ptr<Vrim::MemoryImage> MakeImage(int w, int h, F f)
    {
        auto image = std::make_unique<Vrim::MemoryImage>(mApp.get());
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(y) * size_t(w) + size_t(x)] = f(x, y);
        image->SetPixels(pixels.data(), w, h, true);
        return image;
    }

    // The draw surface's pixel at (x, y) as 0xRRGGBB.
    uint32_t Screen(int x, int y) const
    {
        return SurfaceView{mDisplay->mDrawSurface}.Get(x, y) & 0xFFFFFF;
    }
    void ClearScreen(uint32_t rgb)
    {
        SurfaceView view{mDisplay->mDrawSurface};
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                view.Set(x, y, rgb);
    }

    Vrim::D3DInterface* mD3D = nullptr;
};

} // namespace displaytest
