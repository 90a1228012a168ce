#pragma once
#include "graphics/MemoryImage.h"

namespace Vrim {

class DDInterface;

// A memory image that belongs to a display; its surface drawing comes with the display itself.
class DDImage : public MemoryImage {
public:
    explicit DDImage(DDInterface* display);
    ~DDImage() override = default;

    DDInterface* mDDInterface;
    void* mSurface = nullptr;
    bool mWantSurface = false;
};

} // namespace Vrim
