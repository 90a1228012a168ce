#pragma once
// A display on the emulated adapter for tests: an application object sized 800 by 600, a
// desktop of a chosen pixel format, and the adapter's faults cleared before and after.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "app/VrimAppBase.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/ddraw/DirectDraw.h"

namespace displaytest {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::DDrawAdapter::Reset();
        auto& config = plat::DDrawAdapter::Config();
        config.desktopWidth = 1024;
        config.desktopHeight = 768;
        mApp = std::make_unique<Vrim::VrimAppBase>();
        mApp->mWidth = 800;
        mApp->mHeight = 600;
        mApp->mColorDepth = 32;
        mDisplay = new Vrim::DDInterface(mApp.get());
        mApp->mDDInterface.reset(mDisplay);
    }
    void TearDown() override
    {
        mApp.reset(); // deletes the display
        plat::DDrawAdapter::Reset();
    }

    // A windowed display on a desktop of that format.
    int InitWindowed(const plat::DDPixelFormat& format)
    {
        plat::DDrawAdapter::Config().desktopFormat = format;
        return mDisplay->Init(nullptr, true);
    }

    std::unique_ptr<Vrim::VrimAppBase> mApp;
    Vrim::DDInterface* mDisplay = nullptr;
};

// The four surface formats of the display loops.
struct FormatCase {
    const char* name;
    plat::DDPixelFormat format;
    int rowLevel = 2; // the row loops: 2 the widest the processor has, 1 four pixels, 0 plain
};

inline void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

inline std::vector<FormatCase> SurfaceFormats()
{
    return {{"565", plat::ddformat::R5G6B5},
            {"555", plat::ddformat::X1R5G5B5},
            {"X8R8G8B8", plat::ddformat::X8R8G8B8},
            {"X8B8G8R8", plat::ddformat::X8B8G8R8},
            {"X8R8G8B8FourPixels", plat::ddformat::X8R8G8B8, 1},
            {"X8R8G8B8Plain", plat::ddformat::X8R8G8B8, 0},
            {"X8B8G8R8Plain", plat::ddformat::X8B8G8R8, 0}};
}

// Reads and writes surface pixels as plain words, for references and set-up.
struct SurfaceView {
    plat::DirectDrawSurface* surface;
    uint32_t Get(int x, int y) const
    {
        const uint8_t* row = surface->Pixels() + size_t(y) * size_t(surface->Pitch());
        if (surface->Format().bitCount == 16)
            return reinterpret_cast<const uint16_t*>(row)[x];
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    void Set(int x, int y, uint32_t v)
    {
        auto* row = const_cast<uint8_t*>(surface->Pixels()) + size_t(y) * size_t(surface->Pitch());
        if (surface->Format().bitCount == 16)
            reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
        else
            reinterpret_cast<uint32_t*>(row)[x] = v;
    }
    std::vector<uint32_t> All() const
    {
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < surface->Height(); ++y)
            for (uint32_t x = 0; x < surface->Width(); ++x)
                out.push_back(Get(int(x), int(y)));
        return out;
    }
};

// An opaque image of w by h with its surface made, filled with random surface words.
inline Vrim::DDImage* RandomOpaqueSurfaceImage(Vrim::DDInterface* display, int w, int h,
                                               std::mt19937& rng)
{
    auto* image = new Vrim::DDImage(display);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (uint32_t& p : pixels)
        p = 0xFF000000u | (rng() & 0xFFFFFF);
    image->SetPixels(pixels.data(), w, h, true);
    if (!image->CreateSurfaceFromPixels()) {
        ADD_FAILURE() << "no surface for a " << w << " x " << h << " image";
        return image;
    }
    SurfaceView view{image->mSurface};
    const uint32_t mask = image->mSurface->Format().bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            view.Set(x, y, rng() & mask);
    image->DropMemoryCopies();
    return image;
}

} // namespace displaytest
