/*
 * Builds text in a fixed-size buffer, with a small printf of its own that uses neither the heap
 * nor stdio. Format parses the conversions and passes the pieces down to the length-taking Append,
 * the one place that checks room. Text that does not fit is cut and mTruncated is set, which lasts
 * until Clear.
 */
#include "platform/crash/FixedText.h"

#include <cstring>

namespace plat {

void FixedText::Clear()
{
    mSize = 0;
    mTruncated = false;
    if (mCapacity > 0)
        mBuffer[0] = '\0';
}

void FixedText::Append(const char* text) { Append(text, text ? std::strlen(text) : 0); }

void FixedText::Append(const char* text, size_t length)
{
    if (mCapacity == 0)
        return;
    // One byte is kept for the terminator, so mSize stays below mCapacity. With capacity 8 and
    // size 5 the room is 2, and appending "abcd" adds only "ab".
    const size_t room = mCapacity - 1 - mSize;
    if (length > room) {
        length = room;
        mTruncated = true;
    }
    std::memcpy(mBuffer + mSize, text, length);
    mSize += length;
    mBuffer[mSize] = '\0';
}

void FixedText::AppendChar(char c) { Append(&c, 1); }

void FixedText::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatArgs(format, args);
    va_end(args);
}

void FixedText::AppendNumber(uint64_t value, unsigned base, bool upper, bool negative, int width,
                             bool zeroPad, bool leftAlign)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first. The largest 64-bit value needs 20 in decimal, so 24 suffice
    // for the bases used here, 10 and 16.
    char reversed[24];
    int n = 0;
    // Testing after the first digit makes zero print as "0".
    do {
        reversed[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    const int length = n + (negative ? 1 : 0);
    const int pad = width > length ? width - length : 0;
    if (!leftAlign && !zeroPad)
        for (int i = 0; i < pad; ++i)
            AppendChar(' ');
    // The sign goes after space padding but before zeros: -42 at width 6 gives "   -42" or
    // "-00042". Left alignment overrides zero padding.
    if (negative)
        AppendChar('-');
    if (!leftAlign && zeroPad)
        for (int i = 0; i < pad; ++i)
            AppendChar('0');
    while (n > 0)
        AppendChar(reversed[--n]);
    if (leftAlign)
        for (int i = 0; i < pad; ++i)
            AppendChar(' ');
}

void FixedText::FormatArgs(const char* format, va_list args)
{
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            AppendChar(*p);
            continue;
        }
        ++p;
        bool zeroPad = false, leftAlign = false;
        for (;; ++p) {
            if (*p == '0')
                zeroPad = true;
            else if (*p == '-')
                leftAlign = true;
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        int longs = 0;
        // An h needs no handling, as short arguments are promoted to int; l and z both select a
        // 64-bit read.
        while (*p == 'l' || *p == 'z' || *p == 'h') {
            if (*p == 'l' || *p == 'z')
                ++longs;
            ++p;
        }
        switch (*p) {
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s)
                s = "(null)";
            const size_t length = std::strlen(s);
            if (!leftAlign)
                for (size_t i = length; i < size_t(width); ++i)
                    AppendChar(' ');
            Append(s, length);
            if (leftAlign)
                for (size_t i = length; i < size_t(width); ++i)
                    AppendChar(' ');
            break;
        }
        case 'c': AppendChar(char(va_arg(args, int))); break;
        case 'd':
        case 'i': {
            const int64_t v = longs ? va_arg(args, long long) : va_arg(args, int);
            // Negating as unsigned also handles the lowest 64-bit value, whose magnitude has no
            // signed form.
            const uint64_t magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
            AppendNumber(magnitude, 10, false, v < 0, width, zeroPad, leftAlign);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            const uint64_t v = longs ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
            AppendNumber(v, *p == 'u' ? 10 : 16, *p == 'X', false, width, zeroPad, leftAlign);
            break;
        }
        case 'p':
            // The width covers only the digits that follow this prefix.
            Append("0x");
            AppendNumber(uint64_t(uintptr_t(va_arg(args, void*))), 16, false, false, width, zeroPad,
                         leftAlign);
            break;
        case '%': AppendChar('%'); break;
        // A format ending inside a conversion stops here, before the loop's increment would step
        // past the terminator.
        case '\0': return;
        // An unknown conversion prints its letter and consumes no argument, so a later conversion
        // would read the argument meant for it.
        default: AppendChar(*p); break;
        }
    }
}

}  // namespace plat
