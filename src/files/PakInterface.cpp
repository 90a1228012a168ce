/*
 * Serves data files from mounted, scrambled archives, and from disk when no archive entry has the
 * name. MountPakFile maps an archive, reads its table through the same Open and Read that callers
 * use, and enters the files in mPakEntryMap under normalised names. The handle helpers branch on
 * mEntry: archive handles unscramble bytes of the mapping at mPos, disk handles go to the C
 * library. The free functions at the end call the published interface, or the helpers directly
 * when there is none. Archive handles point at map entries, which point at their archive, so both
 * must outlive them.
 */
#include "files/PakInterface.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include "files/PakFormat.h"
#include "files/Utilities.h"
#include "platform/Paths.h"

// A search runs in two phases: archive entries first, then a list of disk hits taken in one go.
// Keeping the last key instead of an iterator lets the archive phase resume even if the map has
// changed between calls.
struct PakFindState {
    std::string mPattern;      // normalised, for archive entries
    std::string mDiskPattern;  // as given, for the disk search
    bool mHasLastKey = false;
    std::string mLastKey;
    bool mDiskSearch = false;  // the disk search has begun and holds hits
    std::vector<PakFindData> mDiskHits;
    size_t mDiskIndex = 0;
};

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Held inside a function so that the slot is ready whenever it is first needed, also by
// constructors that run before the entry point.
std::atomic<PakInterfaceBase*>& SharedSlot() {
    static std::atomic<PakInterfaceBase*> slot{nullptr};
    return slot;
}

std::string JoinPath(const std::string& folder, const std::string& part) {
    // An empty folder stands for the working folder; adding a slash would turn the part into an
    // absolute path.
    if (folder.empty())
        return part;
    if (folder.back() == '/')
        return folder + part;
    return folder + "/" + part;
}

bool Exists(const std::string& path) { return plat::PathEntryExists(path); }

// The entry of folder whose name equals part without regard to case; the least by byte order wins
// when several do, so the choice does not depend on directory order.
bool FindNoCase(const std::string& folder, const std::string& part, std::string& found) {
    bool any = false;
    for (const std::string& name : plat::ListFolder(folder.empty() ? "." : folder)) {
        if (EqualTextNoCase(name, part) && (!any || found > name)) {
            found = name;
            any = true;
        }
    }
    return any;
}

// Only these modes can be served from an archive. Others, such as "r+" or "w", go to the disk.
bool IsReadMode(const std::string& mode) {
    return EqualTextNoCase(mode, "r") || EqualTextNoCase(mode, "rb") || EqualTextNoCase(mode, "rt");
}

FILE* OpenDiskFile(const std::string& name, const std::string& mode) {
    std::string stdMode;
    for (char c : mode) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c != 't')  // text and binary are the same on Linux
            stdMode += c;
    }
    if (name.empty() || stdMode.empty())
        return nullptr;
    std::string path = ResolveDiskName(name);
    plat::PathInfo info;
    // On Linux fopen can open a folder for reading, so this has to be checked beforehand.
    if (plat::GetPathInfo(path, info) && info.isFolder)
        return nullptr;  // folders are not files, as on Windows
    return std::fopen(path.c_str(), stdMode.c_str());
}

uint8_t EntryByte(const PakEntry* entry, int64_t pos) {
    // The mask depends on the offset in the archive file, not in the entry: position 2 of an entry
    // starting at 100 uses offset 102, whose mask is 0x67.
    uint64_t offset = static_cast<uint64_t>(entry->mStart) + static_cast<uint64_t>(pos);
    return entry->mPak->mMapping.Data()[offset] ^ PakFormat::ScrambleMask(offset);
}

// Operations on one handle, shared by the interface and the unpublished fall-back.
int CloseFile(PakFile* file) {
    if (!file)
        return -1;
    int result = 0;
    if (file->mFile)
        result = std::fclose(file->mFile);
    // The handle is freed even when fclose reports an error, so it must not be used after this
    // call whatever the result.
    delete file;
    return result;
}

int SeekFile(PakFile* file, long offset, int origin) {
    if (!file)
        return -1;
    if (!file->mEntry)
        return std::fseek(file->mFile, offset, origin);
    int64_t size = file->mEntry->mSize;
    int64_t pos = file->mPos;
    if (origin == SEEK_SET)
        pos = offset;
    else if (origin == SEEK_CUR)
        pos += offset;
    else if (origin == SEEK_END)
        pos = size + offset;
    // Unlike fseek, a target outside the entry is no error: with size 100, SEEK_SET 150 ends at
    // 100. ReadFile relies on this range when it subtracts the position from the size.
    file->mPos = std::clamp<int64_t>(pos, 0, size);
    return 0;
}

