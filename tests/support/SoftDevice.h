#pragma once
// The DirectDraw object and the software 3D device over CPU surfaces, made afresh for each test.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3d/Direct3D.h"
#include "platform/ddraw/DirectDraw.h"

class SoftDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::DDrawAdapter::Reset();
        plat::D3DAdapter::Reset();
        ASSERT_TRUE(plat::Succeeded(plat::DirectDrawCreateEx(nullptr, &mDD)));
        ASSERT_TRUE(plat::Succeeded(mDD->SetCooperativeLevel(nullptr, plat::DDSCL_NORMAL)));
        ASSERT_TRUE(plat::Succeeded(plat::QueryDirect3D(mDD, &mD3D)));
    }
    void TearDown() override
    {
        if (mD3D)
            mD3D->Release();
        if (mDD)
            mDD->Release();
        plat::D3DAdapter::Reset();
        plat::DDrawAdapter::Reset();
    }

    // A surface of the format and caps; null, with the test failed, when it cannot be made.
    plat::DirectDrawSurface* MakeSurface(const plat::DDPixelFormat& format, uint32_t w, uint32_t h,
                                         uint32_t caps)
    {
        plat::DDSurfaceDesc desc;
        desc.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
        desc.width = w;
        desc.height = h;
        desc.pixelFormat = format;
        desc.caps = caps;
        plat::DirectDrawSurface* surface = nullptr;
        EXPECT_TRUE(plat::Succeeded(mDD->CreateSurface(&desc, &surface))) << w << " x " << h;
        return surface;
    }

    plat::DirectDraw* mDD = nullptr;
    plat::Direct3D* mD3D = nullptr;
};
