#pragma once
#include <cstdint>
#include <string>

// Image files in (TGA, JPEG, PNG, GIF, JPEG 2000, with alpha companions) and PNG files out.
namespace Vrim::ImageLib {

// A decoded picture: rows top to bottom, each pixel 0xAARRGGBB.
class Image {
public:
    Image() = default;
    Image(int width, int height); // zeroed; null mPixels when the size is refused or memory is short
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    uint32_t* mPixels = nullptr; // mWidth x mHeight, freed with std::free
};

extern bool gLoadAlphaCompanions;
extern uint32_t gAlphaOnlyColor;

// Every loader returns a new image that the caller owns, or null.
[[nodiscard]] Image* LoadImageFile(const std::string& path, bool lookForAlpha);
// alphaOnlyColor: the red, green and blue of a picture found only as its alpha companion.
[[nodiscard]] Image* LoadImageFile(const std::string& path, bool lookForAlpha, uint32_t alphaOnlyColor);
[[nodiscard]] Image* LoadTga(const std::string& path);
[[nodiscard]] Image* LoadJpeg(const std::string& path);
[[nodiscard]] Image* LoadPng(const std::string& path);
[[nodiscard]] Image* LoadGif(const std::string& path);
[[nodiscard]] Image* LoadJpeg2000(const std::string& path);

// Why the last LoadImageFile on this thread gave no image although a file was there: one
// "file: reason" for each file found and refused, joined by "; ". Empty when no file was found.
const std::string& GetLoadFailure();
void ClearLoadFailure();

// False when the file cannot be written whole.
[[nodiscard]] bool SavePng(const std::string& path, const Image* image);

void OpenJpeg2000Codec();
void CloseJpeg2000Codec();

} // namespace Vrim::ImageLib