long TellFile(PakFile* file) {
    if (!file)
        return -1;
    if (!file->mEntry)
        return std::ftell(file->mFile);
    return static_cast<long>(file->mPos);
}

size_t ReadFile(void* destination, size_t elementSize, size_t count, PakFile* file) {
    if (!file)
        return 0;
    if (!file->mEntry)
        return std::fread(destination, elementSize, count, file->mFile);
    if (elementSize == 0 || count == 0)
        return 0;
    // A product too large for size_t becomes the largest value, so the minimum below picks what is
    // left instead of a wrapped, small number.
    uint64_t wanted = count > SIZE_MAX / elementSize ? UINT64_MAX : static_cast<uint64_t>(elementSize) * count;
    uint64_t left = static_cast<uint64_t>(file->mEntry->mSize - file->mPos);
    uint64_t n = std::min(wanted, left);
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* view = file->mEntry->mPak->mMapping.Data();
    uint64_t offset = static_cast<uint64_t>(file->mEntry->mStart) + static_cast<uint64_t>(file->mPos);
    for (uint64_t i = 0; i < n; ++i)
        out[i] = view[offset + i] ^ PakFormat::ScrambleMask(offset + i);
    file->mPos += static_cast<int64_t>(n);
    // Only whole elements are counted, yet the bytes of a partial one are copied and passed over:
    // with 10 bytes left, 3 elements of 4 bytes copy 10 bytes and return 2.
    return static_cast<size_t>(n / elementSize);
}

int GetCharFile(PakFile* file) {
    if (!file)
        return EOF;
    if (!file->mEntry)
        return std::fgetc(file->mFile);
    // Carriage returns are skipped wherever they stand, so "\r\n" reads as "\n". ReadFile, by
    // contrast, hands them out unchanged.
    while (file->mPos < file->mEntry->mSize) {
        uint8_t b = EntryByte(file->mEntry, file->mPos++);
        if (b != '\r')
            return b;
    }
    return EOF;
}

int UngetCharFile(int character, PakFile* file) {
    if (!file)
        return EOF;
    if (!file->mEntry)
        return std::ungetc(character, file->mFile);
    // The character itself is not stored: the position steps back one byte and the next read gives
    // the archive's own byte again. At the start of the entry nothing moves.
    if (file->mPos > 0)
        --file->mPos;
    return character;
}

char* ReadLineFile(char* buffer, int size, PakFile* file) {
    if (!file || !buffer || size < 1)
        return nullptr;
    if (!file->mEntry)
        return std::fgets(buffer, size, file->mFile);
    int stored = 0;
    bool atEnd = false;
    // One place is kept for the terminator, so a size of 5 takes at most 4 characters. The rest of
    // a longer line is left for the next call.
    while (stored < size - 1) {
        if (file->mPos >= file->mEntry->mSize) {
            atEnd = true;
            break;
        }
        uint8_t b = EntryByte(file->mEntry, file->mPos++);
        if (b == '\r')
            continue;
        buffer[stored++] = static_cast<char>(b);
        if (b == '\n')
            break;
    }
    buffer[stored] = '\0';
    // Null means the end came before any character was stored. A last line without a line feed is
    // still returned, and a size of 1 gives an empty string.
    return stored == 0 && atEnd ? nullptr : buffer;
}

int AtEndFile(PakFile* file) {
    if (!file)
        return 1;
    if (!file->mEntry)
        return std::feof(file->mFile);
    // True as soon as the last byte has been read, whereas feof turns true only after a read has
    // run into the end.
    return file->mPos >= file->mEntry->mSize ? 1 : 0;
}

// '*' and '?' as a Windows file search reads them, without regard to case.
bool WildcardMatch(const char* pattern, const char* name) {
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*') {
        // Tries the rest of the pattern at each remaining position of the name. The empty tail is
        // tried before giving up, so that a closing '*' can stand for nothing.
        for (const char* n = name;; ++n) {
            if (WildcardMatch(pattern + 1, n))
                return true;
            if (*n == '\0')
                return false;
        }
    }
    if (*name == '\0')
        return false;
    if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                               std::tolower(static_cast<unsigned char>(*name)))
        return false;
    return WildcardMatch(pattern + 1, name + 1);
}

