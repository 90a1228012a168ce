#pragma once
#include "platform/fonts/SystemFont.h"

namespace Vrim {

// A destination the system font draws on directly, without rendering the text into an image
// first: a display surface, whose pixels the system's text drawing reaches through a context.
class SystemTextSurface {
public:
    virtual ~SystemTextSurface() = default;
    // Opens the surface's pixels for text; false: no text can be drawn on it now.
    virtual bool BeginSystemText(plat::PixelTarget& target) = 0;
    // Closes them; the surface then holds pixels that no memory copy has.
    virtual void EndSystemText() = 0;
};

} // namespace Vrim
