#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vrim {

// Growable bytes with separate read and write positions counted in bits; bits fill each byte from
// its least significant bit, multi-byte values are little-endian.
class Buffer {
public:
    Buffer() = default;
    virtual ~Buffer() = default;

    void Clear();
    void SetData(const void* bytes, size_t length);
    const uint8_t* GetBytes() const { return mData.empty() ? nullptr : mData.data(); }
    uint8_t* GetBytes() { return mData.empty() ? nullptr : mData.data(); }
    int64_t GetByteLength() const { return (mDataBits + 7) / 8; }
    int64_t GetDataBits() const { return mDataBits; }
    void RewindRead() { mReadBitPos = 0; }
    bool AtEnd() const { return mReadBitPos >= mDataBits; }
    int64_t GetReadBitPos() const { return mReadBitPos; }
    // Back to a position read from GetReadBitPos.
    void SetReadBitPos(int64_t position) { mReadBitPos = position; }

    void WriteByte(uint8_t value);
    void WriteBits(int32_t value, int bitCount);
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteInt32(int32_t value);
    void WriteString(const std::string& text);
    void WriteBytes(const void* bytes, size_t length);

    uint8_t ReadByte();
    int32_t ReadBits(int bitCount, bool signExtend);
    bool ReadBool() { return ReadByte() != 0; }
    int32_t ReadInt32();
    void ReadBytes(void* destination, size_t length);
    std::string ReadString();

private:
    std::vector<uint8_t> mData;
    // 64-bit so that inputs beyond 256 MB do not wrap the bit counts.
    int64_t mDataBits = 0;
    int64_t mReadBitPos = 0;
    int64_t mWriteBitPos = 0;
};

}  // namespace Vrim
