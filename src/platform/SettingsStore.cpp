/*
 * Keeps settings in memory as keys holding named, typed values, and stores them as one text file
 * with a checksum line at its end. Load reads and parses the file; Put, CreateKey and the deletes
 * change the data under mMutex and go through Changed, which writes the whole file anew when
 * autosave is on. A file that could not be read, or was damaged and could not be moved away,
 * leaves mUnsettled set, and SaveLocked must then settle it through SettleFile before it may
 * replace anything. mError and mReason carry the text of the last failure.
 */
#include "platform/SettingsStore.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "platform/Debug.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace plat {

namespace {

// Files with this header are still read, without a checksum. FormatSettingsText writes only the
// second header, so the next save converts them.
constexpr std::string_view kFirstHeader = "kelvarra-settings 1";  // no check
constexpr std::string_view kHeader = "kelvarra-settings 2";
constexpr std::string_view kEnd = "end";
constexpr std::string_view kCheck = "check ";
constexpr size_t kCheckDigits = 8;
// Far more than the game ever writes; a longer file is not one of ours.
constexpr size_t kMaxFileSize = 16u << 20;

// The common reflected CRC-32, worked byte by byte through a table that is built once on first
// use. The text "123456789" gives cbf43926.
uint32_t Crc32(std::string_view bytes)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The parser compares this line as text, so the lower-case digits, the padding to eight and the
// newline all belong to the format.
std::string CheckLine(std::string_view checked)
{
    char digits[kCheckDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(Crc32(checked)));
    return std::string(kCheck) + digits + "\n";
}

// ASCII only and independent of the locale, so the order of keys does not change with the user's
// language. Other bytes stay as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Errno() { return std::strerror(errno); }

// --- quoted fields: printable ASCII as it is, '"', '%' and everything else as %XX --------------

void AppendQuoted(std::string& out, std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '"';
    // The text 50%" becomes "50%25%22" with its quotes. Newlines are escaped too, which is what
    // lets the parser split the file at newlines before it looks at the quotes.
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
            // Both digits must lie within s, or a field cut off after "%4" would be read past its
            // end.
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
    // The closing quote must be followed by the end or a blank. From "a" 5 this leaves 5 for the
    // next reader, while "a"5 is refused.
    if (!s.empty()) {
        if (s[0] != ' ')
            return false;
        s.remove_prefix(1);
    }
    return true;
}

// Splits at the first blank. Without one the whole rest is the word and s becomes empty; a leading
// blank gives an empty word, which counts as failure.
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
    // The dash keeps the field visible for a value with no bytes. ParseHex refuses an empty field,
    // so a line that lost its data is not mistaken for such a value.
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

// The whole text has to be used up: "12" passes, "12x" stops early and fails, and a number too
// large for T fails through ec.
template <typename T>
bool ParseNumber(std::string_view s, T& value)
{
    if (s.empty() || s[0] == '+')
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

// Lowest byte first on every machine: 258 becomes 02 01 00 00. The unsigned copy keeps the shifts
// well defined for negative values.
std::vector<uint8_t> NumberBytes(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

// Undoes NumberBytes. d must hold at least four bytes; nothing is checked here, so callers test
// the size first.
int32_t NumberOf(const std::vector<uint8_t>& d)
{
    return static_cast<int32_t>(static_cast<uint32_t>(d[0]) | (static_cast<uint32_t>(d[1]) << 8) |
                                (static_cast<uint32_t>(d[2]) << 16) | (static_cast<uint32_t>(d[3]) << 24));
}

bool SameName(const std::string& a, const std::string& b) { return !NoCaseLess()(a, b) && !NoCaseLess()(b, a); }

// True for keys strictly below prefix: "Foo\Bar" lies under "foo", but neither "Foobar" nor "Foo"
// itself does. The separator is tested first, which also ensures that the loop stays within key.
// An empty prefix is the root and matches each key.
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

}  // namespace

// Compares as unsigned bytes, so those from 0x80 up sort after ASCII. If one name is the start of
// the other, the shorter comes first: "ab" before "ABC". Names that differ only in ASCII case are
// equal, as neither is less.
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

// Accepts both slashes and drops empty parts, so "/A//B\" becomes "A\B". Letter case is kept;
// ignoring it is left to the comparison. Text made only of slashes gives the empty path, the root.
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
            // A number without exactly four bytes cannot be written in decimal, so it falls
            // through to the raw form, which keeps its type and bytes as they are.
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
    // The checksum covers everything so far, including the newline after the end line. It is
    // computed before the append, so it does not cover itself.
    out += CheckLine(out);
    return out;
}

bool ParseSettingsText(std::string_view text, SettingsData& out, std::string& error)
{
    out = SettingsData();
    // Only the second header demands a checksum. Other text goes to the loop below, which then
    // accepts nothing but the first header.
    const bool checked = text.substr(0, kHeader.size()) == kHeader;
    if (checked) {
        // The last line checks every byte before it.
        const size_t start = text.size() < 2 ? std::string_view::npos : text.rfind('\n', text.size() - 2);
        if (text.empty() || text.back() != '\n' || start == std::string_view::npos) {
            error = "missing check (cut short?)";
            return false;
        }
        const std::string_view body = text.substr(0, start + 1);
        // body runs up to and including the newline before the last line, the same bytes that
        // CheckLine saw when the file was written. A single edited character is therefore refused,
        // as is a changed line ending.
        if (text.substr(start + 1) != CheckLine(body)) {
            error = text.substr(start + 1, kCheck.size()) == kCheck ? "the check does not match the content"
                                                                     : "missing check (cut short?)";
            return false;
        }
        text = body;
    }
    int lineNumber = 0;
    bool header = false, ended = false;
    SettingsData::Values* current = nullptr;
    std::string name, field;
    // Empties out, so a caller never receives the part that was parsed before the faulty line.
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
        // Lets a file with the first header through after an editor gave it CRLF endings. With the
        // second header such a change already fails the checksum.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (ended)
            return fail("text after the end");
        if (!header) {
            if (line != (checked ? kHeader : kFirstHeader))
                return fail("not a settings file");
            header = true;
            continue;
        }
        // Blank lines and comments are allowed from the second line on, but they are not kept: the
        // next save writes the file without them.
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
            // Only the normalised spelling is accepted. The getters normalise their argument
            // before the search, so a key stored as "A//B" could not be found again.
            if (key != field)
                return fail("bad key path");
            // A repeated key line continues the same key, and a repeated value name overwrites the
            // earlier value. The pointer is set anew whenever the keys are touched, so no later
            // insertion can leave it stale.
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
            // Unlike the other kinds, a raw line carries its type number before the name. The data
            // field must take up the rest of the line.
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
    // The one guard against a shortened file under the first header, which has no checksum: a file
    // cut exactly between two lines would otherwise pass with values missing.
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

// Starts over from empty data, so unsaved changes are lost. After Missing, Unreadable or Damaged
// the store is empty but usable; what differs is whether a later save may write at once or must
// settle the file first.
SettingsStore::LoadResult SettingsStore::Load()
{
    std::lock_guard lock(mMutex);
    mData = SettingsData();
    mError.clear();
    mReason.clear();
    mDamagedCopy.clear();
    mUnsettled = false;

    std::string swept;
    // A failed sweep is only reported and does not stop the load. Its text stays in mError unless
    // a worse message replaces it below.
    RemoveStaleTemporaryFiles(mPath, swept);
    if (!swept.empty()) {
        mError = "Settings folder: " + swept;
        DebugOutput(mError + "\n");
    }

    std::string text, why;
    FileIdentity identity;
    switch (ReadFileContents(mPath, kMaxFileSize, text, why, &identity)) {
    case ReadOutcome::Missing:
        return LoadResult::Missing;
    case ReadOutcome::Failed:
        // The file may be perfectly good, for instance when only its permissions are wrong, so
        // saving the nearly empty data over it must wait for SettleFile.
        mUnsettled = true;
        mError = "Settings file cannot be read now, so nothing was loaded from it and it is kept where it is: " + why;
        DebugOutput(mError + "\n");
        return LoadResult::Unreadable;
    case ReadOutcome::Read:
        break;
    }
    // ReadFileContents stops one byte past the limit, so an overlong file arrives as 16777217
    // bytes against a limit of 16777216 and is not parsed at all.
    if (text.size() > kMaxFileSize)
        why = "far too long for a settings file";
    else if (ParseSettingsText(text, mData, why))
        return LoadResult::Loaded;
    KeepDamaged(why, identity);
    return LoadResult::Damaged;
}

// Returns whether the path is free again. If it is not, mUnsettled stays set and later saves try
// once more. identity has to come from the read that found the damage, so that a newer file is not
// moved.
bool SettingsStore::KeepDamaged(const std::string& why, const FileIdentity& identity)
{
    std::string kept, error;
    const bool moved = MoveFileAside(mPath, identity, kept, error);
    mError = "Settings file " + mPath + " is damaged: " + why;
    if (moved) {
        mDamagedCopy = kept;
        mError += "; kept as " + kept;
    } else {
        mUnsettled = true;
        mError += "; it could not be kept aside (" + error + "), so it will not be overwritten";
    }
    DebugOutput(mError + "\n");
    return moved;
}

// mError is the full message for the log, mReason a short cause on its own. Setting them together
// keeps an old reason from standing beside a new error.
void SettingsStore::Fail(std::string error, std::string reason)
{
    mError = std::move(error);
    mReason = std::move(reason);
}

// Called with mMutex held, before a save over a file that Load could not deal with. It returns
// true only when that file is gone, merged into mData or moved aside; otherwise it stays and the
// save is given up.
bool SettingsStore::SettleFile()
{
    std::string text, why;
    FileIdentity identity;
    switch (ReadFileContents(mPath, kMaxFileSize, text, why, &identity)) {
    case ReadOutcome::Missing:
        mUnsettled = false;
        return true;
    case ReadOutcome::Failed:
        Fail("Settings not saved: the file that could not be read is kept (" + why + ")",
             "the settings file could not be read and is kept");
        return false;
    case ReadOutcome::Read:
        break;
    }
    SettingsData found;
    // Values set in this run win over those in the file. If the file holds A=1 and B=2 and the run
    // has set B=3, the result is A=1 and B=3. mData changes only after a complete parse.
    if (text.size() <= kMaxFileSize && ParseSettingsText(text, found, why)) {
        // Readable now: what it holds, under what this run changed.
        for (const auto& [key, values] : mData.keys) {
            auto& into = found.keys[key];
            for (const auto& [name, value] : values)
                into[name] = value;
        }
        mData = std::move(found);
        mUnsettled = false;
        return true;
    }
    if (KeepDamaged(why, identity)) {
        mUnsettled = false;
        return true;
    }
    Fail("Settings not saved: " + mError, "the damaged settings file could not be moved aside");
    return false;
}

bool SettingsStore::Save()
{
    std::lock_guard lock(mMutex);
    return SaveLocked();
}

// Expects the caller to hold mMutex. The data in memory stays as it is when a write fails, so a
// later save can try again with all changes.
bool SettingsStore::SaveLocked()
{
    // The injected fault is taken out before anything can return, so it hits exactly one save and
    // the next runs normally.
    const Fault fault = mFault;
    mFault = Fault::None;
    // Only for an injected fault: a hook of the whole process, which concurrent saves would share.
    bool wrote = false;
    // The hook writes to the flag above through a reference. Locals die in reverse order, so the
    // hook is uninstalled before that flag goes away.
    std::optional<ScopedFileFaultHook> injected;
    if (fault != Fault::None)
        injected.emplace([fault, &wrote](FileCall call, const std::string&) {
            switch (fault) {
            case Fault::None:
                return 0;
            case Fault::WriteFails:
                // Only writing fails, so ReplaceFileContents can still close and remove its
                // temporary file, as on a full disk.
                return call == FileCall::Write ? ENOSPC : 0;
            case Fault::RenameFails:
                // Also hits the rename that moves a damaged file aside, because SettleFile runs
                // with the hook already in place.
                return call == FileCall::Rename ? EIO : 0;
            case Fault::CrashDuringWrite:
                // Nothing after the first write happens, the removal of the temporary file included.
                if (call == FileCall::Write && !wrote) {
                    wrote = true;
                    return EIO;
                }
                // Calls before the first write pass, and all hooked calls after it fail. The
                // temporary file therefore stays behind under this process's id; the next Load
                // removes it, as its name is no longer in flight.
                return wrote ? EIO : 0;
            }
            return 0;
        });
    if (mUnsettled && !SettleFile())
        return false;
    const size_t slash = mPath.rfind('/');
    // No folder is made for a bare name such as "settings.cfg" or for a file directly under the
    // root, where slash is 0.
    if (slash != std::string::npos && slash > 0 && !CreateFolderPath(mPath.substr(0, slash))) {
        const std::string reason = Errno();
        Fail("Settings folder for " + mPath + " cannot be made: " + reason, reason);
        return false;
    }
    std::string error;
    int cause = 0;
    // A cause of 0 means that no system call failed: the temporary file was no longer the one
    // written, and there is no errno text to show.
    if (!ReplaceFileContents(mPath, FormatSettingsText(mData), error, &cause)) {
        Fail("Settings not saved: " + error, cause ? std::strerror(cause) : "the file was changed while it was written");
        return false;
    }
    return true;
}

// The common end of each change, reached with mMutex held. Without autosave it reports success
// although nothing has been written; with it, false means that the change is in memory but not on
// disk.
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
    // With size 0 the data pointer is not touched, so it may be null, and the value is stored
    // empty.
    if (size > 0)
        value.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    auto& values = mData.keys[path];
    auto it = values.find(std::string(name));
    // For a name already there only the value is exchanged; the name keeps the spelling it was
    // first stored with.
    if (it != values.end())
        it->second = std::move(value);
    else
        values.emplace(std::string(name), std::move(value));
    return Changed();
}

bool SettingsStore::PutNumber(std::string_view key, std::string_view name, int32_t value)
{
    // The wrappers take no lock themselves and leave it to Put, since they touch no member of the
    // store.
    const std::vector<uint8_t> bytes = NumberBytes(value);
    return Put(key, name, SETTING_NUMBER, bytes.data(), bytes.size());
}

bool SettingsStore::PutString(std::string_view key, std::string_view name, std::string_view text)
{
    // The text is stored with its exact length, without a terminating zero.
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

// Returns a copy, so the caller can go on using the value after the lock is released and others
// change the store.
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
    // Put accepts any size for any type, so the length must be checked before NumberOf reads four
    // bytes.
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
    // Binary data stored under the string type may hold zeros. The text ends at the first one, as
    // a C string would: "ab", a zero and "cd" come back as "ab", while the stored bytes stay
    // whole.
    if (const size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    return text;
}

bool SettingsStore::DeleteValue(std::string_view key, std::string_view name)
{
    std::lock_guard lock(mMutex);
    auto k = mData.keys.find(NormaliseKeyPath(key));
    // Deleting what is not there returns false and writes nothing. With autosave on, false can
    // also mean that the value was removed in memory but the save failed.
    if (k == mData.keys.end() || k->second.erase(std::string(name)) == 0)
        return false;
    return Changed();
}

bool SettingsStore::DeleteKey(std::string_view key)
{
    std::lock_guard lock(mMutex);
    const std::string path = NormaliseKeyPath(key);
    // Takes the key with all keys below it. An empty path matches every key, so it empties the
    // whole store.
    const size_t erased = std::erase_if(mData.keys, [&](const auto& entry) {
        return SameName(entry.first, path) || IsPrefixKey(entry.first, path);
    });
    return erased > 0 && Changed();
}

bool SettingsStore::KeyExists(std::string_view key) const
{
    std::lock_guard lock(mMutex);
    const std::string path = NormaliseKeyPath(key);
    // The root exists even in an empty store.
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
    // The set drops repeats, since "A\B" and "A\b\C" both give the same child of "A", and returns
    // the names sorted without regard to case.
    std::set<std::string, NoCaseLess> names;
    // The name starts after the path and its separator; the root has no separator to skip.
    const size_t start = path.empty() ? 0 : path.size() + 1;
    for (const auto& [k, values] : mData.keys) {
        if (k.empty() || !IsPrefixKey(k, path))
            continue;
        // For path "A" and key "A\B\C", start is 2 and the next separator is at 3, which gives
        // "B". On the last level find returns npos, and substr cuts the huge count down to the
        // rest of the key.
        names.insert(k.substr(start, k.find('\\', start) - start));
    }
    return {names.begin(), names.end()};
}

// Switching it on writes nothing by itself. Changes made while it was off reach the disk with the
// next change or an explicit Save.
void SettingsStore::SetAutoSave(bool on)
{
    std::lock_guard lock(mMutex);
    mAutoSave = on;
}

// Stays armed until the next save takes it, whether that comes from Save or from autosave; a
// second call before then replaces the first.
void SettingsStore::InjectFault(Fault fault)
{
    std::lock_guard lock(mMutex);
    mFault = fault;
}

}  // namespace plat
