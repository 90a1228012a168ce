#include "graphics/ImageDecoders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace Vrim::ImageLib {

namespace {

constexpr int kTableSize = 4096;
// Pixels of a logical screen larger than its frame: 4096 x 4096.
constexpr int64_t kMaxGifScreenPixels = int64_t(1) << 24;

int ReadByte(ImageSource& src)
{
    uint8_t b;
    return src.ReadExact(&b, 1) ? b : -1;
}

bool ReadColorTable(ImageSource& src, uint32_t* palette, int count)
{
    uint8_t rgb[256 * 3];
    if (!src.ReadExact(rgb, size_t(count) * 3))
        return false;
    for (int i = 0; i < count; ++i)
        palette[i] = 0xFF000000u | uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    return true;
}

// Skips data sub-blocks up to and including the terminating empty one.
void SkipSubBlocks(ImageSource& src)
{
    for (;;) {
        int count = ReadByte(src);
        if (count <= 0 || !src.Skip(count))
            return;
    }
}

// Codes, least significant bit first, out of the image's data sub-blocks.
class CodeReader {
public:
    explicit CodeReader(ImageSource& src) : mSrc(src) {}

    // -1 once the sub-blocks have run out.
    int Next(int size)
    {
        while (mBitCount < size) {
            if (mPos == mLength && !NextBlock())
                return -1;
            mBits |= uint32_t(mBlock[mPos++]) << mBitCount;
            mBitCount += 8;
        }
        int code = int(mBits & ((1u << size) - 1));
        mBits >>= size;
        mBitCount -= size;
        return code;
    }

private:
    bool NextBlock()
    {
        if (mEnded)
            return false;
        int count = ReadByte(mSrc);
        if (count <= 0 || !mSrc.ReadExact(mBlock, size_t(count))) {
            mEnded = true;
            return false;
        }
        mLength = count;
        mPos = 0;
        return true;
    }

    ImageSource& mSrc;
    uint8_t mBlock[255];
    int mLength = 0;
    int mPos = 0;
    uint32_t mBits = 0;
    int mBitCount = 0;
    bool mEnded = false;
};

// Places decoded indices in row order, or in the four passes of an interlaced image, into the
// frame's rectangle of the picture.
class RowWriter {
public:
    RowWriter(Image& image, int left, int top, int width, int height, bool interlaced)
        : mImage(image), mLeft(left), mTop(top), mWidth(width), mHeight(height), mInterlaced(interlaced)
    {
    }

    bool Done() const { return mDone; }

    void Put(uint32_t pixel)
    {
        mImage.mPixels[size_t(mTop + mRow) * mImage.mWidth + size_t(mLeft + mX)] = pixel;
        if (++mX < mWidth)
            return;
        mX = 0;
        if (!mInterlaced) {
            mDone = ++mRow >= mHeight;
            return;
        }
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        mRow += kStep[mPass];
        while (mRow >= mHeight) {
            if (++mPass == 4) {
                mDone = true;
                return;
            }
            mRow = kStart[mPass];
        }
    }

private:
    Image& mImage;
    int mLeft, mTop, mWidth, mHeight;
    bool mInterlaced;
    int mX = 0, mRow = 0, mPass = 0;
    bool mDone = false;
};

void DecodeLzw(CodeReader& codes, int minCodeSize, const uint32_t* palette, int transparent, RowWriter& out)
{
    static thread_local uint16_t prefix[kTableSize];
    static thread_local uint8_t suffix[kTableSize];
    static thread_local uint8_t stack[kTableSize + 1];

    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    for (int i = 0; i < clear; ++i) {
        prefix[i] = 0;
        suffix[i] = uint8_t(i);
    }
    int codeSize = minCodeSize + 1;
    int next = clear + 2;
    int prev = -1;
    int first = 0;

    auto emit = [&](int index) {
        out.Put(index == transparent ? 0u : palette[index]);
    };

    while (!out.Done()) {
        int code = codes.Next(codeSize);
        if (code < 0 || code == end)
            return;
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (prev < 0) {
            if (code >= clear) // no string of that code exists yet
                return;
            first = suffix[code];
            emit(first);
            prev = code;
            continue;
        }
        if (code > next)
            return;
        if (next >= kTableSize) // the table is full and an entry would be needed
            return;
        int sp = 0;
        int cur = code;
        if (code == next) {
            stack[sp++] = uint8_t(first);
            cur = prev;
        }
        while (cur >= clear) {
            stack[sp++] = suffix[cur];
            cur = prefix[cur];
        }
        stack[sp++] = suffix[cur];
        first = suffix[cur];
        while (sp > 0 && !out.Done())
            emit(stack[--sp]);

        prefix[next] = uint16_t(prev);
        suffix[next] = uint8_t(first);
        ++next;
        if (next == (1 << codeSize) && codeSize < 12)
            ++codeSize;
        prev = code;
    }
}

// At most how many indices the remaining bytes can decode to: k codes give no more than
// k (k + 1) / 2 indices, and none gives more than a full table's string.
int64_t MaxDecodedIndices(int64_t bytes, int minCodeSize)
{
    int64_t k = bytes * 8 / (minCodeSize + 1);
    return std::min(k * (k + 1) / 2, k * kTableSize);
}

} // namespace

