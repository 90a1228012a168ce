/*
 * Converts between Latin-1 and UTF-8, relying on Latin-1 bytes having the same numbers as the
 * first 256 code points. Encoding fits every byte, while decoding puts the caller's replacement
 * character where input is malformed or beyond that range.
 */
#include "platform/Text.h"

#include <cstdint>

namespace plat {

std::string Latin1ToUtf8(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // 0xE9 becomes 0xC3 0xA9: the top two bits go into the lead byte, the low six into the
            // continuation.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Utf8ToLatin1(std::string_view utf8, char replacement)
{
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t min;
        // min is the smallest code point that needs this length; it exposes overlong forms such as
        // 0xC0 0x80, which decodes to 0.
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            out += replacement;  // a stray continuation byte or an invalid lead
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
        }
        if (!ok) {
            out += replacement;  // the broken sequence counts once; resynchronise at j
            // j is at the byte that broke the sequence, which is read afresh: 0xE2 0x41 gives the
            // replacement, then "A".
            i = j;
            continue;
        }
        out += (cp < min || cp > 0xFF) ? replacement : static_cast<char>(cp);
        i = j;
    }
    return out;
}

}  // namespace plat
