#pragma once
// Text, number, path and system helpers shared by the framework and the game.
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// Text. Narrow texts are 8-bit Latin-1; wide texts hold one character per element.
std::wstring WidenText(const std::string& text);
std::string NarrowText(const std::wstring& text);  // Latin-1; characters above 255 become '?'
std::string UpperCase(const std::string& text);
std::string LowerCase(const std::string& text);
std::string UpperCaseChars(const char* text);
std::string TrimSpaces(const std::string& text);
int32_t FindTextNoCase(const std::string& text, const std::string& part);
bool EqualTextNoCase(std::string_view a, std::string_view b);  // ASCII letters fold
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextArgs(const char* format, va_list args);
std::string GroupThousands(int32_t value);
[[nodiscard]] bool ParseInteger(const std::string& text, int32_t& value);
[[nodiscard]] bool ParseDouble(const std::string& text, double& value);

// Paths: '\' and '/' both separate.
std::string FileNameOfPath(const std::string& path, bool withoutExtension = false);
std::string DirectoryOfPath(const std::string& path, bool keepSeparator = false);
std::string StripTrailingSlash(const std::string& path);
std::string EnsureTrailingSlash(const std::string& path, bool backslash = true);
std::string ResolveRelativePath(const std::string& path, const std::string& base);
void CreateDirectoryPath(const std::string& path);
bool PathExists(const std::string& path);
std::string GetDataFolder();
void SetDataFolder(const std::string& path);

// System.
bool IsWindows9x();
bool IsWindows6OrLater();
int32_t AdjustBusyNesting(bool leave);

// Stopwatch over the steady clock.
class IntervalTimer {
public:
    void Start();
    void Stop();
    double GetElapsedMs();

private:
    void Update();

    int64_t mStartCount = 0;
    double mElapsedMs = 0.0;
    bool mRunning = false;
};

// The critical-section wrapper; users enter and leave it around the work it guards.
class SectionLock {
public:
    void Enter() { mLock.lock(); }
    void Leave() { mLock.unlock(); }
    std::recursive_mutex mLock;
};

class Fraction {
public:
    Fraction() = default;
    Fraction(int32_t numerator, int32_t denominator) { Set(numerator, denominator); }
    void Set(int32_t numerator, int32_t denominator);
    bool IsLess(const Fraction& other) const;

    int32_t mNumerator = 1;
    int32_t mDenominator = 1;
};
