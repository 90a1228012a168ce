/*
 * Gives constant names to triangle fill routines, so that other code can pick a filler by
 * destination format and drawing options without spelling out template arguments. Each name is a
 * compile-time pointer to one TriangleFill specialization, and all of them share one signature, so
 * they are interchangeable as TriangleRaster values. A macro produces the names that every format
 * has, and the plain textured names follow by hand because RGB888 has none of its own. The
 * template is only declared here, so a used combination that is not instantiated elsewhere fails
 * at link time, not when this header is compiled.
 */
#pragma once
#include "raster/TriangleRasterTable.h"

namespace Vrim {

// One filler per destination group and option set (TRI_* bits). Untextured fillers take only
// TRI_VERTEX_COLORS and TRI_MODULATE; Blend is a RasterBlend value. The instantiations live in TriangleFill<group>.cpp.
template <int Group, uint32_t Flags, int Blend = 0>
void TriangleFill(const RasterVertex* corners, uint8_t* destBits, int32_t destPitch,
                  const RasterTexture& texture, const RasterColor& colour);

// F is pasted into the name and G becomes the template argument. They must describe the same
// format: a mismatch still compiles, since the pointer types are equal. Each use defines 16 names:
// two untextured, and 14 textured, which are the 16 mixes of texture alpha, vertex colours,
// modulate and bilinear less the two with none of the first three. Blend stays at its default of 0
// throughout.
#define VRIM_TRIANGLE_RASTER_NAMES(F, G)                                                          \
    inline constexpr TriangleRaster TriangleRaster##F##FillVertexColor =                         \
        &TriangleFill<G, TRI_VERTEX_COLORS>;                                                      \
    inline constexpr TriangleRaster TriangleRaster##F##FillVertexColorMod =                      \
        &TriangleFill<G, TRI_VERTEX_COLORS | TRI_MODULATE>;                                       \
    inline constexpr TriangleRaster TriangleRaster##F##TexMod =                                  \
        &TriangleFill<G, TRI_TEXTURED | TRI_MODULATE>;                                            \
    inline constexpr TriangleRaster TriangleRaster##F##TexModBilinear =                          \
        &TriangleFill<G, TRI_TEXTURED | TRI_MODULATE | TRI_BILINEAR>;                             \
    inline constexpr TriangleRaster TriangleRaster##F##TexVertexColor =                          \
        &TriangleFill<G, TRI_TEXTURED | TRI_VERTEX_COLORS>;                                       \
    inline constexpr TriangleRaster TriangleRaster##F##TexVertexColorBilinear =                  \
        &TriangleFill<G, TRI_TEXTURED | TRI_VERTEX_COLORS | TRI_BILINEAR>;                        \
    inline constexpr TriangleRaster TriangleRaster##F##TexVertexColorMod =                       \
        &TriangleFill<G, TRI_TEXTURED | TRI_VERTEX_COLORS | TRI_MODULATE>;                        \
    inline constexpr TriangleRaster TriangleRaster##F##TexVertexColorModBilinear =               \
        &TriangleFill<G, TRI_TEXTURED | TRI_VERTEX_COLORS | TRI_MODULATE | TRI_BILINEAR>;         \
    inline constexpr TriangleRaster TriangleRaster##F##TexAlpha =                                \
        &TriangleFill<G, TRI_TEXTURED | TRI_TEXTURE_ALPHA>;                                       \
    inline constexpr TriangleRaster TriangleRaster##F##TexAlphaBilinear =                        \
        &TriangleFill<G, TRI_TEXTURED | TRI_TEXTURE_ALPHA | TRI_BILINEAR>;                        \
    inline constexpr TriangleRaster TriangleRaster##F##TexAlphaMod =                             \
        &TriangleFill<G, TRI_TEXTURED | TRI_TEXTURE_ALPHA | TRI_MODULATE>;                        \
    inline constexpr TriangleRaster TriangleRaster##F##TexAlphaModBilinear =                     \
        &TriangleFill<G, TRI_TEXTURED | TRI_TEXTURE_ALPHA | TRI_MODULATE | TRI_BILINEAR>;         \
    inline constexpr TriangleRaster TriangleRaster##F##TexAlphaVertexColor =                     \
        &TriangleFill<G, TRI_TEXTURED | TRI_TEXTURE_ALPHA | TRI_VERTEX_COLORS>;                   \
    inline constexpr TriangleRaster TriangleRaster##F##TexAlphaVertexColorBilinear =             \
        &TriangleFill<G, TRI_TEXTURED | TRI_TEXTURE_ALPHA | TRI_VERTEX_COLORS | TRI_BILINEAR>;    \
    inline constexpr TriangleRaster TriangleRaster##F##TexAlphaVertexColorMod =                  \
        &TriangleFill<G, TRI_TEXTURED | TRI_TEXTURE_ALPHA | TRI_VERTEX_COLORS | TRI_MODULATE>;    \
    inline constexpr TriangleRaster TriangleRaster##F##TexAlphaVertexColorModBilinear =          \
        &TriangleFill<G, TRI_TEXTURED | TRI_TEXTURE_ALPHA | TRI_VERTEX_COLORS | TRI_MODULATE |   \
                             TRI_BILINEAR>;

// For example, this use defines TriangleRasterARGB8888TexMod as TriangleFill with
// RASTER_GROUP_ARGB8888 and TRI_TEXTURED | TRI_MODULATE. The uses must stay inside the namespace
// and before the #undef.
VRIM_TRIANGLE_RASTER_NAMES(ARGB8888, RASTER_GROUP_ARGB8888)
VRIM_TRIANGLE_RASTER_NAMES(RGB888, RASTER_GROUP_RGB888)
VRIM_TRIANGLE_RASTER_NAMES(RGB565, RASTER_GROUP_RGB565)
VRIM_TRIANGLE_RASTER_NAMES(RGB555, RASTER_GROUP_RGB555)
#undef VRIM_TRIANGLE_RASTER_NAMES

// RGB888 borrows these two: neither blends, and both write 255 into the top byte.
inline constexpr TriangleRaster TriangleRasterARGB8888Tex =
    &TriangleFill<RASTER_GROUP_ARGB8888, TRI_TEXTURED>;
// Differs from the plain version only by TRI_BILINEAR; a name with this flag must keep its
// Bilinear suffix, as nothing else tells the two pointers apart.
inline constexpr TriangleRaster TriangleRasterARGB8888TexBilinear =
    &TriangleFill<RASTER_GROUP_ARGB8888, TRI_TEXTURED | TRI_BILINEAR>;
// The 16-bit formats need their own plain fillers: RGB565 gives green six bits and RGB555 five, so
// the same colour packs to different values.
inline constexpr TriangleRaster TriangleRasterRGB565Tex =
    &TriangleFill<RASTER_GROUP_RGB565, TRI_TEXTURED>;
inline constexpr TriangleRaster TriangleRasterRGB565TexBilinear =
    &TriangleFill<RASTER_GROUP_RGB565, TRI_TEXTURED | TRI_BILINEAR>;
// No modulate, vertex colour or texture alpha flag is set, so this filler is not asked to apply
// any of them.
inline constexpr TriangleRaster TriangleRasterRGB555Tex =
    &TriangleFill<RASTER_GROUP_RGB555, TRI_TEXTURED>;
inline constexpr TriangleRaster TriangleRasterRGB555TexBilinear =
    &TriangleFill<RASTER_GROUP_RGB555, TRI_TEXTURED | TRI_BILINEAR>;

} // namespace Vrim
