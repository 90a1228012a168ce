#pragma once
// The corner type of textured triangles belongs to the rasteriser.
#include "raster/RasterTypes.h"
