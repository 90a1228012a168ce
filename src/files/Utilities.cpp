/*
 * Gathers small helpers for text, number parsing, paths, timing and fractions. Most are pure
 * functions that return a new value; the data folder and the busy count are the shared state, held
 * in file-level variables without a lock. The path helpers accept both '\' and '/' as separators,
 * and those that reach the disk pass names through ResolveDiskName first. The parsers report bad
 * input by returning false instead of throwing.
 */
#include "files/Utilities.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/PakInterface.h"
#include "platform/Paths.h"

// Maps each byte to the character of the same code, 0 to 255, with no UTF-8 decoding; NarrowText
// gives the same bytes back.
std::wstring WidenText(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    // Without the unsigned step a byte such as 0xE9 would be sign-extended where char is signed.
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return out;
}

std::string NarrowText(const std::wstring& text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        out[i] = c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

// The character functions of <cctype> are defined only for unsigned char values and EOF, hence the
// inner cast here and in the functions below.
std::string UpperCase(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string LowerCase(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string UpperCaseChars(const char* text) { return UpperCase(text ? std::string(text) : std::string()); }

// The second loop stops at first, so text made only of spaces gives an empty string.
std::string TrimSpaces(const std::string& text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t first = 0;
    while (first < text.size() && space(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && space(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool EqualTextNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    // Sizes are compared first because std::equal takes no end for b and would read past a shorter
    // one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Gives the byte index of the first match, or -1: "me" in "ReadMe" is found at 4. Empty text is
// tested first, so even an empty part is not found in it.
int32_t FindTextNoCase(const std::string& text, const std::string& part) {
    if (text.empty())
        return -1;
    if (part.empty())
        return 0;
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    // Written as a sum, since text.size() - part.size() would wrap round when part is the longer
    // one.
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < part.size() && lower(text[i + k]) == lower(part[k]))
            ++k;
        if (k == part.size())
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatTextArgs(format, args);
    va_end(args);
    return out;
}

std::string FormatTextArgs(const char* format, va_list args) {
    // Texts longer than the largest capacity tried are cut to it.
    constexpr size_t kMaxCapacity = 1310720;
    // vsnprintf uses up the list it is given, so each of the two passes works on a copy of args.
    va_list copy;
    va_copy(copy, args);
    char small[161];
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return std::string();
    // needed leaves out the terminator, so 160 characters just fit the 161 bytes; longer text is
    // formatted again into a buffer of the exact size.
    if (static_cast<size_t>(needed) <= 160)
        return std::string(small, static_cast<size_t>(needed));
    std::vector<char> big(static_cast<size_t>(needed) + 1);
    va_copy(copy, args);
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    size_t length = std::min(static_cast<size_t>(needed), kMaxCapacity);
    return std::string(big.data(), length);
}

// A comma goes before a digit when the digits left, itself included, are a multiple of three:
// -1234567 has commas at i = 1 and i = 4 and gives "-1,234,567".
std::string GroupThousands(int32_t value) {
    // Widened before negating, because the magnitude of INT32_MIN does not fit in 32 bits.
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    std::string digits = std::to_string(magnitude);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// Takes decimal, or hexadecimal after "0x": "0x1F" gives 1 * 16 + 15 = 31. Spaces, a plus sign or
// other stray characters fail and leave value at 0.
bool ParseInteger(const std::string& text, int32_t& value) {
    value = 0;
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    // For example "4294967295" is accepted and gives -1.
    uint32_t result = 0;  // wraps modulo 2^32 as stored files may rely on
    uint32_t base = 10;
    for (; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if ((c == 'x' || c == 'X') && i == 1 && result == 0 && base == 10) {
            base = 16;
            continue;
        } else {
            value = 0;
            return false;
        }
        result = result * base + digit;
    }
    if (negative)
        result = 0u - result;
    value = static_cast<int32_t>(result);
    return true;
}

// Reads digits with at most one point, always '.' whatever the locale; an exponent such as "1e5"
// fails. "-2.75" builds 2, adds 7 * 0.1 and 5 * 0.01, and takes the sign last. value is written
// only at the end, so a failure leaves it at 0.
bool ParseDouble(const std::string& text, double& value) {
    value = 0.0;
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    double result = 0.0;
    bool afterPoint = false;
    double factor = 0.1;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            if (afterPoint) {
                result += (c - '0') * factor;
                factor *= 0.1;
            } else {
                result = result * 10 + (c - '0');
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else {
            return false;
        }
    }
    value = negative ? -result : result;
    return true;
}

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }
}  // namespace

// The dot is sought in the name alone, so one in a folder name does no harm. Only the last
// extension goes: "a\b.c.txt" gives "b.c".
std::string FileNameOfPath(const std::string& path, bool withoutExtension) {
    size_t sep = LastSeparator(path);
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    if (withoutExtension) {
        size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.resize(dot);
    }
    return name;
}

// A path without a separator gives an empty string, not ".".
std::string DirectoryOfPath(const std::string& path, bool keepSeparator) {
    size_t sep = LastSeparator(path);
    if (sep == std::string::npos)
        return std::string();
    return path.substr(0, keepSeparator ? sep + 1 : sep);
}

std::string StripTrailingSlash(const std::string& path) {
    if (!path.empty() && IsSeparator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

// An empty path stays empty; a separator added to it would turn it into the root.
std::string EnsureTrailingSlash(const std::string& path, bool backslash) {
    if (path.empty() || IsSeparator(path.back()))
        return path;
    return path + (backslash ? '\\' : '/');
}

// Applies the leading "." and ".." parts of path to baseFolder: "..\x\y" on "C:\a\b" gives
// "C:\a\x\y". A path with a drive is returned unchanged.
std::string ResolveRelativePath(const std::string& path, const std::string& baseFolder) {
    if (path.size() >= 2 && path[1] == ':')
        return path;
    char sep = '/';
    // One backslash in either input makes the whole result use backslashes.
    if (path.find('\\') != std::string::npos || baseFolder.find('\\') != std::string::npos)
        sep = '\\';

    // The drive is set aside so that ".." cannot remove it.
    std::string drive;
    std::string base = baseFolder;
    if (base.size() >= 2 && base[1] == ':') {
        drive = base.substr(0, 2);
        base.erase(0, 2);
    }
    if (!base.empty() && !IsSeparator(base.back()))
        base += sep;

    std::string rest = path;
    for (;;) {
        size_t end = rest.find_first_of("\\/");
        if (end == std::string::npos)
            break;
        std::string part = rest.substr(0, end);
        rest.erase(0, end + 1);
        if (part == ".")
            continue;
        if (part == "..") {
            // base is empty or ends with a separator here.
            size_t folderStart = 0;
            if (base.size() >= 2) {
                size_t prev = base.find_last_of("\\/", base.size() - 2);
                folderStart = prev == std::string::npos ? 0 : prev + 1;
            }
            std::string lastFolder = base.empty() ? std::string() : base.substr(folderStart, base.size() - 1 - folderStart);
            // With no folder left to remove, the ".." is kept, so a relative base can still climb:
            // "../../x" on "a" gives "../x".
            if (base.empty() || lastFolder == "..")
                base += std::string("..") + sep;
            else
                base.erase(folderStart);
            continue;
        }
        if (part.empty())
            base += sep;
        else
            base += part + sep;
        break;
    }
    std::string out = drive + base + rest;
    for (char& c : out)
        if (IsSeparator(c))
            c = sep;
    return out;
}

// Makes each parent before its child: "a/b/c" makes "a", "a/b", then "a/b/c". Results are not
// checked, so a caller that needs the folder must test for it.
void CreateDirectoryPath(const std::string& path) {
    for (size_t i = 0; i < path.size(); ++i) {
        // A separator at the start has no folder name before it.
        if (IsSeparator(path[i]) && i > 0)
            plat::MakeFolder(ResolveDiskName(path.substr(0, i)));
    }
    if (!path.empty())
        plat::MakeFolder(ResolveDiskName(path));
}

bool PathExists(const std::string& path) {
    if (path.empty())
        return false;
    plat::PathInfo info;
    return plat::GetPathInfo(ResolveDiskName(path), info);
}

namespace {
std::string gDataFolder;
int32_t gBusyNesting = 0;
}  // namespace

std::string GetDataFolder() { return gDataFolder; }

// Keeps the folder ending in a separator, so file names can be appended directly; an empty path
// stays empty.
void SetDataFolder(const std::string& path) {
    if (!IsWindows6OrLater())
        return;
    gDataFolder = path;
    if (!gDataFolder.empty() && !IsSeparator(gDataFolder.back()))
        gDataFolder += '\\';
}

// Linux answers as a current Windows NT would.
bool IsWindows9x() { return false; }
bool IsWindows6OrLater() { return true; }

// Returns the depth after the change. An unmatched leave stops at 0, so the next enter still gives
// 1.
int32_t AdjustBusyNesting(bool leave) {
    if (!leave)
        return ++gBusyNesting;
    if (gBusyNesting > 0)
        --gBusyNesting;
    return gBusyNesting;
}

namespace {
// The steady clock does not jump when the system time is set.
int64_t PerformanceCount() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
constexpr double kPerformanceFrequency = 1e9;
}  // namespace

// Calling this again restarts the measurement; earlier intervals are not added up.
void IntervalTimer::Start() {
    mRunning = true;
    mStartCount = PerformanceCount();
}

void IntervalTimer::Stop() {
    if (mRunning) {
        Update();
        mRunning = false;
    }
}

// While running this measures up to now; after Stop it repeats the stored interval.
double IntervalTimer::GetElapsedMs() {
    if (mRunning)
        Update();
    return mElapsedMs;
}

void IntervalTimer::Update() {
    // Nanoseconds to milliseconds: 2500000 counts * 1000 / 1e9 = 2.5.
    mElapsedMs = static_cast<double>((PerformanceCount() - mStartCount) * 1000) / kPerformanceFrequency;
}

// Stores the ratio in lowest terms using Euclid's algorithm: for 6 and 4 the divisor a ends as 2,
// giving 3/2. A zero denominator alone is allowed, and 5/0 is stored as 1/0.
void Fraction::Set(int32_t numerator, int32_t denominator) {
    if (numerator == 0 && denominator == 0)
        return;  // no ratio; keep what is stored
    int64_t a = numerator;
    int64_t b = denominator;
    while (b != 0) {
        int64_t r = a % b;
        a = b;
        b = r;
    }
    mNumerator = static_cast<int32_t>(numerator / a);
    mDenominator = static_cast<int32_t>(denominator / a);
}

// Compares by a product and a quotient on each side in turn: for 1/2 and 2/3, 1 * 3 / 2 = 1 is
// below 2, so the answer is true.
bool Fraction::IsLess(const Fraction& other) const {
    // 32-bit products wrap as the original arithmetic did.
    auto mul = [](int32_t x, int32_t y) {
        return static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y));
    };
    // Refuses the two divisions that are undefined in C++; the test that needed one then counts as
    // not met.
    auto div = [](int32_t x, int32_t y, int32_t& out) {
        if (y == 0 || (x == INT32_MIN && y == -1))
            return false;
        out = x / y;
        return true;
    };
    int32_t q;
    if (div(mul(mNumerator, other.mDenominator), mDenominator, q) && q < other.mNumerator)
        return true;
    // Division drops the fraction towards zero, so the first test can miss: for -3/2 and -1/1 it
    // compares -1 with -1, while here -3 is below -2.
    if (div(mul(other.mNumerator, mDenominator), other.mDenominator, q) && mNumerator < q)
        return true;
    return false;
}
