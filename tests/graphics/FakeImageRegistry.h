#pragma once
#include <set>

#include "graphics/ImageRegistry.h"
#include "graphics/NativeDisplay.h"

// Records what memory images ask of the application.
class FakeImageRegistry : public Vrim::ImageRegistry {
public:
    void RegisterMemoryImage(Vrim::MemoryImage* image) override { live.insert(image); }
    void UnregisterMemoryImage(Vrim::MemoryImage* image) override
    {
        live.erase(image);
        ++unregistered;
    }
    void DropImageTexture(Vrim::MemoryImage*) override { ++texturesDropped; }
    Vrim::NativeDisplay* GetNativeDisplay() override { return &display; }
    bool IsDisplay3D() override { return is3D; }
    bool CopyTexturesToPixels(Vrim::MemoryImage*) override
    {
        ++textureCopies;
        return false;
    }
    void SetSharedImagesToClean() override { cleanRequested = true; }

    std::set<Vrim::MemoryImage*> live;
    int unregistered = 0;
    int texturesDropped = 0;
    int textureCopies = 0;
    bool is3D = false;
    bool cleanRequested = false;
    Vrim::NativeDisplay display;
};
