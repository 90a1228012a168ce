#pragma once
#include <cstdint>

namespace Vrim {

// The pixel format part of the display; memory images read it to build and undo their
// premultiplied display copies. The display class derives from it.
class NativeDisplay {
public:
    virtual ~NativeDisplay() = default;

    int32_t mBitCount = 32;
    uint32_t mRedMask = 0x00FF0000;
    uint32_t mGreenMask = 0x0000FF00;
    uint32_t mBlueMask = 0x000000FF;
    int32_t mRedBits = 8;
    int32_t mGreenBits = 8;
    int32_t mBlueBits = 8;
    int32_t mRedShift = 16;
    int32_t mGreenShift = 8;
    int32_t mBlueShift = 0;
};

} // namespace Vrim