std::vector<PakFindData> SearchDisk(const std::string& pattern) {
    std::string path = pattern;
    std::replace(path.begin(), path.end(), '\\', '/');
    // Only the part after the last separator is matched as a pattern; what comes before it must
    // name a single folder.
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string filePattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (filePattern == "*.*")
        filePattern = "*";  // also names without a dot, as on Windows
    std::vector<PakFindData> hits;
    if (filePattern.empty())
        return hits;
    std::string resolved = folder.empty() ? std::string() : ResolveDiskName(folder);
    for (std::string& name : plat::ListFolder(resolved.empty() ? "." : resolved)) {
        if (!WildcardMatch(filePattern.c_str(), name.c_str()))
            continue;
        plat::PathInfo info;
        // An entry whose details cannot be read is left out rather than reported with empty
        // fields.
        if (!plat::GetPathInfo(JoinPath(resolved, name), info))
            continue;
        PakFindData data;
        data.mAttributes = info.isFolder ? kFileAttributeDirectory : 0;
        data.mCreationTime = info.creationTime;
        data.mLastAccessTime = info.lastAccessTime;
        data.mLastWriteTime = info.lastWriteTime;
        // The 64-bit size is split in two halves: 5 GiB is 0x140000000, giving 1 here and
        // 0x40000000 in the low half.
        data.mSizeHigh = static_cast<uint32_t>(info.size >> 32);
        data.mSizeLow = static_cast<uint32_t>(info.size);
        data.mFileName = std::move(name);
        hits.push_back(std::move(data));
    }
    // Sorted by name so that the order of hits does not depend on how the folder was listed.
    std::sort(hits.begin(), hits.end(),
              [](const PakFindData& a, const PakFindData& b) { return a.mFileName < b.mFileName; });
    return hits;
}

// Starts the disk part of a search; true with the first hit.
bool BeginDiskSearch(PakFindState* search, PakFindData* data) {
    std::vector<PakFindData> hits = SearchDisk(search->mDiskPattern);
    if (hits.empty())
        return false;
    search->mDiskSearch = true;
    search->mDiskHits = std::move(hits);
    // Hit 0 is handed out right here, so FindNext goes on from 1.
    search->mDiskIndex = 1;
    if (data)
        *data = search->mDiskHits[0];
    return true;
}

}  // namespace

std::string ResolveDiskName(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    // A path that exists as written is taken at once, which spares listing folders and prefers the
    // exact spelling over a variant.
    if (path.empty() || Exists(path))
        return path;
    std::string out;
    size_t i = 0;
    if (path[0] == '/') {
        out = "/";
        i = 1;
    }
    bool missing = false;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty())
            continue;
        std::string candidate = JoinPath(out, part);
        // Once a part is missing nothing below it can be looked up, so the remaining parts are
        // only appended. A new file can thus still be placed in an existing folder: "SAVE/new.dat"
        // becomes "save/new.dat" when only "save" exists.
        if (!missing && part != "." && part != ".." && !Exists(candidate)) {
            std::string found;
            if (FindNoCase(out, part, found))
                candidate = JoinPath(out, found);
            else
                missing = true;
        }
        out = candidate;
    }
    // Splitting into parts loses a closing slash, so it is put back.
    if (path.back() == '/' && !out.empty() && out.back() != '/')
        out += '/';
    return out;
}

