#pragma once
#include <cstdint>
#include <vector>

namespace Vrim {

enum class ImageAnimationType : int32_t {
    None = 0,
    Once = 1,
    PingPong = 2,
    Loop = 3,
};

// How the cells of an image sheet play as an animation; owned by its image.
class ImageAnimation {
public:
    void ComputeFrameMap(int cellCount, int beginDelay, int endDelay);

    ImageAnimationType mType = ImageAnimationType::None;
    int32_t mFrameDelay = 1;
    int32_t mNumFrames = 1;
    std::vector<int32_t> mPerFrameDelays;
    std::vector<int32_t> mFrameMap;
    int32_t mTotalTime = 0;
};

} // namespace Vrim
