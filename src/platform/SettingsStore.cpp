#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace plat {

namespace {

constexpr std::string_view kHeader = "kelvarra-settings 1";
constexpr std::string_view kEnd = "end";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Errno() { return std::strerror(errno); }

// --- quoted fields: printable ASCII as it is, '"', '%' and everything else as %XX --------------

void AppendQuoted(std::string& out, std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += '"';
}


// Reads one quoted field at the start of s and drops it (and one blank after it) from s.
bool TakeQuoted(std::string_view& s, std::string& out)
{
    out.clear();
    if (s.empty() || s[0] != '"')
        return false;
    size_t i = 1;
    for (;;) {
        if (i >= s.size())
            return false;
        const char c = s[i];
        if (c == '"')
            break;
        if (c == '%') {
            if (i + 2 >= s.size())
                return false;
            const int hi = plat::HexDigitValue(s[i + 1]), lo = plat::HexDigitValue(s[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 3;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
        out += c;
        ++i;
    }
    s.remove_prefix(i + 1);
    if (!s.empty()) {
        if (s[0] != ' ')
            return false;
        s.remove_prefix(1);
    }
    return true;
}

bool TakeWord(std::string_view& s, std::string_view& word)
{
    const size_t blank = s.find(' ');
    word = s.substr(0, blank);
    s = blank == std::string_view::npos ? std::string_view() : s.substr(blank + 1);
    return !word.empty();
}

void AppendHex(std::string& out, const std::vector<uint8_t>& data)
{
    static constexpr char kHex[] = "0123456789abcdef";
    if (data.empty()) {
        out += '-';
        return;
    }
    for (uint8_t b : data) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
}

bool ParseHex(std::string_view s, std::vector<uint8_t>& out)
{
    out.clear();
    if (s == "-")
        return true;
    if (s.empty() || s.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = plat::HexDigitValue(s[i]), lo = plat::HexDigitValue(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

template <typename T>
bool ParseNumber(std::string_view s, T& value)
{
    if (s.empty() || s[0] == '+')
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

std::vector<uint8_t> NumberBytes(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

int32_t NumberOf(const std::vector<uint8_t>& d)
{
    return static_cast<int32_t>(static_cast<uint32_t>(d[0]) | (static_cast<uint32_t>(d[1]) << 8) |
                                (static_cast<uint32_t>(d[2]) << 16) | (static_cast<uint32_t>(d[3]) << 24));
}

bool SameName(const std::string& a, const std::string& b) { return !NoCaseLess()(a, b) && !NoCaseLess()(b, a); }

bool IsPrefixKey(const std::string& key, const std::string& prefix)
{
    if (prefix.empty())
        return true;
    if (key.size() <= prefix.size() || key[prefix.size()] != '\\')
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(key[i]) != Lower(prefix[i]))
            return false;
    return true;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(Lower(a[i])), cb = static_cast<unsigned char>(Lower(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

std::string NormaliseKeyPath(std::string_view path)
{
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && path[j] != '\\' && path[j] != '/')
            ++j;
        if (j > i) {
            if (!out.empty())
                out += '\\';
            out.append(path.substr(i, j - i));
        }
        i = j + 1;
    }
    return out;
}

std::string FormatSettingsText(const SettingsData& data)
{
    std::string out(kHeader);
    out += '\n';
    for (const auto& [key, values] : data.keys) {
        out += "key ";
        AppendQuoted(out, key);
        out += '\n';
        for (const auto& [name, value] : values) {
            if (value.type == SETTING_NUMBER && value.data.size() == 4) {
                out += "num ";
                AppendQuoted(out, name);
                out += ' ' + std::to_string(NumberOf(value.data));
            } else if (value.type == SETTING_STRING) {
                out += "str ";
                AppendQuoted(out, name);
                out += ' ';
                AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
            } else {
                out += "raw " + std::to_string(value.type) + ' ';
                AppendQuoted(out, name);
                out += ' ';
                AppendHex(out, value.data);
            }
            out += '\n';
        }
    }
    out += kEnd;
    out += '\n';
    return out;
}

bool ParseSettingsText(std::string_view text, SettingsData& out, std::string& error)
{
    out = SettingsData();
    int lineNumber = 0;
    bool header = false, ended = false;
    SettingsData::Values* current = nullptr;
    std::string name, field;
    auto fail = [&](const char* why) {
        error = std::string(why) + " on line " + std::to_string(lineNumber);
        out = SettingsData();
        return false;
    };
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        if (newline == std::string_view::npos) {
            ++lineNumber;
            return fail("unterminated line");
        }
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (ended)
            return fail("text after the end");
        if (!header) {
            if (line != kHeader)
                return fail("not a settings file");
            header = true;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        if (line == kEnd) {
            ended = true;
            continue;
        }
        std::string_view word;
        if (!TakeWord(line, word))
            return fail("empty field");
        if (word == "key") {
            if (!TakeQuoted(line, field) || !line.empty())
                return fail("bad key");
            const std::string key = NormaliseKeyPath(field);
            if (key != field)
                return fail("bad key path");
            current = &out.keys[key];
            continue;
        }
        if (!current)
            return fail("value outside a key");
        SettingValue value;
        if (word == "num") {
            int32_t n = 0;
            if (!TakeQuoted(line, name) || !ParseNumber(line, n))
                return fail("bad number");
            value.type = SETTING_NUMBER;
            value.data = NumberBytes(n);
        } else if (word == "str") {
            if (!TakeQuoted(line, name) || !TakeQuoted(line, field) || !line.empty())
                return fail("bad string");
            value.type = SETTING_STRING;
            value.data.assign(field.begin(), field.end());
        } else if (word == "raw") {
            std::string_view type;
            if (!TakeWord(line, type) || !ParseNumber(type, value.type) || !TakeQuoted(line, name) ||
                !ParseHex(line, value.data))
                return fail("bad value");
        } else {
            return fail("unknown line");
        }
        (*current)[name] = std::move(value);
    }
    if (!header)
        return fail("empty file");
    if (!ended)
        return fail("missing end (cut short?)");
    return true;
}

// --- store -----------------------------------------------------------------------------------

SettingsStore::SettingsStore(std::string filePath, bool autoSave) : mPath(std::move(filePath)), mAutoSave(autoSave) {}

std::string SettingsStore::DefaultFile(std::string_view product)
{
    std::string folder = AppConfigFolder({}, product);
    if (folder.empty())  // it cannot be made now; saving will say so
        folder = ConfigHome() + "/" + std::string(product);
    return folder + "/settings.cfg";
}

SettingsStore::LoadResult SettingsStore::Load()
{
    std::lock_guard lock(mMutex);
    mData = SettingsData();
    mError.clear();
    mDamagedCopy.clear();
    mSaveRefused = false;

    FILE* f = std::fopen(mPath.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT)
            return LoadResult::Missing;
        mError = "Settings file " + mPath + " cannot be read: " + Errno();
    } else {
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        const bool readError = std::ferror(f) != 0;
        std::fclose(f);
        std::string why;
        if (readError)
            mError = "Settings file " + mPath + " cannot be read";
        else if (ParseSettingsText(text, mData, why))
            return LoadResult::Loaded;
        else
            mError = "Settings file " + mPath + " is damaged: " + why;
    }
    if (MoveDamagedAside()) {
        mError += "; kept as " + mDamagedCopy;
    } else {
        mSaveRefused = true;
        mError += "; it could not be kept aside, so it will not be overwritten";
    }
    DebugOutput(mError + "\n");
    return LoadResult::Damaged;
}

bool SettingsStore::MoveDamagedAside()
{
    for (int i = 0; i < 1000; ++i) {
        std::string aside = mPath + ".damaged";
        if (i > 0)
            aside += "." + std::to_string(i);
        struct stat st;
        if (lstat(aside.c_str(), &st) == 0)
            continue;
        if (rename(mPath.c_str(), aside.c_str()) == 0) {
            mDamagedCopy = aside;
            return true;
        }
        return false;
    }
    return false;
}

bool SettingsStore::Save()
{
    std::lock_guard lock(mMutex);
    return SaveLocked();
}

bool SettingsStore::SaveLocked()
{
    const Fault fault = mFault;
    mFault = Fault::None;
    if (mSaveRefused) {
        mError = "Settings not saved: the damaged file " + mPath + " could not be kept aside";
        return false;
    }
    const size_t slash = mPath.rfind('/');
    if (slash != std::string::npos && slash > 0 && !CreateFolderPath(mPath.substr(0, slash))) {
        mError = "Settings folder for " + mPath + " cannot be made: " + Errno();
        return false;
    }
    const std::string text = FormatSettingsText(mData);
    const std::string temp = mPath + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        mError = "Settings file " + temp + " cannot be created: " + Errno();
        return false;
    }
    if (fault == Fault::CrashDuringWrite) {
        // As if the process died here: half a file is left behind, nothing is renamed.
        WriteAll(fd, text.data(), text.size() / 2);
        close(fd);
        mError = "Settings write interrupted";
        return false;
    }
    bool ok = fault != Fault::WriteFails && WriteAll(fd, text.data(), text.size());
    if (!ok && fault == Fault::WriteFails)
        errno = ENOSPC;
    ok = ok && fsync(fd) == 0;
    const int savedErrno = errno;
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        errno = savedErrno;
        mError = "Settings file " + temp + " cannot be written: " + Errno();
        unlink(temp.c_str());
        return false;
    }
    if (fault == Fault::RenameFails || rename(temp.c_str(), mPath.c_str()) != 0) {
        if (fault == Fault::RenameFails)
            errno = EIO;
        mError = "Settings file " + mPath + " cannot be replaced: " + Errno();
        unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : mPath.substr(0, slash));
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool SettingsStore::Changed()
{
    if (!mAutoSave)
        return true;
    if (SaveLocked())
        return true;
    DebugOutput(mError + "\n");
    return false;
}

bool SettingsStore::Put(std::string_view key, std::string_view name, uint32_t type, const void* data, size_t size)
{
    std::lock_guard lock(mMutex);
    const std::string path = NormaliseKeyPath(key);
    SettingValue value;
    value.type = type;
    if (size > 0)
        value.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    auto& values = mData.keys[path];
    auto it = values.find(std::string(name));
    if (it != values.end())
        it->second = std::move(value);
    else
        values.emplace(std::string(name), std::move(value));
    return Changed();
}

bool SettingsStore::PutNumber(std::string_view key, std::string_view name, int32_t value)
{
    const std::vector<uint8_t> bytes = NumberBytes(value);
    return Put(key, name, SETTING_NUMBER, bytes.data(), bytes.size());
}

bool SettingsStore::PutString(std::string_view key, std::string_view name, std::string_view text)
{
    return Put(key, name, SETTING_STRING, text.data(), text.size());
}

bool SettingsStore::PutBinary(std::string_view key, std::string_view name, const void* data, size_t size)
{
    return Put(key, name, SETTING_BINARY, data, size);
}

bool SettingsStore::CreateKey(std::string_view key)
{
    std::lock_guard lock(mMutex);
    const std::string path = NormaliseKeyPath(key);
    if (KeyExists(path))
        return true;
    mData.keys[path];
    return Changed();
}

std::optional<SettingValue> SettingsStore::Get(std::string_view key, std::string_view name) const
{
    std::lock_guard lock(mMutex);
    auto k = mData.keys.find(NormaliseKeyPath(key));
    if (k == mData.keys.end())
        return std::nullopt;
    auto v = k->second.find(std::string(name));
    if (v == k->second.end())
        return std::nullopt;
    return v->second;
}

std::optional<int32_t> SettingsStore::GetNumber(std::string_view key, std::string_view name) const
{
    auto v = Get(key, name);
    if (!v || v->type != SETTING_NUMBER || v->data.size() != 4)
        return std::nullopt;
    return NumberOf(v->data);
}

std::optional<std::string> SettingsStore::GetString(std::string_view key, std::string_view name) const
{
    auto v = Get(key, name);
    if (!v || v->type != SETTING_STRING)
        return std::nullopt;
    std::string text(v->data.begin(), v->data.end());
    if (const size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    return text;
}

bool SettingsStore::DeleteValue(std::string_view key, std::string_view name)
{
    std::lock_guard lock(mMutex);
    auto k = mData.keys.find(NormaliseKeyPath(key));
    if (k == mData.keys.end() || k->second.erase(std::string(name)) == 0)
        return false;
    return Changed();
}

bool SettingsStore::DeleteKey(std::string_view key)
{
    std::lock_guard lock(mMutex);
    const std::string path = NormaliseKeyPath(key);
    const size_t erased = std::erase_if(mData.keys, [&](const auto& entry) {
        return SameName(entry.first, path) || IsPrefixKey(entry.first, path);
    });
    return erased > 0 && Changed();
}

bool SettingsStore::KeyExists(std::string_view key) const
{
    std::lock_guard lock(mMutex);
    const std::string path = NormaliseKeyPath(key);
    if (path.empty())
        return true;
    // A key exists while any key below it does.
    for (const auto& [k, values] : mData.keys)
        if (SameName(k, path) || IsPrefixKey(k, path))
            return true;
    return false;
}

std::vector<std::string> SettingsStore::ValueNames(std::string_view key) const
{
    std::lock_guard lock(mMutex);
    std::vector<std::string> names;
    auto k = mData.keys.find(NormaliseKeyPath(key));
    if (k != mData.keys.end())
        for (const auto& [name, value] : k->second)
            names.push_back(name);
    return names;
}

std::vector<std::string> SettingsStore::SubkeyNames(std::string_view key) const
{
    std::lock_guard lock(mMutex);
    const std::string path = NormaliseKeyPath(key);
    std::set<std::string, NoCaseLess> names;
    const size_t start = path.empty() ? 0 : path.size() + 1;
    for (const auto& [k, values] : mData.keys) {
        if (k.empty() || !IsPrefixKey(k, path))
            continue;
        names.insert(k.substr(start, k.find('\\', start) - start));
    }
    return {names.begin(), names.end()};
}

void SettingsStore::SetAutoSave(bool on)
{
    std::lock_guard lock(mMutex);
    mAutoSave = on;
}

void SettingsStore::InjectFault(Fault fault)
{
    std::lock_guard lock(mMutex);
    mFault = fault;
}

}  // namespace plat
