/*
 * Checks the bit-level Buffer by writing values, comparing the exact stored bytes and reading the
 * values back through the same object. Writing and reading keep separate positions, so a test can
 * write everything first and then read from the start. The cases cover values that straddle byte
 * boundaries, reads beyond the data, replaced and cleared contents, and a bit count too large for
 * 32 bits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "files/Buffer.h"

using Vrim::Buffer;

namespace {
// A null pointer becomes an empty vector, so an empty buffer can be compared like a filled one.
std::vector<uint8_t> Bytes(const Buffer& b) {
    const uint8_t* p = b.GetBytes();
    return p ? std::vector<uint8_t>(p, p + b.GetByteLength()) : std::vector<uint8_t>();
}
}  // namespace

TEST(Buffer, BitsThenUnalignedByte) {
    Buffer b;
    b.WriteBits(5, 3);
    // The bits 101 already fill the low end of byte 0. The low five bits of 0xFF go above them
    // (0xF8 + 5 = 0xFD) and the other three land in byte 1 as 0x07.
    b.WriteByte(0xFF);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xFD, 0x07}));
    EXPECT_EQ(b.GetDataBits(), 11);
    EXPECT_EQ(b.ReadBits(3, false), 5);
    EXPECT_EQ(b.ReadByte(), 0xFF);
    EXPECT_TRUE(b.AtEnd());
    EXPECT_EQ(b.ReadByte(), 0);  // an unaligned byte needs the byte after its first, which is absent

    Buffer nine;
    nine.WriteBits(0x1FF, 9);
    EXPECT_EQ(nine.GetByteLength(), 2);
}

TEST(Buffer, LittleEndianValuesAndStrings) {
    Buffer b;
    b.WriteInt32(0x12345678);
    b.WriteString("abc");
    b.WriteBool(true);
    b.WriteBytes("\x01\x02", 2);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 3, 0, 'a', 'b', 'c', 1, 1, 2}));
    EXPECT_EQ(b.ReadInt32(), 0x12345678);
    EXPECT_EQ(b.ReadString(), "abc");
    EXPECT_TRUE(b.ReadBool());
    uint8_t two[2];
    b.ReadBytes(two, 2);
    EXPECT_EQ(two[1], 2);
    EXPECT_TRUE(b.AtEnd());
}

TEST(Buffer, LongStringsAndUnalignedRoundTrip) {
    std::string text(40000, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 7 + 3);
    Buffer b;
    b.WriteBits(1, 1);  // every byte after this spans two
    // 40000 is above 32767, so the two-byte length must be read back as unsigned.
    b.WriteString(text);
    b.WriteInt32(-2);
    EXPECT_EQ(b.ReadBits(1, false), 1);
    EXPECT_EQ(b.ReadString(), text);
    EXPECT_EQ(b.ReadInt32(), -2);
}

TEST(Buffer, SignExtensionAndReadingPastTheEnd) {
    Buffer b;
    b.WriteBits(0x9, 4);  // bits 1, 0, 0, 1
    // With sign extension the top bit counts as -8, so 1001 gives -8 + 1 = -7.
    EXPECT_EQ(b.ReadBits(4, true), -7);
    b.RewindRead();
    EXPECT_EQ(b.ReadBits(4, false), 9);

    Buffer empty;
    EXPECT_EQ(empty.GetBytes(), nullptr);
    EXPECT_EQ(empty.ReadByte(), 0);
    EXPECT_TRUE(empty.AtEnd());
    EXPECT_EQ(empty.ReadBits(12, true), 0);

    Buffer shortString;
    // The length claims five characters but two follow; the missing three read as zeros.
    uint8_t stored[] = {5, 0, 'h', 'i'};
    shortString.SetData(stored, sizeof stored);
    EXPECT_EQ(shortString.ReadString(), std::string("hi\0\0\0", 5));
}

TEST(Buffer, SetDataAndClear) {
    Buffer b;
    const char text[] = "data";
    b.SetData(text, 4);
    EXPECT_EQ(b.GetByteLength(), 4);
    EXPECT_EQ(b.GetDataBits(), 32);
    EXPECT_EQ(b.ReadByte(), 'd');
    b.Clear();
    EXPECT_EQ(b.GetByteLength(), 0);
    EXPECT_EQ(b.GetBytes(), nullptr);
    EXPECT_TRUE(b.AtEnd());
}

TEST(Buffer, CountsDoNotWrapOnLargeInputs) {
    // 300 MB is 2.4 billion bits: beyond a 32-bit bit count.
    const size_t size = 300u * 1024 * 1024;
    std::vector<uint8_t> big(size, 0);
    big.back() = 0xAB;
    Buffer b;
    b.SetData(big.data(), big.size());
    // The source is released before the first read, so the buffer needs its own copy.
    big.clear();
    big.shrink_to_fit();
    EXPECT_EQ(b.GetByteLength(), static_cast<int64_t>(size));
    EXPECT_FALSE(b.AtEnd());
    EXPECT_EQ(b.ReadByte(), 0);
}
