// Every memory image is known to the application, and images named by the same file and variant
// are shared. The display lock guards both tables; the walks over every image also wait for the
// loading thread's step.
#include "app/VrimAppBase.h"
#include "display/D3DInterface.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "files/Utilities.h"
#include "graphics/Graphics.h"
#include "graphics/ImageLib.h"
#include "graphics/MemoryImage.h"

namespace Vrim {

void VrimAppBase::RegisterMemoryImage(MemoryImage* image)
{
    std::lock_guard<std::recursive_mutex> lock(mImageLock);
    mMemoryImages.insert(image);
}

void VrimAppBase::UnregisterMemoryImage(MemoryImage* image)
{
    std::lock_guard<std::recursive_mutex> lock(mImageLock);
    mMemoryImages.erase(image);
    if (mDDInterface)
        mDDInterface->RemoveImageTextures(image);
}

void VrimAppBase::DropImageTexture(MemoryImage* image)
{
    if (mDDInterface)
        mDDInterface->RemoveImageTextures(image);
}

NativeDisplay* VrimAppBase::GetNativeDisplay()
{
    return mDDInterface.get();
}

bool VrimAppBase::IsDisplay3D()
{
    return mDDInterface && mDDInterface->mIs3D;
}

bool VrimAppBase::CopyTexturesToPixels(MemoryImage* image)
{
    return D3DInterface::CopyTexturesToPixels(image);
}

void VrimAppBase::FreeNativeImageData()
{
    std::lock_guard<std::mutex> stepLock(mLoadingStepLock);
    std::lock_guard<std::recursive_mutex> lock(mImageLock);
    for (MemoryImage* image : mMemoryImages)
        image->FreeDisplayCaches();
}

void VrimAppBase::FreeExtraImageBuffers()
{
    std::lock_guard<std::mutex> stepLock(mLoadingStepLock);
    std::lock_guard<std::recursive_mutex> lock(mImageLock);
    for (MemoryImage* image : mMemoryImages)
        image->FreeAllCaches();
}

void VrimAppBase::RebuildAllImages()
{
    std::lock_guard<std::mutex> stepLock(mLoadingStepLock);
    std::lock_guard<std::recursive_mutex> lock(mImageLock);
    for (MemoryImage* image : mMemoryImages)
        image->ReapplyStorageOptions();
}

DDImage* VrimAppBase::LoadDeviceImage(const std::string& path, bool updateAlpha,
                                      uint32_t alphaOnlyColor)
{
    ImageLib::Image* picture = ImageLib::LoadImageFile(path, true, alphaOnlyColor);
    if (!picture)
        return nullptr;
    DDImage* image = new DDImage(mDDInterface.get());
    image->mPath = path;
    image->SetPixels(picture->mPixels, picture->mWidth, picture->mHeight, updateAlpha);
    delete picture;
    return image;
}

SharedImageHandle VrimAppBase::AcquireSharedImage(const std::string& path,
                                                  const std::string& variant, bool* isNew,
                                                  uint32_t alphaOnlyColor)
{
    // Looked up and made under one hold of the lock: a second thread asking for the same key
    // meanwhile waits and then finds the finished image, never an entry still being filled.
    std::lock_guard<std::recursive_mutex> lock(mImageLock);
    auto [it, inserted] = mSharedImages.try_emplace({UpperCase(path), UpperCase(variant)});
    SharedImageHandle handle(&it->second);
    if (inserted) {
        if (!path.empty() && path[0] == '!')
            it->second.mImage = std::make_unique<DDImage>(mDDInterface.get());
        else
            it->second.mImage.reset(LoadDeviceImage(path, false, alphaOnlyColor));
    }
    if (isNew)
        *isNew = inserted;
    return handle;
}

DDImage* VrimAppBase::CopyImageRegion(Image* image, const Rect& rect)
{
    DDImage* copy = new DDImage(mDDInterface.get());
    copy->Create(rect.mWidth, rect.mHeight);
    Graphics g(copy);
    g.DrawImage(image, -rect.mX, -rect.mY);
    copy->CopyGridFrom(*image);
    return copy;
}

DDImage* VrimAppBase::CopyWholeImage(Image* image)
{
    return CopyImageRegion(image, Rect(0, 0, image->mWidth, image->mHeight));
}

} // namespace Vrim
