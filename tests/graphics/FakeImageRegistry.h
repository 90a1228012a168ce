/*
 * Stands in for the application behind memory images, noting their calls in public fields that a
 * test reads afterwards and giving fixed or preset answers.
 */
#pragma once
#include <set>
#include <string>
#include <vector>

#include "graphics/ImageRegistry.h"
#include "graphics/NativeDisplay.h"

// Records what memory images ask of the application.
class FakeImageRegistry : public Vrim::ImageRegistry {
public:
    void RegisterMemoryImage(Vrim::MemoryImage* image) override { live.insert(image); }
    void UnregisterMemoryImage(Vrim::MemoryImage* image) override
    {
        // Erasing an unknown image changes nothing in the set, but the count still rises, so a
        // repeated call can be noticed.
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
    // Hands back an empty handle and reports it as not new; no image is loaded.
    Vrim::SharedImageHandle AcquireSharedImage(const std::string&, const std::string&, bool* isNew,
                                               uint32_t) override
    {
        *isNew = false;
        return {};
    }
    void ShowPopup(const std::string& text) override { popups.push_back(text); }

    std::set<Vrim::MemoryImage*> live;
    std::vector<std::string> popups;
    int unregistered = 0;
    int texturesDropped = 0;
    int textureCopies = 0;
    bool is3D = false;
    bool cleanRequested = false;
    // Owned here and handed out by pointer, so the registry must outlive its users.
    Vrim::NativeDisplay display;
};
