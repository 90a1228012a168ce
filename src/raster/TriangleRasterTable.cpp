/*
 * Builds, at compile time, the tables that map a draw's options to the triangle filler specialised
 * for them, and dispatches draws through them. SelectTriangleRaster packs the options into an
 * index, picks the table by blend and calls the entry found there. The normal blend has a writable
 * table that InitTriangleRasters can restore from a constant copy; the row band is kept per
 * thread.
 */
#include "raster/TriangleRasterTable.h"
#include "raster/RasterSimd.h"

#include <cstddef>
#include <utility>

#include "raster/TriangleFillers.h"

namespace Vrim {

namespace {

template <int Index, int Blend>
constexpr TriangleRaster TableEntry()
{
    // Undoes TriangleRasterIndex: index 53 = 32 + 16 + 4 + 1 gives group 1 (RGB888) and flags 21,
    // textured with vertex colours and bilinear.
    constexpr int group = Index >> 5;
    constexpr uint32_t flags = uint32_t(Index) & 31;
    if constexpr ((flags & TRI_TEXTURED) == 0) {
        // Without a texture the texture-alpha and bilinear bits mean nothing.
        if constexpr ((flags & TRI_VERTEX_COLORS) == 0)
            return &TriangleRasterNone;
        else
            return &TriangleFill<group, flags & (TRI_VERTEX_COLORS | TRI_MODULATE), Blend>;
    } else if constexpr (Blend == 0 && group == RASTER_GROUP_RGB888 &&
                         (flags & ~TRI_BILINEAR) == TRI_TEXTURED) {
        // Indices 48 and 49 land here and take the ARGB8888 filler with flags 16 and 17.
        return &TriangleFill<RASTER_GROUP_ARGB8888, flags>;
    } else {
        return &TriangleFill<group, flags, Blend>;
    }
}

template <int Blend, std::size_t... I>
constexpr std::array<TriangleRaster, 128> MakeTable(std::index_sequence<I...>)
{
    return {TableEntry<int(I), Blend>()...};
}

constexpr std::array<TriangleRaster, 128> kTable = MakeTable<0>(std::make_index_sequence<128>());

} // namespace

constinit const std::array<std::array<TriangleRaster, 128>, 3> TriangleRasterBlendTables = {
    MakeTable<1>(std::make_index_sequence<128>()), MakeTable<2>(std::make_index_sequence<128>()),
    MakeTable<3>(std::make_index_sequence<128>())};

constinit std::array<TriangleRaster, 128> TriangleRasterTable = kTable;

// A new thread starts with the full range; a band set on one thread does not carry over to
// another.
thread_local RasterRowBand gRasterRowBand;

bool RasterAvx2Present()
{
#if defined(__x86_64__)
    // Static initialisers may run before the processor's features are read in.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// Reads as false until this dynamic initialiser has run.
std::atomic<bool> gRasterAvx2{RasterAvx2Present()};

void InitTriangleRasters()
{
    // Only entries that differ are written: draws on other threads may read the table meanwhile.
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (TriangleRasterTable[i] != kTable[i])
            TriangleRasterTable[i] = kTable[i];
}

void SelectTriangleRaster(bool textured, bool textureAlpha, bool vertexColors, bool modulated,
                          const RasterVertex* corners, uint8_t* destBits, int32_t destPitch,
                          const RasterTexture& texture, const RasterColor& colour, int32_t format,
                          bool bilinear, RasterBlend blend)
{
    // At most 3 x 32 + 31 = 127, so the lookups below stay inside the 128 entries.
    const std::size_t index = std::size_t(
        TriangleRasterIndex(textured, textureAlpha, vertexColors, modulated, bilinear, format));
    const int b = int(blend);
    // Blend 2 reads element 1, built by MakeTable<2>; 0 and values outside 1 to 3 use the normal
    // table.
    TriangleRaster raster = b > 0 && b <= 3 ? TriangleRasterBlendTables[std::size_t(b - 1)][index]
                                            : TriangleRasterTable[index];
    if (raster)
        raster(corners, destBits, destPitch, texture, colour);
}

void TriangleRasterNone(const RasterVertex*, uint8_t*, int32_t, const RasterTexture&,
                        const RasterColor&)
{
}

} // namespace Vrim
