/*
 * Checks how section:offset addresses in a crash report are turned into symbol names and source
 * lines with the help of a linker map. The tests write small map files into temporary folders, run
 * ResolveMapFileSymbols on a report string and compare the rewritten text. The map is either named
 * in the call or looked up in the working folder. The hex parser is tested on its own at the end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "diagnostics/CrashReporter.h"

using Vrim::CrashReporter;

namespace {

// A linker map: symbol lines, one line-number block of six entries (its second row, of two
// entries, is shorter than 80 characters and ignored), and a symbol whose name ends the line.
const char* const kMap =
    " Kelvarra\r\n"
    "  Address         Publics by Value              Rva+Base     Lib:Object\r\n"
    "\r\n"
    " 0001:00000010       _DrawBoard                 00401010 f   board.obj\r\n"
    " 0001:00000100       _UpdateField               00401100 f   field.obj\r\n"
    " 0001:00000200       _NoBlankAfter\r\n"
    " 0002:00000000       _gData                     00402000     data.obj\r\n"
    " 0001:000000zz       _BadOffset                 00401000 f   bad.obj\r\n"
    "\r\n"
    "Line numbers for .\\Release\\board.obj(c:\\src\\board.cpp) segment .text\r\n"
    "\r\n"
    "    10 0001:00000010    11 0001:00000018    12 0001:00000020    13 0001:00000030\r\n"
    "    14 0001:00000040    15 0001:00000050\r\n";

std::string Resolve(const std::string& report, const std::string& folder)
{
    // ResolveMapFileSymbols rewrites its argument in place, so it works on a copy and the caller's
    // report stays as it was.
    std::string text = report;
    CrashReporter::ResolveMapFileSymbols(text, folder + "/kelvarra.map");
    return text;
}

}  // namespace

TEST(MapFileTest, LogicalAddressesBecomeNamesAndLines)
{
    const std::string folder = ::testing::TempDir() + "/kelvarra-map";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder + "/kelvarra.map", std::ios::binary);
        out << kMap;
    }
    struct Case {
        const char* address;
        const char* resolved;
    };
    const Case cases[] = {
        {"0001:00000010", "_DrawBoard\r\n    c:\\src\\board.cpp line 10 +0x0"},
        {"0001:0000002A", "_DrawBoard+0x1A\r\n    c:\\src\\board.cpp line 12 +0xA"},
        {"0001:00000045", "_DrawBoard+0x35\r\n    c:\\src\\board.cpp line 13 +0x15"},
        {"0001:00000210", "_UpdateField+0x110\r\n    c:\\src\\board.cpp line 13 +0x1E0"},
        {"0002:00000004", "_gData+0x4"},
        {"0003:00000001", "0003:00000001"},  // no symbol in that section
        {"0001:00000001", "0001:00000001"},  // before the section's first symbol
        {"0001:0000 010", "0001:0000 010"},  // a blank is no digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The text before and after the address is compared too, as it must survive the rewrite.
        EXPECT_EQ(Resolve(std::string("Logical Address: ") + c.address + "\r\n", folder),
                  std::string("Logical Address: ") + c.resolved + "\r\n");
    }
    // Every address of a report, and the scan goes on after each rewrite.
    EXPECT_EQ(Resolve("A 0001:00000100 B 0002:00000000\r\n", folder),
              "A _UpdateField\r\n    c:\\src\\board.cpp line 13 +0xD0 B _gData\r\n");
    std::filesystem::remove_all(folder);
}

TEST(MapFileTest, WithoutMapFileTheReportStays)
{
    const std::string folder = ::testing::TempDir() + "/kelvarra-nomap";
    std::filesystem::create_directories(folder);
    // The working folder belongs to the whole process, so it is saved here and restored at the
    // end; otherwise later tests would run in a folder that has been removed.
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::string report = "Logical Address: 0001:00000010\r\n";
    // Called without a path, so the map is looked for in the working folder, which holds none yet.
    CrashReporter::ResolveMapFileSymbols(report);
    EXPECT_EQ(report, "Logical Address: 0001:00000010\r\n");
    // The first "*.map" of the working folder is read.
    {
        std::ofstream out("game.map", std::ios::binary);
        // The blank after _Start matters: a symbol whose name ends its line is ignored.
        out << " 0001:00000000       _Start \r\n";
    }
    // The same report can be used again because the first call left it unchanged. 0x10 less the
    // symbol's offset 0 gives +0x10, and no source line follows as this map has no line block.
    CrashReporter::ResolveMapFileSymbols(report);
    EXPECT_EQ(report, "Logical Address: _Start+0x10\r\n");
    ASSERT_EQ(chdir(previous.c_str()), 0);
    std::filesystem::remove_all(folder);
}

TEST(MapFileTest, ParseHexReadsDigitsOnly)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // Both letter cases are accepted and an empty text counts as 0, but one character that is no
    // hex digit fails the whole text, even a leading blank.
    const Case cases[] = {
        {"0001", true, 1}, {"00401A2f", true, 0x401A2F}, {"FFFFFFFF", true, 0xFFFFFFFF},
        {"", true, 0},     {" 12", false, 0},            {"12g", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at 77 so that the 0 expected for an empty text has to be written by ParseHex.
        // After a failure the value is not checked.
        uint32_t value = 77;
        EXPECT_EQ(Vrim::ParseHex(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}
