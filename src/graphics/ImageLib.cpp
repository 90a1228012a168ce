
/*
 * Turns a file name into a picture: the loaders in a table are tried by extension, then a separate
 * alpha picture is looked up and merged in. LoadImageFile drives this and calls itself for the
 * companion names, passing both results to ApplyAlphaCompanion. Failure texts and the nesting
 * depth are kept per thread, so loads on different threads do not mix their reasons. Pixel buffers
 * come from the C allocator, since the image destructor releases them with std::free.
 */
#include "graphics/ImageLib.h"
#include "graphics/ImageDecoders.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Vrim::ImageLib {

bool gLoadAlphaCompanions = true;
uint32_t gAlphaOnlyColor = 0xFFFFFF;

namespace {

thread_local std::string tDecodeRefusal;
thread_local std::string tLoadFailure;
// LoadImageFile calls now open on this thread; a companion look-up starts at 1 or more and so
// leaves the text alone.
thread_local int tLoadDepth = 0;

} // namespace

// Stores the reason and yields nullptr, so that a function returning a pointer can record and fail
// in one statement.
std::nullptr_t Refuse(std::string reason)
{
    tDecodeRefusal = std::move(reason);
    return nullptr;
}

const std::string& DecodeRefusal() { return tDecodeRefusal; }
void ClearDecodeRefusal() { tDecodeRefusal.clear(); }

const std::string& GetLoadFailure() { return tLoadFailure; }
void ClearLoadFailure() { tLoadFailure.clear(); }

void NoteLoadFailure(const std::string& path, const std::string& reason)
{
    if (!tLoadFailure.empty())
        tLoadFailure += "; ";
    tLoadFailure += path + ": " + reason;
}

Image::Image(int w, int h)
{
    if (w < 0 || h < 0 || !ImageSizeAllowed(w, h))
        return;
    // One word at least, so that an empty picture still has a buffer.
    mPixels = static_cast<uint32_t*>(std::calloc(std::max<size_t>(size_t(w) * size_t(h), 1), sizeof(uint32_t)));
    if (mPixels) {
        mWidth = w;
        mHeight = h;
    }
}

// The size is not checked here: a negative side would turn into a huge size_t. When memory is
// short the result is still an image, 0 x 0 with null mPixels, so test mPixels and not the
// pointer.
Image* NewUnclearedImage(int width, int height)
{
    // Rows on whole cache lines: the decoders' vector stores then never straddle two lines.
    constexpr size_t kLine = 64;
    const size_t bytes = std::max<size_t>(size_t(width) * size_t(height), 1) * sizeof(uint32_t);
    auto* image = new Image();
    // The byte count is rounded up to a multiple of the alignment: 5 x 5 pixels take 100 bytes and
    // get 128.
    image->mPixels = static_cast<uint32_t*>(std::aligned_alloc(kLine, (bytes + kLine - 1) / kLine * kLine));
    if (image->mPixels) {
        image->mWidth = width;
        image->mHeight = height;
    }
    return image;
}

Image::~Image()
{
    std::free(mPixels);
}

bool ImageSizeAllowed(int64_t width, int64_t height)
{
    return width >= 0 && height >= 0 && width <= kMaxImagePixels && height <= kMaxImagePixels &&
           width * height <= kMaxImagePixels;
}

int64_t ImageSource::Remaining()
{
    return std::max<int64_t>(Size() - Tell(), 0);
}

bool ImageSource::Skip(int64_t bytes)
{
    // Comparing with what remains, instead of adding to the position first, keeps a huge count
    // from overflowing.
    if (bytes < 0 || bytes > Remaining())
        return false;
    Seek(Tell() + bytes);
    return true;
}

size_t MemorySource::Read(void* dest, size_t bytes)
{
    // The unsigned subtraction needs mPos <= mSize, which the clamp in Seek preserves. At the end
    // n is 0.
    size_t n = std::min(bytes, mSize - mPos);
    if (n)
        std::memcpy(dest, mData + mPos, n);
    mPos += n;
    return n;
}

void MemorySource::Seek(int64_t offset)
{
    mPos = size_t(std::clamp<int64_t>(offset, 0, int64_t(mSize)));
}

// Takes ownership of the companion; main is changed in place. Alpha comes from the companion's
// lowest byte: 0xFF808080 with colour 0xFFFFFF and no main gives 0x80FFFFFF. If the sizes differ,
// main stays as it was.
Image* ApplyAlphaCompanion(Image* main, Image* companion, uint32_t alphaOnlyColor)
{
    if (!companion)
        return main;
    std::unique_ptr<Image> alpha(companion);
    size_t count = size_t(alpha->mWidth) * size_t(alpha->mHeight);
    if (!main) {
        for (size_t i = 0; i < count; ++i)
            alpha->mPixels[i] = (alpha->mPixels[i] & 0xFF) << 24 | alphaOnlyColor;
        return alpha.release();
    }
    if (main->mWidth == alpha->mWidth && main->mHeight == alpha->mHeight) {
        for (size_t i = 0; i < count; ++i)
            main->mPixels[i] = (main->mPixels[i] & 0x00FFFFFF) | (alpha->mPixels[i] & 0xFF) << 24;
    }
    return main;
}

namespace {

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct Loader {
    const char* extension;
    Image* (*load)(const std::string&);
};

const Loader kLoaders[] = {
    {".tga", LoadTga}, {".jpg", LoadJpeg},      {".jpeg", LoadJpeg},     {".png", LoadPng},
    {".gif", LoadGif}, {".j2k", LoadJpeg2000}, {".jp2", LoadJpeg2000},
};

// The outermost load of a thread starts a fresh failure text; the companion look-ups add to it.
struct LoadScope {
    LoadScope()
    {
        if (tLoadDepth++ == 0)
            tLoadFailure.clear();
    }
    ~LoadScope() { --tLoadDepth; }
};

} // namespace

Image* LoadImageFile(const std::string& path, bool lookForAlpha)
{
    return LoadImageFile(path, lookForAlpha, gAlphaOnlyColor);
}

Image* LoadImageFile(const std::string& path, bool lookForAlpha, uint32_t alphaOnlyColor)
{
    LoadScope scope;
    if (!gLoadAlphaCompanions)
        lookForAlpha = false;

    size_t slash = path.rfind('/');
    size_t backslash = path.rfind('\\');
    size_t sep = slash;
    if (backslash != std::string::npos && (slash == std::string::npos || backslash > slash))
        sep = backslash;
    size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    size_t dot = path.rfind('.');
    std::string extension, base = path;
    // A dot before the name belongs to a directory: in "a.b/pic" it is at 1 and the name starts at
    // 4, so there is no extension.
    if (dot != std::string::npos && dot >= nameStart) {
        extension = path.substr(dot);
        base = path.substr(0, dot);
    }

    Image* image = nullptr;
    for (const Loader& loader : kLoaders) {
        // Without an extension the table order decides which format wins. With one, the table's
        // spelling is opened: "pic.PNG" loads "pic.png".
        if (!extension.empty() && !EqualsIgnoringCase(extension, loader.extension))
            continue;
        image = loader.load(base + loader.extension);
        if (image)
            break;
    }

    if (lookForAlpha) {
        // "ui/logo" looks for "ui/_logo", then "ui/logo_"; false stops a companion from seeking
        // its own.
        Image* companion = LoadImageFile(path.substr(0, nameStart) + "_" + path.substr(nameStart), false);
        if (!companion)
            companion = LoadImageFile(path + "_", false);
        image = ApplyAlphaCompanion(image, companion, alphaOnlyColor);
    }
    return image;
}

} // namespace Vrim::ImageLib
