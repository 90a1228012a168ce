#pragma once
#include <cstdint>

namespace Vrim {

// Storage wishes for an image's display textures.
enum ImageFlags : uint32_t {
    ImageFlag_None = 0,
    ImageFlag_MinSubdivide = 1,
    ImageFlag_Use64By64Subdivisions = 2,
    ImageFlag_UseA4R4G4B4 = 4,
    ImageFlag_UseA8R8G8B8 = 8,
};

} // namespace Vrim
