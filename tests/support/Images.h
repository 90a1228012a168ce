#pragma once
// Memory images of one colour, and their pixels.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/MemoryImage.h"

// Makes the image w x h with every pixel argb, a sheet of cols x rows cells.
inline void MakeSolid(Vrim::MemoryImage& image, int w, int h, uint32_t argb, int cols = 1, int rows = 1)
{
    image.Create(w, h);
    uint32_t* pixels = image.GetPixels();
    for (int i = 0; i < w * h; ++i)
        pixels[i] = argb;
    image.mCols = cols;
    image.mRows = rows;
    image.mCellCount = cols * rows;
    image.MarkPixelsChanged();
}

inline std::unique_ptr<Vrim::MemoryImage> SolidImage(int w, int h, uint32_t argb, int cols = 1, int rows = 1)
{
    auto image = std::make_unique<Vrim::MemoryImage>();
    MakeSolid(*image, w, h, argb, cols, rows);
    return image;
}

// The pixel at (x, y), 0xAARRGGBB.
inline uint32_t PixelAt(Vrim::MemoryImage& image, int x, int y) { return image.GetPixels()[y * image.mWidth + x]; }

// w x h pixels of every kind, from the seed: opaque, or with alpha changing pixel by pixel.
inline std::vector<uint32_t> NoisyPixels(int w, int h, bool opaque, uint32_t seed)
{
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    uint32_t v = seed;
    for (uint32_t& p : pixels) {
        v = v * 1103515245u + 12345u;
        p = opaque ? (v | 0xFF000000u) : v;
    }
    return pixels;
}

// An image that is not a plain memory image, so that text is drawn into it through the memory
// image's own blits: the reference for text drawn straight into a memory image.
class BlittedImage : public Vrim::MemoryImage {};
