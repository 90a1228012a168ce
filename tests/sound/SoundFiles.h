/*
 * Assembles WAV and AU files in memory, from single integers and tags up to chunks and whole
 * files, without checking that the fields agree, so tests can also build files a reader must
 * refuse.
 */
#pragma once
// Builders of small sound files for the tests, and a scratch folder to put them in.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "support/TempFolder.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
inline void Put32Be(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
// Takes exactly four characters, so a shorter tag must be filled with spaces, as in "fmt ".
inline void PutTag(Bytes& b, const char* tag)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

struct Chunk {
    std::string tag;
    Bytes content;
    bool pad = true;  // a pad byte after odd-sized content
};

inline Chunk FmtChunk(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1)
{
    Chunk c{"fmt ", {}};
    Put16(c.content, tag);
    Put16(c.content, channels);
    Put32(c.content, rate);
    // Bytes per second: mono 16-bit at 22050 Hz gives 44100, and the next field, bytes per frame,
    // gives 2.
    Put32(c.content, rate * channels * bits / 8);
    Put16(c.content, static_cast<uint16_t>(uint32_t{channels} * bits / 8));
    Put16(c.content, bits);
    return c;
}

inline Bytes Wav(const std::vector<Chunk>& chunks)
{
    Bytes b;
    PutTag(b, "RIFF");
    // The RIFF size stays 0 whatever follows.
    Put32(b, 0);
    PutTag(b, "WAVE");
    for (const Chunk& c : chunks) {
        PutTag(b, c.tag.c_str());
        // The size leaves out the pad byte: 3 bytes of content are stored as size 3 but take up 4.
        Put32(b, static_cast<uint32_t>(c.content.size()));
        b.insert(b.end(), c.content.begin(), c.content.end());
        if (c.pad && (c.content.size() & 1)) b.push_back(0);
    }
    return b;
}

inline Bytes Pcm16(const std::vector<int16_t>& samples)
{
    Bytes b;
    for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
    return b;
}

// The header is 24 bytes, a tag and five big-endian words. An offset of 28 adds four zero bytes
// before the data; one of 1024 or more is written but not padded to, so it can point past the end.
inline Bytes Au(uint32_t offset, uint32_t size, uint32_t encoding, uint32_t rate, uint32_t channels, const Bytes& data)
{
    Bytes b;
    PutTag(b, ".snd");
    for (uint32_t v : {offset, size, encoding, rate, channels}) Put32Be(b, v);
    while (b.size() < offset && offset < 1024) b.push_back(0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
}  // namespace soundtest
