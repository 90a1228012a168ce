#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "graphics/Image.h"

namespace Vrim {

// A value of the application's shared-image table, which owns the image.
struct SharedImageEntry {
    std::unique_ptr<Image> mImage;
    // Handles are released on the loading thread too, outside the table's lock.
    std::atomic<int32_t> mRefCount{0};
};

// A counted reference to a shared image, or a plain pointer to an unshared one. The table itself
// is guarded by the display lock; the counts are atomic, so a handle may be copied or released
// without it.
class SharedImageHandle {
public:
    SharedImageHandle() = default;
    explicit SharedImageHandle(SharedImageEntry* entry);
    // Shares the entry; copies the unshared pointer without its ownership.
    SharedImageHandle(const SharedImageHandle& other);
    SharedImageHandle& operator=(const SharedImageHandle& other);
    ~SharedImageHandle();

    // Frees an owned unshared image; the last release of an entry asks for a table clean-up.
    void Release();
    // Takes the other's entry only.
    void AssignHandle(const SharedImageHandle& other);
    void AssignEntry(SharedImageEntry* entry);
    // An unshared image that the caller keeps.
    void AssignImage(Image* image);
    // An unshared image that the handle owns (its copies do not).
    void AssignOwnedImage(std::unique_ptr<Image> image);
    bool OwnsUnshared() const { return mOwnedUnshared != nullptr; }
    Image* GetSharedImage() const;
    // The unshared image when set, else the entry's.
    Image* GetImage() const;

    SharedImageEntry* mShared = nullptr;
    Image* mUnshared = nullptr;
    std::unique_ptr<Image> mOwnedUnshared;  // mUnshared when the handle owns it, else null
};

} // namespace Vrim
