/*
 * Compares two pictures and yields a gtest result that on failure gives the number of differing
 * pixels and details of the first, in row order. The overload for word vectors checks the sizes
 * and then hands its data to the byte version, which does the comparing.
 */
#pragma once
// Two pictures compared pixel by pixel; a difference tells how many pixels differ and the first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Pictures of width x height pixels of 2 or 4 bytes, rows pitch bytes apart.
inline ::testing::AssertionResult SamePixels(const uint8_t* got, const uint8_t* want, int width, int height,
                                             int pitch, int bytesPerPixel)
{
    long differing = 0;
    int firstX = -1, firstY = -1;
    uint32_t firstGot = 0, firstWant = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * size_t(pitch) + size_t(x) * size_t(bytesPerPixel);
            // Cleared for each pixel, because a 2-byte copy leaves the other two bytes as they
            // were.
            uint32_t g = 0, w = 0;
            std::memcpy(&g, got + at, size_t(bytesPerPixel));
            std::memcpy(&w, want + at, size_t(bytesPerPixel));
            if (g == w)
                continue;
            if (differing++ == 0) {
                firstX = x;
                firstY = y;
                firstGot = g;
                firstWant = w;
            }
        }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    char first[96];
    // The star takes the digit count from the arguments: 4 hex digits for 2-byte pixels, 8 for
    // 4-byte ones.
    std::snprintf(first, sizeof first, "the first at (%d, %d): 0x%0*X where the reference has 0x%0*X", firstX, firstY,
                  2 * bytesPerPixel, unsigned(firstGot), 2 * bytesPerPixel, unsigned(firstWant));
    return ::testing::AssertionFailure() << differing << " of " << long(width) * height << " pixels differ; "
                                         << first;
}

// Pictures of 0xAARRGGBB words, rows adjoining.
inline ::testing::AssertionResult SamePixels(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                             int width)
{
    // A width that does not divide the size would leave a partial last row out of the comparison,
    // so it counts as a failure. Two empty pictures with a positive width are equal.
    if (got.size() != want.size() || width <= 0 || got.size() % size_t(width) != 0)
        return ::testing::AssertionFailure() << "pictures of " << got.size() << " and " << want.size()
                                             << " pixels, " << width << " a row";
    const int height = int(got.size() / size_t(width));
    return SamePixels(reinterpret_cast<const uint8_t*>(got.data()), reinterpret_cast<const uint8_t*>(want.data()),
                      width, height, width * 4, 4);
}
