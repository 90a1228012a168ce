/*
 * Explicitly instantiates the triangle fillers of the RGB888 group through one macro.
 */
#include "raster/TriangleFillImpl.h"

using namespace Vrim;

VRIM_INSTANTIATE_TRIANGLE_GROUP(RASTER_GROUP_RGB888)

