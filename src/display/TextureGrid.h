#pragma once
#include <cstdint>

namespace Vrim {

// Texture pixel formats, as bits of a set.
enum TextureFormat : int32_t {
    TextureFormat_None = 0,
    TextureFormat_A8R8G8B8 = 1,
    TextureFormat_A4R4G4B4 = 2,
    TextureFormat_R5G6B5 = 4,
    TextureFormat_Palette8 = 8,
};

// The textures a memory image is drawn from in 3D mode. Only what the video statistics read so
// far: the pieces, their layout and the upload state come with the Direct3D renderer.
class TextureGrid {
public:
    // Over all pieces: width x height x bytes per texel, plus 1024 while a palette is held.
    int32_t mTextureBytes = 0;
    // None while the grid holds no usable textures.
    TextureFormat mFormat = TextureFormat_None;
};

} // namespace Vrim