Image* DecodeGif(ImageSource& src)
{
    uint8_t sig[6];
    if (!src.ReadExact(sig, 6) || (std::memcmp(sig, "GIF87", 5) != 0 && std::memcmp(sig, "GIF89", 5) != 0))
        return Refuse("no GIF signature");

    uint8_t screen[7];
    if (!src.ReadExact(screen, 7))
        return Refuse("GIF file cut short");
    const int screenWidth = screen[0] | (screen[1] << 8);
    const int screenHeight = screen[2] | (screen[3] << 8);
    // Indices past the colour table, or with no table at all, come out opaque black.
    uint32_t globalPalette[256];
    std::fill(globalPalette, globalPalette + 256, 0xFF000000u);
    int globalFlags = screen[4];
    if ((globalFlags & 0x80) && !ReadColorTable(src, globalPalette, 1 << ((globalFlags & 7) + 1)))
        return nullptr;

    int transparent = -1;
    for (;;) {
        int b = ReadByte(src);
        if (b < 0 || b == 0x3B)
            return Refuse("GIF file without an image");
        if (b == 0x21) {
            int label = ReadByte(src);
            if (label == 0xF9) {
                int count = ReadByte(src);
                if (count > 0) {
                    uint8_t data[255];
                    if (!src.ReadExact(data, size_t(count)))
                        return nullptr;
                    if (count >= 4 && (data[0] & 1))
                        transparent = data[3];
                    SkipSubBlocks(src);
                }
            } else if (label >= 0) {
                SkipSubBlocks(src);
            }
            continue;
        }
        if (b == 0x2C)
            break;
    }

    uint8_t desc[9];
    if (!src.ReadExact(desc, 9))
        return Refuse("GIF file cut short");
    int left = desc[0] | (desc[1] << 8);
    int top = desc[2] | (desc[3] << 8);
    int width = desc[4] | (desc[5] << 8);
    int height = desc[6] | (desc[7] << 8);
    int flags = desc[8];
    if (width == 0 || height == 0)
        return Refuse("GIF frame of no pixels");
    uint32_t localPalette[256];
    const uint32_t* palette = globalPalette;
    if (flags & 0x80) {
        std::fill(localPalette, localPalette + 256, 0xFF000000u);
        if (!ReadColorTable(src, localPalette, 1 << ((flags & 7) + 1)))
            return nullptr;
        palette = localPalette;
    }

    int minCodeSize = ReadByte(src);
    if (minCodeSize < 1 || minCodeSize > 11) // a clear code of 4096 or more leaves no room for strings
        return Refuse("GIF code size " + std::to_string(minCodeSize) + " is not valid");
    if (int64_t(width) * height > MaxDecodedIndices(src.Remaining(), minCodeSize))
        return Refuse("GIF data too short for a frame of " + std::to_string(width) + " x " + std::to_string(height));

    // The picture is the logical screen with the frame at its offset; a frame reaching past the
    // screen widens it. The screen beyond the frame costs no data, so its size has its own bound.
    const int64_t canvasWidth = std::max<int64_t>(screenWidth, int64_t(left) + width);
    const int64_t canvasHeight = std::max<int64_t>(screenHeight, int64_t(top) + height);
    if (canvasWidth * canvasHeight > std::max<int64_t>(int64_t(width) * height, kMaxGifScreenPixels))
        return Refuse("GIF screen of " + std::to_string(canvasWidth) + " x " + std::to_string(canvasHeight) +
                      " is too large for its frame");
    auto image = std::make_unique<Image>(int(canvasWidth), int(canvasHeight));
    if (!image->mPixels)
        return Refuse("GIF picture of " + std::to_string(canvasWidth) + " x " + std::to_string(canvasHeight) +
                      " is too large");
    // Roots of code sizes above 8 are taken modulo 256 (the suffix is a byte); pixels that the
    // data never reach, and the screen outside the frame, stay transparent black.
    CodeReader codes(src);
    RowWriter out(*image, left, top, width, height, (flags & 0x40) != 0);
    DecodeLzw(codes, minCodeSize, palette, transparent, out);
    return image.release();
}

} // namespace Vrim::ImageLib
