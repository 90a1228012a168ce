/*
 * Keeps the reference counts of shared image entries as handles are copied, reassigned and
 * destroyed. Each assignment goes through Release, which drops whatever the handle held before, so
 * a handle has either an entry or an unshared image. Entries are not freed here: the count
 * reaching 0 only tells the registry that a clean-up is due.
 */
#include "graphics/SharedImage.h"

#include "graphics/Image.h"
#include "graphics/ImageRegistry.h"

namespace Vrim {

SharedImageHandle::SharedImageHandle(SharedImageEntry* entry) : mShared(entry)
{
    if (mShared)
        ++mShared->mRefCount;
}

SharedImageHandle::SharedImageHandle(const SharedImageHandle& other)
    : mShared(other.mShared), mUnshared(other.mUnshared)
{
    if (mShared)
        ++mShared->mRefCount;
}

SharedImageHandle& SharedImageHandle::operator=(const SharedImageHandle& other)
{
    if (this != &other)
        AssignHandle(other);
    return *this;
}

SharedImageHandle::~SharedImageHandle()
{
    Release();
}

void SharedImageHandle::Release()
{
    mOwnedUnshared.reset();
    mUnshared = nullptr;
    if (mShared) {
        // Decrement and test are one atomic step, so of several threads releasing together just
        // one sees 0.
        if (--mShared->mRefCount == 0 && gImageRegistry)
            gImageRegistry->SetSharedImagesToClean();
    }
    mShared = nullptr;
}

void SharedImageHandle::AssignHandle(const SharedImageHandle& other)
{
    SharedImageEntry* entry = other.mShared;
    if (entry)
        ++entry->mRefCount; // before Release, so that assigning a handle's own entry keeps it
    Release();
    mShared = entry;
}

void SharedImageHandle::AssignEntry(SharedImageEntry* entry)
{
    // Counted before Release, as in AssignHandle, so reassigning the same entry never takes its
    // count to 0.
    if (entry)
        ++entry->mRefCount;
    Release();
    mShared = entry;
}

void SharedImageHandle::AssignImage(Image* image)
{
    Release();
    mUnshared = image;
    mShared = nullptr;
}

void SharedImageHandle::AssignOwnedImage(std::unique_ptr<Image> image)
{
    Release();
    mUnshared = image.get();
    mOwnedUnshared = std::move(image);
}

Image* SharedImageHandle::GetSharedImage() const
{
    return mShared ? mShared->mImage.get() : nullptr;
}

Image* SharedImageHandle::GetImage() const
{
    if (mUnshared)
        return mUnshared;
    return GetSharedImage();
}

} // namespace Vrim
