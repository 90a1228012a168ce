// What a font data needs of the application: shared images and the popup.
#include "graphics/FontData.h"

#include "graphics/ImageRegistry.h"
#include "graphics/ImageLib.h"
#include "graphics/MemoryImage.h"

#include <memory>

namespace Vrim {

bool FontData::AcquireLayerImage(FontLayer& layer, const std::string& path, bool* isNew)
{
    *isNew = false;
    if (mApp) {
        SharedImageHandle handle = mApp->AcquireSharedImage(path, "", isNew);
        if (!handle.GetImage())
            return false;
        layer.mImage.AssignHandle(handle);
        return true;
    }
    // Without an application (tools, tests) the layer loads and owns its own copy.
    std::unique_ptr<ImageLib::Image> picture(ImageLib::LoadImageFile(path, true));
    if (!picture || !picture->mPixels)
        return false;
    auto image = std::make_unique<MemoryImage>();
    image->mPath = path;
    image->SetPixels(picture->mPixels, picture->mWidth, picture->mHeight, true);
    layer.mImage.AssignOwnedImage(std::move(image));
    *isNew = true;
    return true;
}

void FontData::ShowError(const std::string& message)
{
    if (mApp)
        mApp->ShowPopup(message);
}

} // namespace Vrim
