/*
 * Packs bytes, bit fields, integers and length-prefixed strings into one byte vector, and unpacks
 * them again, through separate read and write bit positions. The integer and string calls are
 * built on WriteByte and ReadByte, which shift across byte borders, so such values may follow a
 * bit field directly. Writers raise mDataBits to the write position, while readers are bounded by
 * the vector's size. Nothing stored tells the type of a value, so reads must repeat the order and
 * widths of the writes.
 */
#include "files/Buffer.h"

#include <algorithm>
#include <cstring>

namespace Vrim {

void Buffer::Clear() {
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(mData);
    mDataBits = 0;
    mReadBitPos = 0;
    mWriteBitPos = 0;
}

void Buffer::SetData(const void* bytes, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // A null pointer gives an empty buffer whatever the length. The read position is kept, so a
    // buffer already read needs RewindRead.
    mData.assign(p, p + (p ? length : 0));
    mDataBits = static_cast<int64_t>(mData.size()) * 8;
}

void Buffer::WriteByte(uint8_t value) {
    int shift = static_cast<int>(mWriteBitPos % 8);
    if (shift == 0 || mData.empty()) {
        mData.push_back(value);
    } else {
        // With 3 bits used, the low 5 bits of the value fill the last byte and its top 3 start a
        // new one.
        mData.back() |= static_cast<uint8_t>(value << shift);
        mData.push_back(static_cast<uint8_t>(value >> (8 - shift)));
    }
    mWriteBitPos += 8;
    mDataBits = std::max(mDataBits, mWriteBitPos);
}

void Buffer::WriteBits(int32_t value, int bitCount) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < bitCount; ++i) {
        if (mWriteBitPos % 8 == 0)
            mData.push_back(0);
        size_t index = static_cast<size_t>(mWriteBitPos / 8);
        if (index >= mData.size())
            mData.resize(index + 1, 0);
        // Bits from 32 up are written as zeros, since shifting a 32-bit value that far is
        // undefined.
        if (i < 32 && ((bits >> i) & 1u))
            mData[index] |= static_cast<uint8_t>(1u << (mWriteBitPos % 8));
        ++mWriteBitPos;
    }
    mDataBits = std::max(mDataBits, mWriteBitPos);
}

void Buffer::WriteInt32(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        WriteByte(static_cast<uint8_t>(v >> shift));
}

void Buffer::WriteString(const std::string& text) {
    WriteByte(static_cast<uint8_t>(text.size() & 0xFF));
    WriteByte(static_cast<uint8_t>((text.size() >> 8) & 0xFF));
    WriteBytes(text.data(), text.size());
}

void Buffer::WriteBytes(const void* bytes, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (mWriteBitPos % 8 == 0 && static_cast<int64_t>(mData.size()) * 8 == mWriteBitPos) {
        mData.insert(mData.end(), p, p + length);
        mWriteBitPos += static_cast<int64_t>(length) * 8;
        mDataBits = std::max(mDataBits, mWriteBitPos);
        return;
    }
    for (size_t i = 0; i < length; ++i)
        WriteByte(p[i]);
}

uint8_t Buffer::ReadByte() {
    int64_t size = static_cast<int64_t>(mData.size());
    // Rounding up finds the last byte needed: at bit 3 of a one-byte buffer that is byte 1, so the
    // result is 0 and the position stays.
    if ((mReadBitPos + 7) / 8 >= size)
        return 0;
    size_t index = static_cast<size_t>(mReadBitPos / 8);
    int shift = static_cast<int>(mReadBitPos % 8);
    uint8_t result;
    if (shift == 0)
        result = mData[index];
    else
        result = static_cast<uint8_t>((mData[index] >> shift) | (mData[index + 1] << (8 - shift)));
    mReadBitPos += 8;
    return result;
}

int32_t Buffer::ReadBits(int bitCount, bool signExtend) {
    uint32_t result = 0;
    bool lastBit = false;
    int64_t size = static_cast<int64_t>(mData.size());
    for (int i = 0; i < bitCount && mReadBitPos / 8 < size; ++i) {
        lastBit = (mData[static_cast<size_t>(mReadBitPos / 8)] >> (mReadBitPos % 8)) & 1u;
        if (lastBit && i < 32)
            result |= 1u << i;
        ++mReadBitPos;
    }
    // Four bits 1101 give 13, and filling the upper bits makes it -3. A width of 32 has no upper
    // bits to fill.
    if (signExtend && bitCount > 0 && bitCount < 32 && lastBit)
        result |= ~0u << bitCount;
    return static_cast<int32_t>(result);
}

int32_t Buffer::ReadInt32() {
    uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8)
        v |= static_cast<uint32_t>(ReadByte()) << shift;
    return static_cast<int32_t>(v);
}

void Buffer::ReadBytes(void* destination, size_t length) {
    uint8_t* p = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < length; ++i)
        p[i] = ReadByte();
}

std::string Buffer::ReadString() {
    uint32_t length = ReadByte();
    length += 256u * ReadByte();
    std::string text(length, '\0');
    ReadBytes(text.data(), length);
    return text;
}

}  // namespace Vrim
