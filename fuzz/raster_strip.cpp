// Triangle strips of arbitrary corners (NaN, infinite, huge, flat) into a destination of exactly
// the clip rectangle's size: nothing may be written outside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster/TriangleRasterizer.h"

namespace {

// Reader turns the input into options, a colour, a texture and up to 64 corners, giving zeros once
// the bytes run out. The same strip is drawn twice into one buffer, first with the full clip and
// then with a smaller one. A snapshot taken in between shows whether the second pass wrote outside
// its clip.
struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t Byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
    uint32_t Word() { return Byte() | (Byte() << 8) | (Byte() << 16) | (uint32_t(Byte()) << 24); }
    // When either low bit is set, the value is a multiple of 1/1024 within about ±524288:
    // 0x00040001 gives 64.0. Otherwise the bits are used as they are, so 0x7FC00000 arrives as
    // NaN.
    float Float()
    {
        uint32_t bits = Word();
        // Mostly plausible coordinates, sometimes raw bit patterns.
        if ((bits & 3) != 0)
            return float(int32_t(bits) >> 2) / 65536.0f * 64.0f;
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    const Vrim::RasterPixelFormat formats[] = {
        Vrim::RasterPixelFormat::ARGB8888, Vrim::RasterPixelFormat::RGB888,
        Vrim::RasterPixelFormat::RGB565, Vrim::RasterPixelFormat::RGB555};
    // Bits 0-1 pick the format, 2 to 4 are switches and 5-6 pick the blend: 0x36 means RGB565,
    // bilinear, textured, Additive.
    const uint8_t options = in.Byte();
    const auto format = formats[options & 3];
    const bool bilinear = options & 4, vertexColors = options & 8, textured = options & 16;
    const int w = 1 + in.Byte() % 48, h = 1 + in.Byte() % 40;
    // Must agree with the order of formats: the last two entries take 16 bits per pixel.
    const int bytes = (options & 3) >= 2 ? 2 : 4;
    Vrim::RasterColor colour;
    colour.red = in.Byte();
    colour.green = in.Byte();
    colour.blue = in.Byte();
    colour.alpha = in.Byte();
    const Vrim::RasterBlend blends[] = {Vrim::RasterBlend::Normal, Vrim::RasterBlend::Additive,
                                        Vrim::RasterBlend::Add, Vrim::RasterBlend::Replace};
    const Vrim::RasterBlend blend = blends[(options >> 5) & 3];

    const int tw = 1 + in.Byte() % 8, th = 1 + in.Byte() % 8;
    std::vector<uint32_t> texels(size_t(tw) * th);
    bool translucent = false;
    for (uint32_t& texel : texels) {
        texel = in.Word();
        translucent = translucent || (texel >> 24) != 0xFF;
    }
    Vrim::RasterSource texture;
    texture.bits = texels.data();
    texture.width = tw;
    texture.height = th;
    texture.alpha = translucent;

    std::vector<Vrim::TexVertex> strip;
    // A corner takes five words, 20 bytes, so none is built from padding zeros.
    while (in.size >= 20 && strip.size() < 64) {
        Vrim::TexVertex v;
        v.x = in.Float();
        v.y = in.Float();
        v.u = in.Float();
        v.v = in.Float();
        v.color = in.Word();
        strip.push_back(v);
    }
    std::vector<uint8_t> target(size_t(w) * h * bytes, 0x5A);
    Vrim::RasterizeTriangleStrip(strip.data(), int(strip.size()), textured ? &texture : nullptr,
                                 colour, blend, Vrim::RasterClip{0, 0, w, h},
                                 target.data(), w * bytes, format, bilinear, vertexColors);
    // A smaller clip inside the same memory: rows and columns beyond it stay untouched.
    const int cw = w / 2 + 1 > w ? w : w / 2 + 1, ch = h / 2 + 1 > h ? h : h / 2 + 1;
    // Copied after the first pass, so only the second pass's changes count. A 10 by 7 target gets
    // a 6 by 4 clip, while the row pitch stays that of the full width.
    std::vector<uint8_t> before = target;
    Vrim::RasterizeTriangleStrip(strip.data(), int(strip.size()), textured ? &texture : nullptr,
                                 colour, blend, Vrim::RasterClip{0, 0, cw, ch},
                                 target.data(), w * bytes, format, bilinear, vertexColors);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x >= cw || y >= ch) &&
                std::memcmp(&target[(size_t(y) * w + x) * bytes], &before[(size_t(y) * w + x) * bytes],
                            size_t(bytes)) != 0)
                std::abort();
    return 0;
}
