#pragma once
#include <cstdint>
#include <string>

#include "graphics/SharedImage.h"

namespace Vrim {

class MemoryImage;
class NativeDisplay;

// What images and fonts need of the application object: the registry of live images, the display's
// pixel format and textures, the shared-image table and the error popup. The application object
// implements it; images and fonts reach it through the pointer given at construction, or
// gImageRegistry.
class ImageRegistry {
public:
    virtual ~ImageRegistry() = default;

    virtual void RegisterMemoryImage(MemoryImage* image) = 0;
    virtual void UnregisterMemoryImage(MemoryImage* image) = 0;
    virtual void DropImageTexture(MemoryImage* image) = 0;
    // Null while there is no display.
    virtual NativeDisplay* GetNativeDisplay() = 0;
    virtual bool IsDisplay3D() = 0;
    // Copies the image's current textures into its bits (width x height words); false when it cannot.
    virtual bool CopyTexturesToPixels(MemoryImage* image) = 0;
    virtual void SetSharedImagesToClean() = 0;
    [[nodiscard]] virtual SharedImageHandle AcquireSharedImage(const std::string& path, const std::string& variant, bool* isNew,
                                                 uint32_t alphaOnlyColor = 0xFFFFFF) = 0;
    virtual void ShowPopup(const std::string& text) = 0;
};

// The global application's registry; null when none exists.
extern ImageRegistry* gImageRegistry;

} // namespace Vrim
