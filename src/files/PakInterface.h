#pragma once
// The data-file layer: every data file is opened here, from a mounted pak archive when one holds the
// name, else from disk. Names may be written Windows-style; see NormalizeFileName and ResolveDiskName.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <string>

#include "platform/FileMapping.h"

struct MountedPak {
    plat::FileMapping mMapping;
    std::string mName;
};

struct PakEntry {
    MountedPak* mPak = nullptr;
    std::string mName;       // as stored, case kept
    uint64_t mFileTime = 0;  // Windows FILETIME
    uint32_t mStart = 0;     // offset of the first byte within the archive file
    uint32_t mSize = 0;
};

// An open data file: exactly one of mEntry (archive entry) and mFile (disk file) is set.
struct PakFile {
    PakEntry* mEntry = nullptr;
    int64_t mPos = 0;
    FILE* mFile = nullptr;
};

constexpr uint32_t kFileAttributeDirectory = 16;

// What a search reports of each hit.
struct PakFindData {
    uint32_t mAttributes = 0;
    uint64_t mCreationTime = 0;
    uint64_t mLastAccessTime = 0;
    uint64_t mLastWriteTime = 0;
    uint32_t mSizeHigh = 0;
    uint32_t mSizeLow = 0;
    std::string mFileName;
};

struct PakFindState;

class PakInterfaceBase {
public:
    // Null on failure; Close frees the file.
    [[nodiscard]] virtual PakFile* OpenWide(const wchar_t* name, const wchar_t* mode) = 0;
    [[nodiscard]] virtual PakFile* Open(const std::string& name, const std::string& mode) = 0;
    virtual int Close(PakFile* file) = 0;
    virtual int Seek(PakFile* file, long offset, int origin) = 0;
    virtual long Tell(PakFile* file) = 0;
    virtual size_t Read(void* destination, size_t elementSize, size_t count, PakFile* file) = 0;
    virtual int GetChar(PakFile* file) = 0;
    virtual int UngetChar(int character, PakFile* file) = 0;
    // The buffer, or null at the end of the file.
    [[nodiscard]] virtual wchar_t* ReadLineWide(wchar_t* buffer, int size, PakFile* file) = 0;
    [[nodiscard]] virtual char* ReadLine(char* buffer, int size, PakFile* file) = 0;
    virtual int AtEnd(PakFile* file) = 0;
    // FindFirst gives null when nothing fits.
    [[nodiscard]] virtual PakFindState* FindFirst(const std::string& pattern, PakFindData* data) = 0;
    virtual bool FindNext(PakFindState* search, PakFindData* data) = 0;
    virtual bool FindClose(PakFindState* search) = 0;

    virtual ~PakInterfaceBase() = default;
};

class PakInterface : public PakInterfaceBase {
public:
    PakInterface();
    ~PakInterface();
    PakInterface(const PakInterface&) = delete;
    PakInterface& operator=(const PakInterface&) = delete;

    // False when the archive cannot be opened or read.
    [[nodiscard]] bool MountPakFile(const std::string& name);

    [[nodiscard]] PakFile* OpenWide(const wchar_t* name, const wchar_t* mode) override;
    [[nodiscard]] PakFile* Open(const std::string& name, const std::string& mode) override;
    int Close(PakFile* file) override;
    int Seek(PakFile* file, long offset, int origin) override;
    long Tell(PakFile* file) override;
    size_t Read(void* destination, size_t elementSize, size_t count, PakFile* file) override;
    int GetChar(PakFile* file) override;
    int UngetChar(int character, PakFile* file) override;
    [[nodiscard]] wchar_t* ReadLineWide(wchar_t* buffer, int size, PakFile* file) override;
    [[nodiscard]] char* ReadLine(char* buffer, int size, PakFile* file) override;
    int AtEnd(PakFile* file) override;
    [[nodiscard]] PakFindState* FindFirst(const std::string& pattern, PakFindData* data) override;
    bool FindNext(PakFindState* search, PakFindData* data) override;
    bool FindClose(PakFindState* search) override;

    // Mounted archives in mount order, and the entries by key (upper-case, '\' separated).
    std::list<MountedPak> mPakCollection;
    std::map<std::string, PakEntry> mPakEntryMap;

private:
    bool FindNextPakEntry(PakFindState* search, PakFindData* data);
};

// The table key of a file name: separators made one '\', ".." folded, upper case; names under the
// working folder become relative.
std::string NormalizeFileName(const std::string& name);

// The name on disk: '\' becomes '/', and each part that does not exist as written is matched without
// regard to case. Parts that match nothing are kept as written.
std::string ResolveDiskName(const std::string& name);

// The interface published to the whole process, or null.
PakInterfaceBase* GetSharedPakInterface();
// Replaces the published interface and gives back the previous one (tests run without a layer).
PakInterfaceBase* SetSharedPakInterface(PakInterfaceBase* pakInterface);

// The process's own layer, created and published before the entry point runs.
extern PakInterface* gPakInterface;

// The data-file functions: through the published interface, else straight to the standard library.
// OpenDataFile gives null on failure.
[[nodiscard]] PakFile* OpenDataFile(const std::string& name, const std::string& mode);
int PakFileClose(PakFile* file);
int PakFileSeek(PakFile* file, long offset, int origin);
long PakFileTell(PakFile* file);
size_t PakFileRead(void* destination, size_t elementSize, size_t count, PakFile* file);
int GetDataFileChar(PakFile* file);
int UngetDataFileChar(int character, PakFile* file);
[[nodiscard]] char* PakFileReadLine(char* buffer, int size, PakFile* file);
int PakFileAtEnd(PakFile* file);
