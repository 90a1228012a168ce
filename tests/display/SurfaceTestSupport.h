/*
 * Provides the pixel formats, a byte-backed Surface and random colours for comparing blitters with
 * reference code. The Surface constructor derives shifts, widths and clamping tables from the
 * format's masks; Target and channels then hand pointers to that storage to the code under test.
 * Get and Set reach single pixels, and DisplayWord turns ordinary ARGB into the premultiplied form
 * the sources use.
 */
#pragma once
// Small 16- and 32-bit surfaces in plain memory for the surface loop tests.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "display/SurfaceTarget.h"

namespace surface_test {

struct Format {
    const char* name;
    uint32_t bitCount, red, green, blue;
};

inline constexpr Format k565{"565", 16, 0xF800, 0x07E0, 0x001F};
inline constexpr Format k555{"555", 16, 0x7C00, 0x03E0, 0x001F};
inline constexpr Format k888{"X888", 32, 0xFF0000, 0x00FF00, 0x0000FF};
inline constexpr Format kBgr{"XBGR", 32, 0x0000FF, 0x00FF00, 0xFF0000};
inline constexpr Format kFormats[] = {k565, k555, k888, kBgr};

// Position of the lowest set bit, 5 for 0x07E0. The check on m ends the loop for an empty mask,
// which gives 0.
inline int LowBit(uint32_t m)
{
    int s = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}

// Counts up to the highest bit after shifting, so the mask must be one unbroken run: 0x07E0
// becomes 0x3F, 6 bits.
inline int BitWidth(uint32_t m)
{
    m >>= LowBit(m);
    int n = 0;
    while (m) {
        m >>= 1;
        ++n;
    }
    return n;
}

// A surface with a padded pitch, so that a row step taken in the wrong unit shows.
struct Surface {
    Format format;
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> tables[3];
    Vrim::SurfaceChannels channels;

    Surface(const Format& f, int w, int h) : format(f), width(w), height(h)
    {
        const int size = int(f.bitCount / 8);
        pitch = w * size + 12;
        bytes.assign(size_t(pitch) * h, 0);
        const uint32_t masks[3] = {f.red, f.green, f.blue};
        for (int c = 0; c < 3; ++c) {
            // A 5-bit channel has n = 31 and 63 entries, enough for 31 + 31 = 62; entries from 31
            // on hold 31.
            const int n = (1 << BitWidth(masks[c])) - 1;
            for (int i = 0; i <= 2 * n; ++i)
                tables[c].push_back(i < n ? i : n);
        }
        channels.redShift = LowBit(f.red);
        channels.greenShift = LowBit(f.green);
        channels.blueShift = LowBit(f.blue);
        channels.redBits = BitWidth(f.red);
        channels.greenBits = BitWidth(f.green);
        channels.blueBits = BitWidth(f.blue);
        // Taken only after the tables are filled, because push_back may move their storage.
        channels.redSaturate = tables[0].data();
        channels.greenSaturate = tables[1].data();
        channels.blueSaturate = tables[2].data();
    }

    Vrim::SurfaceTarget Target()
    {
        Vrim::SurfaceTarget t;
        t.bits = bytes.data();
        t.pitch = pitch;
        t.bitCount = format.bitCount;
        t.redMask = format.red;
        t.greenMask = format.green;
        t.blueMask = format.blue;
        return t;
    }

    uint32_t Get(int x, int y) const
    {
        // Cleared first because a 16-bit pixel fills only the two low bytes.
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + size_t(y) * pitch + size_t(x) * (format.bitCount / 8),
                    format.bitCount / 8);
        return v;
    }
    void Set(int x, int y, uint32_t v)
    {
        std::memcpy(bytes.data() + size_t(y) * pitch + size_t(x) * (format.bitCount / 8), &v,
                    format.bitCount / 8);
    }
    void Randomise(std::mt19937& rng)
    {
        // The padding gets random bytes as well. The pass below then clears pixel bits outside the
        // masks, such as the top bit in 555.
        for (auto& b : bytes)
            b = uint8_t(rng());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                Set(x, y, Get(x, y) & (format.red | format.green | format.blue));
    }

    // An 8-bit-per-channel colour in this surface's form (channels truncated to their width).
    uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) const
    {
        return (r >> (8 - channels.redBits)) << channels.redShift |
               (g >> (8 - channels.greenBits)) << channels.greenShift |
               (b >> (8 - channels.blueBits)) << channels.blueShift;
    }

    // The premultiplied display word of an 0xAARRGGBB pixel, alpha in the top byte.
    uint32_t DisplayWord(uint32_t argb) const
    {
        const uint32_t a = argb >> 24;
        if (a == 0)
            return 0;
        // Scaling by a + 1 keeps opaque channels exact, 200 * 256 >> 8 = 200, while alpha 128
        // gives 200 * 129 >> 8 = 100.
        auto pm = [&](int shift) { return (((argb >> shift) & 0xFF) * (a + 1)) >> 8; };
        return a << 24 | Pack(pm(16), pm(8), pm(0));
    }
};

// Random pixels with a fair share of fully transparent and fully opaque ones.
inline uint32_t RandomPixel(std::mt19937& rng)
{
    const uint32_t rgb = rng() & 0xFFFFFF;
    // A quarter of the draws are transparent, a quarter opaque, and the rest take a random alpha.
    switch (rng() % 4) {
    case 0: return rgb; // alpha 0
    case 1: return 0xFF000000 | rgb;
    default: return (rng() & 0xFF000000) | rgb;
    }
}

} // namespace surface_test