std::string NormalizeFileName(const std::string& name) {
    size_t start = 0;
    bool absolute = !name.empty() && (IsSeparator(name[0]) || (name.size() >= 2 && name[1] == ':'));
    if (absolute) {
        if (const std::string cwd = plat::GetWorkingFolder(); !cwd.empty()) {
            // The slash is part of the prefix so that a sibling folder does not pass: with working
            // folder "/game", "/game2/a" is not under it, while "/game/data/a.txt" becomes
            // "DATA\A.TXT".
            std::string prefix = cwd + '/';
            bool under = name.size() > prefix.size();
            for (size_t k = 0; under && k < prefix.size(); ++k) {
                char a = name[k], b = prefix[k];
                under = (IsSeparator(a) && IsSeparator(b)) ||
                        std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
            }
            if (under)
                start = prefix.size();
        }
    }
    std::string out;
    const size_t n = name.size();
    for (size_t i = start; i < n; ++i) {
        char c = name[i];
        if (IsSeparator(c)) {
            // Runs of separators collapse into one, so different spellings of a path give the same
            // key.
            if (out.empty() || out.back() != '\\')
                out += '\\';
            continue;
        }
        // A "." part names the folder it stands in: it and its separator are dropped.
        bool here = c == '.' && (i + 1 == n || IsSeparator(name[i + 1]));
        if (here && (out.empty() || out.back() == '\\')) {
            while (i + 1 < n && IsSeparator(name[i + 1]))
                ++i;
            continue;
        }
        bool parent = c == '.' && i + 1 < n && name[i + 1] == '.' && (i + 2 == n || IsSeparator(name[i + 2]));
        if (parent && !out.empty() && out.back() == '\\') {
            // Removes the last part already written: for "a\b\..\c" the output "A\B\" is cut to
            // "A\" and ends as "A\C". At a bare root "\" there is nothing to remove.
            size_t sep = out.size() - 1;
            if (sep > 0) {
                size_t prev = out.rfind('\\', sep - 1);
                out.resize(prev == std::string::npos ? 0 : prev + 1);
            }
            ++i;
            while (i + 1 < n && IsSeparator(name[i + 1]))
                ++i;
            continue;
        }
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

PakInterfaceBase* GetSharedPakInterface() { return SharedSlot().load(std::memory_order_acquire); }

PakInterfaceBase* SetSharedPakInterface(PakInterfaceBase* pakInterface) {
    return SharedSlot().exchange(pakInterface, std::memory_order_acq_rel);
}

PakInterface::PakInterface() {
    PakInterfaceBase* none = nullptr;
    // Publishes this object only if the slot is empty, so a further instance does not displace the
    // one in use.
    SharedSlot().compare_exchange_strong(none, this, std::memory_order_acq_rel);
}

PakInterface::~PakInterface() {
    PakInterfaceBase* self = this;
    // Withdraws only itself; if another interface has been published since, that one stays.
    SharedSlot().compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

namespace {
PakInterface* CreateGlobalPakInterface() { return new PakInterface(); }
}  // namespace

PakInterface* gPakInterface = CreateGlobalPakInterface();

// Expects a magic number and version, then for each file a flags byte, name length, name, size and
// time. A flags byte with kEndOfTable closes the table, and the file contents follow in table
// order.
bool PakInterface::MountPakFile(const std::string& name) {
    plat::FileMapping mapping;
    if (!mapping.Open(ResolveDiskName(name)))
        return false;
    if (mapping.Size() > UINT32_MAX)
        return false;  // entry offsets are 32-bit
    // Taken now because the mapping is moved into the collection next.
    const uint64_t fileSize = mapping.Size();

    mPakCollection.push_back(MountedPak{std::move(mapping), name});
    // The collection is a list, so this address stays valid when more archives are mounted; the
    // entries keep it for as long as they exist.
    MountedPak* pak = &mPakCollection.back();

    // The archive is itself an entry, so that its table is read through the unscrambling path.
    // Keyed by the normalised name so that names with folders find it again.
    const std::string ownKey = NormalizeFileName(name);
    // An entry may already have this key, for instance from an earlier archive. It is copied so
    // that a refusal can put it back.
    auto before = mPakEntryMap.find(ownKey);
    const bool hadEntry = before != mPakEntryMap.end();
    const PakEntry previous = hadEntry ? before->second : PakEntry{};
    PakEntry& own = mPakEntryMap[ownKey];
    own = PakEntry{pak, name, pak->mMapping.WriteTime(), 0, static_cast<uint32_t>(fileSize)};

    // A refused archive leaves nothing behind: an entry of its own would read the file unscrambled.
    auto refuse = [&](PakFile* file) {
        // The handle goes first because it points at the map entry, and the archive last because
        // the entry points at it. The archive is still the newest in the list, so pop_back removes
        // the right one.
        if (file)
            Close(file);
        if (hadEntry)
            mPakEntryMap[ownKey] = previous;
        else
            mPakEntryMap.erase(ownKey);
        mPakCollection.pop_back();
        return false;
    };

    PakFile* file = Open(name, "rb");
    // Makes sure the name led to the entry just made and not to a disk file, whose bytes would
    // arrive still scrambled.
    if (!file || file->mEntry != &own)
        return refuse(file);

    uint32_t magic = 0, version = 0;
    // The order matters: each value is looked at only after its read has succeeded.
    if (Read(&magic, 4, 1, file) != 1 || magic != PakFormat::kMagic || Read(&version, 4, 1, file) != 1 ||
        version > PakFormat::kVersion)
        return refuse(file);

    // The whole table is read and checked before any entry is entered: a truncated record, or an
    // entry reaching past the end of the file, fails the mount and leaves the table as it was.
    std::vector<PakEntry> entries;
    uint64_t running = 0;
    uint8_t flags = 0;
    while (Read(&flags, 1, 1, file) == 1 && !(flags & PakFormat::kEndOfTable)) {
        uint8_t length = 0;
        char nameBytes[256];
        uint32_t size = 0;
        uint64_t fileTime = 0;
        // The length is a single byte, so a name of up to 255 characters fits the array. No
        // terminator is stored, hence the explicit length below.
        if (Read(&length, 1, 1, file) != 1 || Read(nameBytes, 1, length, file) != length ||
            Read(&size, 4, 1, file) != 1 || Read(&fileTime, 8, 1, file) != 1)
            return refuse(file);
        // The start is relative to the file contents for now, as the table's end is not yet known.
        // A sum capped at the 32-bit limit cannot survive, because the size check below refuses
        // such an archive.
        entries.push_back(PakEntry{pak, std::string(nameBytes, length), fileTime,
                                   static_cast<uint32_t>(std::min<uint64_t>(running, UINT32_MAX)), size});
        running += size;
    }
    // The closing flags byte has just been read, so the position is that of the first content
    // byte.
    const uint64_t dataOffset = static_cast<uint64_t>(Tell(file));
    if (dataOffset + running > fileSize)
        return refuse(file);
    Close(file);

    for (PakEntry& entry : entries) {
        // If the table ends at 500 and the first file has 40 bytes, the first starts at 500 and
        // the second at 540.
        entry.mStart = static_cast<uint32_t>(entry.mStart + dataOffset);
        // An entry with the same key is replaced, so archives mounted later override earlier ones.
        mPakEntryMap[NormalizeFileName(entry.mName)] = std::move(entry);
    }
    return true;
}

PakFile* PakInterface::OpenWide(const wchar_t*, const wchar_t*) { return nullptr; }

PakFile* PakInterface::Open(const std::string& name, const std::string& mode) {
    // For reading, an archive entry wins over a disk file of the same name. The handle keeps the
    // address of the map's entry, which stays put when others are added.
    if (IsReadMode(mode)) {
        auto it = mPakEntryMap.find(NormalizeFileName(name));
        if (it != mPakEntryMap.end())
            return new PakFile{&it->second, 0, nullptr};
    }
    FILE* fp = OpenDiskFile(name, mode);
    return fp ? new PakFile{nullptr, 0, fp} : nullptr;
}

int PakInterface::Close(PakFile* file) { return CloseFile(file); }
int PakInterface::Seek(PakFile* file, long offset, int origin) { return SeekFile(file, offset, origin); }
long PakInterface::Tell(PakFile* file) { return TellFile(file); }
size_t PakInterface::Read(void* destination, size_t elementSize, size_t count, PakFile* file) {
    return ReadFile(destination, elementSize, count, file);
}
int PakInterface::GetChar(PakFile* file) { return GetCharFile(file); }
int PakInterface::UngetChar(int character, PakFile* file) { return UngetCharFile(character, file); }
wchar_t* PakInterface::ReadLineWide(wchar_t* buffer, int, PakFile*) { return buffer; }
char* PakInterface::ReadLine(char* buffer, int size, PakFile* file) { return ReadLineFile(buffer, size, file); }
int PakInterface::AtEnd(PakFile* file) { return AtEndFile(file); }

PakFindState* PakInterface::FindFirst(const std::string& pattern, PakFindData* data) {
    auto* search = new PakFindState;
    search->mPattern = NormalizeFileName(pattern);
    search->mDiskPattern = pattern;
    // Archive hits come first and the disk is asked only when they run out. Names are not compared
    // between the two, so a file present in both can be reported twice.
    if (FindNextPakEntry(search, data) || BeginDiskSearch(search, data))
        return search;
    delete search;
    return nullptr;
}

bool PakInterface::FindNext(PakFindState* search, PakFindData* data) {
    if (!search)
        return false;
    // Once the disk phase has begun the search does not return to the archives.
    if (search->mDiskSearch) {
        if (search->mDiskIndex >= search->mDiskHits.size())
            return false;
        if (data)
            *data = search->mDiskHits[search->mDiskIndex];
        ++search->mDiskIndex;
        return true;
    }
    if (FindNextPakEntry(search, data))
        return true;
    return BeginDiskSearch(search, data);
}

bool PakInterface::FindClose(PakFindState* search) {
    delete search;
    return true;
}

bool PakInterface::FindNextPakEntry(PakFindState* search, PakFindData* data) {
    const std::string& pattern = search->mPattern;
    // Only the first '*' is a wildcard and text after it must match literally; "DATA\*.TXT" splits
    // into "DATA\" and ".TXT". Without a '*' the archives give no hit and the search passes to the
    // disk.
    size_t star = pattern.find('*');
    if (star == std::string::npos)
        return false;
    const std::string prefix = pattern.substr(0, star);
    const std::string after = pattern.substr(star + 1);
    // The first call jumps to the first key that can have the prefix, later calls to the key after
    // the last hit.
    auto it = search->mHasLastKey ? mPakEntryMap.upper_bound(search->mLastKey) : mPakEntryMap.lower_bound(prefix);
    for (; it != mPakEntryMap.end(); ++it) {
        const std::string& key = it->first;
        if (key.compare(0, prefix.size(), prefix) != 0) {
            if (key > prefix)
                break;  // keys with the prefix are contiguous
            continue;
        }
        size_t starEnd = key.size();  // end of the part the '*' stands for
        bool fits = after.empty() || after == ".*";
        // The length test keeps prefix and ending from sharing characters: "AB*BC" must not match
        // "ABC".
        if (!fits && key.size() >= prefix.size() + after.size() &&
            key.compare(key.size() - after.size(), after.size(), after) == 0) {
            fits = true;
            starEnd = key.size() - after.size();
        }
        if (!fits)
            continue;
        const PakEntry& entry = it->second;
        if (data) {
            // A separator within the part matched by '*' means the entry lies in a deeper folder:
            // for "DATA\*" the key "DATA\MAPS\A.TXT" gets the directory attribute, while
            // "DATA\A.TXT" does not.
            bool inFolder = key.find('\\', prefix.size()) < starEnd;
            data->mAttributes = inFolder ? kFileAttributeDirectory : 0;
            data->mCreationTime = data->mLastAccessTime = data->mLastWriteTime = entry.mFileTime;
            data->mSizeLow = entry.mSize;
            size_t slash = entry.mName.rfind('\\');
            data->mFileName = slash == std::string::npos ? entry.mName : entry.mName.substr(slash + 1);
        }
        search->mHasLastKey = true;
        search->mLastKey = key;
        return true;
    }
    return false;
}

PakFile* OpenDataFile(const std::string& name, const std::string& mode) {
    // Mounted archives are reached only through the interface; without one, just the disk is
    // searched.
    if (PakInterfaceBase* pak = GetSharedPakInterface())
        return pak->Open(name, mode);
    FILE* fp = OpenDiskFile(name, mode);
    return fp ? new PakFile{nullptr, 0, fp} : nullptr;
}

int PakFileClose(PakFile* file) {
    // PakInterface and the fall-back both end in CloseFile, so a handle opened by one can be
    // closed by the other.
    if (PakInterfaceBase* pak = GetSharedPakInterface())
        return pak->Close(file);
    return CloseFile(file);
}

int PakFileSeek(PakFile* file, long offset, int origin) {
    if (PakInterfaceBase* pak = GetSharedPakInterface())
        return pak->Seek(file, offset, origin);
    return SeekFile(file, offset, origin);
}

long PakFileTell(PakFile* file) {
    if (PakInterfaceBase* pak = GetSharedPakInterface())
        return pak->Tell(file);
    return TellFile(file);
}

size_t PakFileRead(void* destination, size_t elementSize, size_t count, PakFile* file) {
    if (PakInterfaceBase* pak = GetSharedPakInterface())
        return pak->Read(destination, elementSize, count, file);
    return ReadFile(destination, elementSize, count, file);
}

int GetDataFileChar(PakFile* file) {
    if (PakInterfaceBase* pak = GetSharedPakInterface())
        return pak->GetChar(file);
    return GetCharFile(file);
}

int UngetDataFileChar(int character, PakFile* file) {
    if (PakInterfaceBase* pak = GetSharedPakInterface())
        return pak->UngetChar(character, file);
    return UngetCharFile(character, file);
}

char* PakFileReadLine(char* buffer, int size, PakFile* file) {
    if (PakInterfaceBase* pak = GetSharedPakInterface())
        return pak->ReadLine(buffer, size, file);
    return ReadLineFile(buffer, size, file);
}

int PakFileAtEnd(PakFile* file) {
    if (PakInterfaceBase* pak = GetSharedPakInterface())
        return pak->AtEnd(file);
    return AtEndFile(file);
}
