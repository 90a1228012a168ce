/*
 * Exercises the archive layer end to end: archives are built in a temporary folder, mounted into a
 * PakInterface and read back through the free file functions. Those functions reach the layer
 * through one shared pointer, which the fixture sets before each test and restores afterwards.
 * Well-formed archives come from WritePakFile, while malformed ones are put together byte by byte
 * and scrambled here. A PakFile with a non-null mEntry is served from an archive and one with a
 * null mEntry from disk, and many checks rest on that difference.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "support/TempFolder.h"
#include "files/PakFormat.h"
#include "files/PakInterface.h"
#include "files/PakWriter.h"

namespace {

std::vector<uint8_t> Vec(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A failed write is reported with the writer's own error text, but the path is still returned,
// because the fatal ASSERT macros cannot be used in a function that returns a value.
std::string WritePak(const TempFolder& folder, const std::string& name, const std::vector<PakSourceEntry>& entries) {
    std::string error;
    std::string path = folder / name;
    EXPECT_TRUE(WritePakFile(path, entries, error)) << error;
    return path;
}

// Raw archive bytes, scrambled, for archives the writer would never produce.
std::string WriteRawPak(const TempFolder& folder, const std::string& name, std::vector<uint8_t> plain) {
    // The vector was passed by value, so scrambling it in place leaves the caller's plain bytes
    // untouched.
    ScramblePakBytes(plain);
    return folder.Write(name, std::string(plain.begin(), plain.end()));
}

// Appends the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Builds the eight bytes that precede the table. Version 0 is the one that mounts; another value
// serves to provoke a refusal.
std::vector<uint8_t> Header(uint32_t version = 0) {
    std::vector<uint8_t> v;
    PutU32(v, PakFormat::kMagic);
    PutU32(v, version);
    return v;
}

// Appends one table record: a zero flags byte, the name length in one byte, the name, the size and
// eight zero bytes. Names must stay within 255 characters or the length byte is cut. The end flag
// and the entry data are left to the caller, which is what lets a test leave them out or make them
// too short.
void PutRecord(std::vector<uint8_t>& v, const std::string& name, uint32_t size) {
    v.push_back(0);
    v.push_back(static_cast<uint8_t>(name.size()));
    v.insert(v.end(), name.begin(), name.end());
    PutU32(v, size);
    for (int i = 0; i < 8; ++i)
        v.push_back(0);
}

// Reads from the current position to the end. The seven-byte chunk makes longer contents span
// several calls with a short last one, and the element size of 1 makes each result a byte count.
std::string ReadAll(PakFile* file) {
    std::string out;
    char chunk[7];
    size_t n;
    while ((n = PakFileRead(chunk, 1, sizeof chunk, file)) > 0)
        out.append(chunk, n);
    return out;
}

// Each test gets its own layer, published for the test's duration.
class PakTest : public ::testing::Test {
protected:
    // The setter returns the pointer it replaces. TearDown puts that one back, so the shared
    // pointer does not go on pointing at mPak once the fixture is destroyed.
    void SetUp() override { mPrevious = SetSharedPakInterface(&mPak); }
    void TearDown() override { SetSharedPakInterface(mPrevious); }

    PakInterface mPak;
    PakInterfaceBase* mPrevious = nullptr;
    TempFolder mFolder;
};

}  // namespace

// Keys are upper case with backslashes; doubled separators collapse, single-dot parts vanish and a
// double-dot part removes the one before it. With nothing before it to remove, a leading double
// dot stays, as in ..\x, unless the name starts with a separator. Dots that belong to a name, as
// in .hidden or a., are kept.
TEST(PakNames, NormalizeFileNameCases) {
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        {"images/Foo.png", "IMAGES\\FOO.PNG"},
        {"IMAGES\\FOO.PNG", "IMAGES\\FOO.PNG"},
        {"images\\\\foo.png", "IMAGES\\FOO.PNG"},
        {"dir\\..\\images\\foo.png", "IMAGES\\FOO.PNG"},
        {"a/b/../../c", "C"},
        {"\\a\\..\\b", "\\B"},
        {"..\\x", "..\\X"},
        {"./a", "A"},
        {"a/./b", "A\\B"},
        {".\\.\\a", "A"},
        {".hidden", ".HIDDEN"},
        {"a/.b", "A\\.B"},
        {"a.", "A."},
        {"a\\..", ""},
        {"main.pak", "MAIN.PAK"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeFileName(c.name), c.key) << c.name;

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // An absolute name below the working directory loses that prefix, so it gives the same key as
    // the relative name an archive would store.
    EXPECT_EQ(NormalizeFileName(std::string(cwd) + "/properties/x.xml"), "PROPERTIES\\X.XML");

    // Long names come back whole, not cut to a fixed buffer.
    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += "folder" + std::to_string(i) + "/";
    std::string key = NormalizeFileName(longName + "name.png");
    // Ten parts of 8 characters and ninety of 9 make 890, and name.png adds 8, so the whole key is
    // well above the 700 checked here.
    EXPECT_GT(key.size(), 700u);
    EXPECT_EQ(key.substr(key.size() - 17), "FOLDER99\\NAME.PNG");
}

TEST(PakNames, WindowsNamesResolveOnDisk) {
    TempFolder folder;
    std::string real = folder.Write("Properties/Resources.XML", "x");
    // Separators and case both differ from the disk, and the result must carry the spelling the
    // disk uses.
    EXPECT_EQ(ResolveDiskName(folder.Path() + "\\properties\\resources.xml"), real);
    EXPECT_EQ(ResolveDiskName(real), real);
    // A missing part stays as written; the folders before it are still matched.
    EXPECT_EQ(ResolveDiskName(folder.Path() + "\\PROPERTIES\\new.xml"), folder / "Properties/new.xml");
}

TEST(PakNames, UnpublishedLayerUsesTheStandardLibrary) {
    TempFolder folder;
    folder.Write("Data/Plain.txt", "a\r\nb");
    PakInterfaceBase* previous = SetSharedPakInterface(nullptr);
    EXPECT_EQ(OpenDataFile(folder / "missing.txt", "rb"), nullptr);
    EXPECT_EQ(OpenDataFile(folder.Path(), "rb"), nullptr);  // a folder is not a file
    PakFile* file = OpenDataFile(folder.Path() + "\\data\\plain.txt", "rt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->mEntry, nullptr);
    EXPECT_EQ(GetDataFileChar(file), 'a');
    EXPECT_EQ(GetDataFileChar(file), '\r');  // disk reads are plain reads
    EXPECT_EQ(UngetDataFileChar('\r', file), '\r');
    // The first two characters were already consumed, but the carriage return was pushed back, so
    // the rest starts with it again.
    EXPECT_EQ(ReadAll(file), "\r\nb");
    EXPECT_EQ(PakFileSeek(file, 0, SEEK_END), 0);
    EXPECT_EQ(PakFileTell(file), 4);
    EXPECT_EQ(PakFileClose(file), 0);
    SetSharedPakInterface(previous);
}

TEST_F(PakTest, EveryEntryReadsBackByteForByte) {
    std::vector<PakSourceEntry> entries;
    // Sizes run from 1 byte to 39 * 37 + 1 = 1444, so no entry is empty and want.back() below is
    // valid. From i = 7 on, an entry has at least 260 bytes, enough for the pattern to pass
    // through all 251 values, carriage return (13) included.
    for (int i = 0; i < 40; ++i) {
        PakSourceEntry e;
        e.mName = "folder" + std::to_string(i % 3) + "\\entry" + std::to_string(i) + ".bin";
        for (int k = 0; k < i * 37 + 1; ++k)
            e.mData.push_back(static_cast<uint8_t>((k * 31 + i) % 251 + (k % 7 == 0 ? 0 : 0)));
        e.mFileTime = 1000 + i;
        entries.push_back(e);
    }
    std::string pak = WritePak(mFolder, "data.pak", entries);
    ASSERT_TRUE(mPak.MountPakFile(pak));

    for (const PakSourceEntry& e : entries) {
        std::string want(e.mData.begin(), e.mData.end());
        PakFile* file = OpenDataFile(e.mName, "rb");
        ASSERT_NE(file, nullptr) << e.mName;
        ASSERT_NE(file->mEntry, nullptr);
        EXPECT_EQ(ReadAll(file), want);
        EXPECT_TRUE(PakFileAtEnd(file));

        // Character by character: carriage returns are dropped, everything else comes through.
        PakFileSeek(file, 0, SEEK_SET);
        std::string chars, wantChars;
        for (char c : want)
            if (c != '\r')
                wantChars += c;
        for (int c; (c = GetDataFileChar(file)) != -1;) {
            chars += static_cast<char>(c);
            if (chars.size() % 5 == 0) {  // a pushed-back character is read again
                UngetDataFileChar(c, file);
                // The pushed-back character has to come out exactly once more; otherwise the loop
                // would lose or repeat one and the final comparison would fail.
                EXPECT_EQ(GetDataFileChar(file), c);
            }
        }
        EXPECT_EQ(chars, wantChars);

        // Seeks from each origin.
        long size = static_cast<long>(want.size());
        PakFileSeek(file, -1, SEEK_END);
        EXPECT_EQ(PakFileTell(file), size - 1);
        // This read would skip a carriage return and hit the end. The last byte works out as 144 *
        // i mod 251, which is not 13 for any i below 40; check this again when changing the
        // pattern or the number of entries.
        EXPECT_EQ(GetDataFileChar(file), static_cast<uint8_t>(want.back()));
        PakFileSeek(file, size / 2, SEEK_SET);
        PakFileSeek(file, -(size / 4), SEEK_CUR);
        // The two divisions round separately, so they must not be merged. For i = 1 the size is 38
        // and the position is 19 - 9 = 10.
        long at = size / 2 - size / 4;
        EXPECT_EQ(PakFileTell(file), at);
        EXPECT_EQ(ReadAll(file), want.substr(static_cast<size_t>(at)));
        PakFileClose(file);
    }
}

TEST_F(PakTest, NamesOfEveryFormOpenTheSameEntry) {
    std::string pak = WritePak(mFolder, "a.pak", {{"images\\foo.png", Vec("PNG!"), 0}});
    ASSERT_TRUE(mPak.MountPakFile(pak));
    for (const char* name : {"images/Foo.png", "IMAGES\\FOO.PNG", "images\\\\foo.png", "dir\\..\\images\\foo.png",
                             "./images/foo.png", ".\\images\\.\\foo.png"}) {
        PakFile* file = OpenDataFile(name, "r");
        ASSERT_NE(file, nullptr) << name;
        // Comparing addresses instead of contents shows that each spelling leads to the very entry
        // held in the map.
        EXPECT_EQ(file->mEntry, &mPak.mPakEntryMap.at("IMAGES\\FOO.PNG")) << name;
        PakFileClose(file);
    }
}

TEST_F(PakTest, ReadModesUseTheArchiveAndWriteModesTheDisk) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Working inside the folder lets the plain name both.txt stand for the disk file and the
    // archive entry alike, so the contents read tell which of the two was opened.
    ASSERT_EQ(::chdir(mFolder.Path().c_str()), 0);
    mFolder.Write("both.txt", "disk");
    std::string pak = WritePak(mFolder, "a.pak", {{"both.txt", Vec("archive"), 0}});
    ASSERT_TRUE(mPak.MountPakFile("a.pak"));
    struct Case {
        const char* mode;
        // The mode is matched without regard to case, and a plus sign asks for writing, which
        // sends even an archived name to the disk.
        const char* seen;
    } cases[] = {{"rb", "archive"}, {"RT", "archive"}, {"r+", "disk"}};
    for (const Case& c : cases) {
        PakFile* file = OpenDataFile("both.txt", c.mode);
        ASSERT_NE(file, nullptr) << c.mode;
        EXPECT_EQ(ReadAll(file), c.seen) << c.mode;
        PakFileClose(file);
    }
    PakFile* file = OpenDataFile("BOTH.TXT", "wb");  // case-blind on disk as well
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->mEntry, nullptr);
    PakFileClose(file);
    std::ifstream in("both.txt");
    // Opening for writing truncated both.txt itself. Had BOTH.TXT been created as a second file,
    // the old text would still be here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(PakTest, LaterArchivesOverrideEarlierOnes) {
    std::string first = WritePak(mFolder, "main.pak", {{"a.txt", Vec("one"), 0}, {"b.txt", Vec("keep"), 0}});
    // A.TXT has the same key as a.txt in the first archive, so it takes over that entry alone;
    // b.txt still comes from main.pak.
    std::string second = WritePak(mFolder, "other.pak", {{"A.TXT", Vec("two"), 0}});
    ASSERT_TRUE(mPak.MountPakFile(first));
    ASSERT_TRUE(mPak.MountPakFile(second));
    PakFile* a = OpenDataFile("a.txt", "rb");
    PakFile* b = OpenDataFile("b.txt", "rb");
    EXPECT_EQ(ReadAll(a), "two");
    EXPECT_EQ(ReadAll(b), "keep");
    PakFileClose(a);
    PakFileClose(b);
}

TEST_F(PakTest, SeeksClampAndReadsCountWholeElements) {
    std::string pak = WritePak(mFolder, "a.pak", {{"ten", Vec("0123456789"), 0}, {"empty", {}, 0}, {"crlf", Vec("a\r\n"), 0}});
    ASSERT_TRUE(mPak.MountPakFile(pak));
    PakFile* file = OpenDataFile("ten", "rb");
    // Seeking out of range still reports success; the position is moved to the nearest end
    // instead, here from -5 to 0.
    EXPECT_EQ(PakFileSeek(file, -5, SEEK_SET), 0);
    EXPECT_EQ(PakFileTell(file), 0);
    // The target would be 10 + 10 = 20 and is held at the size, 10.
    EXPECT_EQ(PakFileSeek(file, 10, SEEK_END), 0);
    EXPECT_EQ(PakFileTell(file), 10);
    PakFileSeek(file, 0, SEEK_END);
    EXPECT_EQ(PakFileTell(file), 10);
    PakFileSeek(file, 0, 7);  // unknown origin leaves the position
    EXPECT_EQ(PakFileTell(file), 10);

    PakFileSeek(file, 0, SEEK_SET);
    char out[12] = {};
    EXPECT_EQ(PakFileRead(out, 4, 3, file), 2u);  // 10 bytes copied, 2 whole elements
    // The last two bytes of out were zeroed and not written, so they end the string.
    EXPECT_STREQ(out, "0123456789");
    EXPECT_TRUE(PakFileAtEnd(file));
    PakFileSeek(file, 0, SEEK_SET);
    EXPECT_EQ(PakFileRead(out, 0, 3, file), 0u);
    EXPECT_EQ(PakFileRead(out, 3, 0, file), 0u);
    // The request is cut to the ten bytes left, which fit into out. They do not make one whole
    // element, so the result is 0 although the position moves to the end.
    EXPECT_EQ(PakFileRead(out, SIZE_MAX, 2, file), 0u);  // the byte count does not wrap
    EXPECT_EQ(PakFileTell(file), 10);
    PakFileClose(file);

    PakFile* empty = OpenDataFile("empty", "rb");
    char line[16];
    EXPECT_EQ(GetDataFileChar(empty), -1);
    EXPECT_TRUE(PakFileAtEnd(empty));
    EXPECT_EQ(PakFileReadLine(line, sizeof line, empty), nullptr);
    // At position 0 there is nothing to step back over: the character is returned, but the
    // position stays at 0.
    EXPECT_EQ(UngetDataFileChar('x', empty), 'x');
    EXPECT_EQ(PakFileTell(empty), 0);
    PakFileClose(empty);

    PakFile* crlf = OpenDataFile("crlf", "rb");
    EXPECT_EQ(GetDataFileChar(crlf), 'a');
    // The carriage return before it is skipped by the character read, which never hands it to the
    // caller.
    EXPECT_EQ(GetDataFileChar(crlf), '\n');
    EXPECT_EQ(GetDataFileChar(crlf), -1);
    PakFileSeek(crlf, 0, SEEK_SET);
    EXPECT_EQ(PakFileReadLine(line, sizeof line, crlf), line);
    EXPECT_STREQ(line, "a\n");
    // The first call took the whole line with its newline, so nothing is left, and that is
    // reported as null and not as an empty line.
    EXPECT_EQ(PakFileReadLine(line, sizeof line, crlf), nullptr);
    PakFileSeek(crlf, 0, SEEK_SET);
    char tiny[2];
    EXPECT_EQ(PakFileReadLine(tiny, sizeof tiny, crlf), tiny);  // size - 1 characters at most
    EXPECT_STREQ(tiny, "a");
    // A size of 0 has no room even for the terminating zero.
    EXPECT_EQ(PakFileReadLine(tiny, 0, crlf), nullptr);
    PakFileClose(crlf);
}

TEST_F(PakTest, SearchesListArchiveEntriesThenDiskFiles) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(mFolder.Path().c_str()), 0);
    mFolder.Write("images/disk.png", "d");
    mFolder.Write("images/other.jpg", "j");
    std::string pak = WritePak(mFolder, "a.pak",
                               {{"images\\b.png", Vec("bb"), 55}, {"images\\a.png", Vec("a"), 0},
                                {"images\\sub\\c.png", Vec("c"), 0}, {"images\\x.jpg", Vec("x"), 0},
                                {"sounds\\s.png", Vec("s"), 0}});
    ASSERT_TRUE(mPak.MountPakFile("a.pak"));

    // Collects a whole search as names, with a slash added to those flagged as directories, so
    // order and kind are checked together. A null search means no match and leaves nothing to
    // close.
    auto list = [&](const std::string& pattern) {
        std::vector<std::string> names;
        PakFindData data;
        PakFindState* search = mPak.FindFirst(pattern, &data);
        if (!search)
            return names;
        do
            names.push_back(data.mFileName + (data.mAttributes & kFileAttributeDirectory ? "/" : ""));
        while (mPak.FindNext(search, &data));
        EXPECT_TRUE(mPak.FindClose(search));
        return names;
    };
    // Archive matches come in key order, not in the order they were packed, and disk files follow.
    // The star also matches across a separator, so sub\c.png is found; it is listed by its last
    // part and flagged as a directory.
    EXPECT_EQ(list("IMAGES\\*.PNG"), (std::vector<std::string>{"a.png", "b.png", "c.png/", "disk.png"}));
    EXPECT_EQ(list("images/*"), (std::vector<std::string>{"a.png", "b.png", "c.png/", "x.jpg", "disk.png", "other.jpg"}));
    EXPECT_EQ(list("images\\b.png"), (std::vector<std::string>{}));  // no '*': disk only, and not on disk
    EXPECT_EQ(list("images\\disk.png"), (std::vector<std::string>{"disk.png"}));
    EXPECT_EQ(list("nothing\\*.png"), (std::vector<std::string>{}));

    PakFindData data;
    PakFindState* search = mPak.FindFirst("images\\b*", &data);
    ASSERT_NE(search, nullptr);
    // Size and time come from the archive record: two bytes for bb, and the 55 given to the
    // writer.
    EXPECT_EQ(data.mSizeLow, 2u);
    EXPECT_EQ(data.mLastWriteTime, 55u);
    mPak.FindClose(search);
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(PakTest, BadHeadersAreRejected) {
    // Four files are refused, each for a different reason: version 1, a magic number with one bit
    // flipped, two bytes where the header needs eight, and no bytes at all.
    std::string wrongVersion = WriteRawPak(mFolder, "v1.pak", Header(1));
    std::vector<uint8_t> wrongMagic = Header();
    wrongMagic[0] ^= 1;
    // A refused archive leaves neither its own entry nor its mapping: opened by name, it is the
    // file on disk, not its bytes run through the unscrambling.
    for (const std::string& refused : {wrongVersion, WriteRawPak(mFolder, "magic.pak", wrongMagic),
                                       WriteRawPak(mFolder, "short.pak", {0xC0, 0x4A}),
                                       mFolder.Write("empty.pak", "")}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(mPak.MountPakFile(refused));
        EXPECT_EQ(mPak.mPakEntryMap.count(NormalizeFileName(refused)), 0u);
        EXPECT_TRUE(mPak.mPakCollection.empty());
        PakFile* file = OpenDataFile(refused, "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->mEntry, nullptr);
        std::ifstream in(refused, std::ios::binary);
        EXPECT_EQ(ReadAll(file), std::string(std::istreambuf_iterator<char>(in), {}));
        PakFileClose(file);
    }
    EXPECT_FALSE(mPak.MountPakFile(mFolder / "missing.pak"));

    // An entry of an earlier archive that bears the refused archive's name is given back.
    ASSERT_TRUE(mPak.MountPakFile(WritePak(mFolder, "outer.pak", {{NormalizeFileName(wrongVersion), Vec("inner"), 0}})));
    EXPECT_FALSE(mPak.MountPakFile(wrongVersion));
    // Only outer.pak is left; the refused archive is not kept in the collection.
    EXPECT_EQ(mPak.mPakCollection.size(), 1u);
    PakFile* inner = OpenDataFile(wrongVersion, "rb");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(ReadAll(inner), "inner");
    PakFileClose(inner);

    std::vector<uint8_t> emptyTable = Header();
    emptyTable.push_back(PakFormat::kEndOfTable);
    // The map already holds outer.pak and its entry, so the check compares against this count and
    // not against a fixed number.
    size_t before = mPak.mPakEntryMap.size();
    ASSERT_TRUE(mPak.MountPakFile(WriteRawPak(mFolder, "none.pak", emptyTable)));
    EXPECT_EQ(mPak.mPakEntryMap.size(), before + 1);  // only the archive itself

    // A table that simply stops (no end flag) ends at the end of the file.
    std::vector<uint8_t> noEnd = Header();
    // The size is 0 because no data follows; a larger size would reach past the end of the file
    // and fail the mount.
    PutRecord(noEnd, "zero", 0);
    ASSERT_TRUE(mPak.MountPakFile(WriteRawPak(mFolder, "noend.pak", noEnd)));
    PakFile* zero = OpenDataFile("zero", "rb");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(GetDataFileChar(zero), -1);
    PakFileClose(zero);
}

TEST_F(PakTest, CorruptTablesFailTheMountAndReadNothingOutside) {
    std::string good = WritePak(mFolder, "good.pak", {{"keep.txt", Vec("kept"), 0}});
    ASSERT_TRUE(mPak.MountPakFile(good));

    // The first record is sound and its four bytes are present, so the second alone makes the
    // archive bad. Its size would be -256 as a signed 32-bit number, so the bounds check must not
    // be done in that type.
    std::vector<uint8_t> tooBig = Header();
    PutRecord(tooBig, "keep.txt", 4);
    PutRecord(tooBig, "huge", 0xFFFFFF00u);
    tooBig.push_back(PakFormat::kEndOfTable);
    tooBig.insert(tooBig.end(), {'b', 'a', 'd', '!'});

    std::vector<uint8_t> pastEnd = Header();
    PutRecord(pastEnd, "keep.txt", 10);  // five bytes short
    pastEnd.push_back(PakFormat::kEndOfTable);
    pastEnd.insert(pastEnd.end(), {'b', 'a', 'd', '!', '!'});

    std::vector<uint8_t> cutRecord = Header();
    PutRecord(cutRecord, "keep.txt", 0);
    // Cuts three of the eight closing bytes, so the record stops inside its last field.
    cutRecord.resize(cutRecord.size() - 3);

    std::vector<uint8_t> cutName = Header();
    // The length byte promises 200 characters where two are left.
    cutName.insert(cutName.end(), {0, 200, 'a', 'b'});

    int n = 0;
    for (const auto& bytes : {tooBig, pastEnd, cutRecord, cutName}) {
        std::string name = "bad" + std::to_string(n++) + ".pak";
        EXPECT_FALSE(mPak.MountPakFile(WriteRawPak(mFolder, name, bytes))) << name;
        PakFile* file = OpenDataFile("keep.txt", "rb");
        ASSERT_NE(file, nullptr);
        // Three of the four bad archives carry their own keep.txt. Reading the old text shows that
        // records seen before the fault do not replace entries already mounted.
        EXPECT_EQ(ReadAll(file), "kept") << name;  // the earlier archive's entry stays
        PakFileClose(file);
    }
    EXPECT_EQ(mPak.mPakEntryMap.count("HUGE"), 0u);

    // A cut archive fails to mount, except where the cut falls before the first flags byte: then
    // the table is empty.
    std::string pak = WritePak(mFolder, "full.pak", {{"a", Vec("alpha"), 0}, {"b", Vec("beta"), 0}});
    std::ifstream in(pak, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // A fresh layer for each cut holds nothing from earlier rounds, and it is gone before
        // cut.pak is written again.
        PakInterface local;
        std::string path = mFolder.Write("cut.pak", whole.substr(0, cut));
        bool mounted = local.MountPakFile(path);
        // Eight bytes are exactly the header, which counts as an archive with an empty table. The
        // uncut length is not tried by this loop.
        EXPECT_EQ(mounted, cut == 8) << cut;
        EXPECT_EQ(local.mPakEntryMap.count("A") + local.mPakEntryMap.count("B"), 0u) << cut;
    }
}

TEST_F(PakTest, PackedFolderMountsAndReadsBack) {
    TempFolder source;
    // The image bytes are given with their length, 10, because a plain literal would stop at the
    // first of the two trailing zeros.
    std::map<std::string, std::string> files = {
        {"config.xml", "<settings/>\r\n"},
        {"properties/resources.xml", std::string(3000, 'r')},
        {"images/ui/Button.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"empty.txt", ""},
    };
    for (const auto& [name, bytes] : files)
        source.Write(name, bytes);
    std::vector<PakSourceEntry> entries;
    std::string error;
    ASSERT_TRUE(CollectPakFolder(source.Path(), entries, error)) << error;
    ASSERT_EQ(entries.size(), files.size());
    EXPECT_EQ(entries[0].mName, "config.xml");
    // Index 2 follows config.xml and empty.txt in name order. Collected names use backslashes but
    // keep their case; case is dropped only when the key is made.
    EXPECT_EQ(entries[2].mName, "images\\ui\\Button.png");
    EXPECT_NE(entries[0].mFileTime, 0u);
    ASSERT_TRUE(WritePakFile(mFolder / "main.pak", entries, error)) << error;

    // Nothing of the archive is stored in the clear.
    std::ifstream in(mFolder / "main.pak", std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(stored.find("config.xml"), std::string::npos);
    EXPECT_EQ(stored.find("<settings/>"), std::string::npos);

    ASSERT_TRUE(mPak.MountPakFile(mFolder / "main.pak"));
    for (const auto& [name, bytes] : files) {
        PakFile* file = OpenDataFile(name, "rb");
        ASSERT_NE(file, nullptr) << name;
        EXPECT_NE(file->mEntry, nullptr) << name;
        EXPECT_EQ(ReadAll(file), bytes) << name;
        PakFileClose(file);
    }
    // One more than the 255 that the one-byte name length can hold.
    std::string tooLong(256, 'n');
    EXPECT_FALSE(WritePakFile(mFolder / "bad.pak", {{tooLong, {}, 0}}, error));
    EXPECT_FALSE(CollectPakFolder(mFolder / "missing", entries, error));
}

// Packing a folder as an editor or a script leaves it: names of one key without case are refused,
// a symbolic link is stored under its own name.
TEST_F(PakTest, PackingRefusesNamesOfOneKeyAndKeepsLinkNames) {
    TempFolder source;
    source.Write("images/Logo.png", "upper");
    source.Write("images/logo.png", "lower");
    std::vector<PakSourceEntry> entries;
    std::string error;
    // Collecting accepts both files, since they are distinct on disk; the clash is found only when
    // the writer compares keys.
    ASSERT_TRUE(CollectPakFolder(source.Path(), entries, error)) << error;
    EXPECT_FALSE(WritePakFile(mFolder / "twice.pak", entries, error));
    EXPECT_NE(error.find("images\\Logo.png"), std::string::npos) << error;
    EXPECT_NE(error.find("images\\logo.png"), std::string::npos) << error;
    // A refused write leaves no file behind that could be mounted by mistake.
    EXPECT_FALSE(std::filesystem::exists(mFolder / "twice.pak"));
    // Emptied so that the check below sees the text of the second refusal and not that of the
    // first.
    error.clear();
    // The two names differ in separator as well as in case, yet both have the key A\B.
    EXPECT_FALSE(WritePakFile(mFolder / "forms.pak", {{"a/b", {}, 0}, {"A\\B", {}, 0}}, error));
    EXPECT_FALSE(error.empty());

    TempFolder linked;
    linked.Write("sounds/real.ogg", "real");
    linked.Write("outside.txt", "outside");
    std::filesystem::create_directories(std::filesystem::path(linked / "data/sounds"));
    linked.Write("data/sounds/beep.ogg", "beep");
    std::filesystem::create_symlink(linked / "sounds/real.ogg", linked / "data/sounds/alias.ogg");
    // This link has a relative target, which is resolved from the link's own folder; the other two
    // hold full paths.
    std::filesystem::create_symlink("beep.ogg", linked / "data/sounds/again.ogg");
    std::filesystem::create_symlink(linked / "outside.txt", linked / "data/out.txt");
    entries.clear();
    // Only the data folder is packed. The targets of alias.ogg and out.txt lie outside it, so
    // their bytes must be stored under the names of the links.
    ASSERT_TRUE(CollectPakFolder(linked / "data", entries, error)) << error;
    std::map<std::string, std::string> stored;
    for (const PakSourceEntry& e : entries)
        stored[e.mName] = std::string(e.mData.begin(), e.mData.end());
    const std::map<std::string, std::string> expected = {
        {"out.txt", "outside"},
        {"sounds\\again.ogg", "beep"},
        {"sounds\\alias.ogg", "real"},
        {"sounds\\beep.ogg", "beep"},
    };
    EXPECT_EQ(stored, expected);
    ASSERT_TRUE(WritePakFile(mFolder / "linked.pak", entries, error)) << error;
}
