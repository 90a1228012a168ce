#pragma once
// The AVX2 region marks (KELVARRA_AVX2_BEGIN, KELVARRA_AVX2_END) are the rasteriser's.
#include "raster/RasterSimd.h"
