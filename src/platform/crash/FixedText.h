#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace plat {

// Text in a caller's fixed buffer for crash time: nothing allocates, appends stop at the capacity
// and the text stays terminated.
class FixedText {
public:
    FixedText(char* buffer, size_t capacity) : mBuffer(buffer), mCapacity(capacity) { Clear(); }

    void Clear();
    void Append(const char* text);
    void Append(const char* text, size_t length);
    void AppendChar(char c);
    // A printf subset: %s %c %d %u %x %X %p %%, flags '0' and '-', a width, the l, ll, z and h
    // length modifiers.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatArgs(const char* format, va_list args);

    const char* Data() const { return mBuffer; }
    size_t Size() const { return mSize; }
    bool Truncated() const { return mTruncated; }

private:
    void AppendNumber(uint64_t value, unsigned base, bool upper, bool negative, int width, bool zeroPad,
                      bool leftAlign);

    char* mBuffer;
    size_t mCapacity;
    size_t mSize = 0;
    bool mTruncated = false;
};

}  // namespace plat
