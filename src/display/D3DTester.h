#pragma once
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/d3d/Direct3D.h"

namespace plat {
class Window;
}

namespace Vrim {

class DisplayHost;

// A picture read back from the test surface: ARGB words, row by row.
class D3DTestImage {
public:
    D3DTestImage() = default;
    D3DTestImage(const D3DTestImage&) = delete;
    D3DTestImage& operator=(const D3DTestImage&) = delete;
    virtual ~D3DTestImage() { delete[] mPixels; }
    void Create(int width, int height);

    uint32_t* mPixels = nullptr;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

// Decides whether the graphics card can be trusted with Direct3D drawing: adapter identity,
// video memory, card lists and five rendered test pictures, with the outcome cached under the
// registry subkey "Test3D".
class D3DTester {
public:
    class TestException : public std::exception {
    public:
        explicit TestException(std::string text) : mText(std::move(text)) {}
        TestException(const TestException& other) : std::exception(other), mText(other.mText) {}
        const char* what() const noexcept override { return mText.c_str(); }
        std::string mText;
    };

    // app may be null: no registry.
    explicit D3DTester(DisplayHost* app);
    D3DTester(const D3DTester&) = delete;
    D3DTester& operator=(const D3DTester&) = delete;
    virtual ~D3DTester();

    void Run(plat::Window* window, plat::DirectDraw* ddraw7);
    // Run without the demo's part: the test itself.
    void Test(plat::Window* window, plat::DirectDraw* ddraw7);
    bool TestCapabilities(plat::Window* window, plat::DirectDraw* ddraw7);
    bool RunRenderTests();
    bool ReadCachedResults();
    void WriteResults();
    bool CheckCardLists(const std::string& description);
    // A card list read from file: true when one of its patterns occurs in the description.
    static bool CardListMatches(std::FILE* file, const std::string& description);
    void ReleaseTestObjects();
    static void CheckDXError(plat::HRESULT hr, const char* context);
    bool Fail(const std::string& text);
    // Squared distance of two colours, alpha ignored; more than 768 counts as a wrong pixel.
    static uint32_t ColorDistance(uint32_t a, uint32_t b);

    // The folder holding "vhw.dat" and "vhwb.dat"; the working folder when empty.
    std::string mListFolder;

    DisplayHost* mApp;
    plat::DirectDraw* mDDraw7 = nullptr;
    plat::DirectDrawSurface* mTestSurface = nullptr;
    plat::DirectDrawSurface* mTexture1 = nullptr;
    plat::DirectDrawSurface* mTexture2 = nullptr;
    plat::Direct3D* mD3D = nullptr;
    plat::Direct3DDevice* mDevice = nullptr;
    bool mKeyOpen = false;
    uint8_t mAdapterGuid[16] = {};
    std::string mDriverName;
    std::string mDescription;
    D3DTestImage mResultImage;
    std::string mFailureText;
    std::string mWarningText;
    uint32_t mMinVidMemory = 6;
    uint32_t mRecVidMemory = 14;
    bool mUseRegistry = true;
    bool mWriteResults = false;
    bool mNotCached = false;
    int32_t mDriverYear = 0;
    bool mUseA8R8G8B8 = true;

private:
    struct Picture;
    bool RenderTest(uint32_t srcBlend, uint32_t destBlend, const Picture& first,
                    const Picture* second, uint32_t expected, const char* failure,
                    const char* warning);
    bool ClipTest();
    void DrawPicture(const Picture& picture, int x, int y);
    void ReadResult();
    void BeginTest(uint32_t srcBlend, uint32_t destBlend, const char* srcText,
                   const char* destText);
};

} // namespace Vrim
