// The framework's own command-line options: demo recording and playback, screen-saver mode, the
// folder to change to, and a provoked crash report.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/VrimAppBase.h"
#include "display/DDInterface.h"
#include "files/Utilities.h"
#include "platform/Paths.h"

namespace Vrim {

namespace {

constexpr int kInvalidOptionExitCode = 2;

} // namespace

// A colon in second place is enough, so "C:run.dmo" counts as absolute. An empty name does not.
bool VrimAppBase::IsAbsoluteDemoPath(const std::string& name)
{
    // Drive-letter and UNC-style names, and names rooted here.
    if (name.size() >= 2 && (name[1] == ':' || (name.size() >= 3 && name[2] == '\\')))
        return true;
    return !name.empty() && name[0] == '/';
}

// The working folder is joined on at the time of the call, so the result does not depend on a
// later change of folder.
std::string VrimAppBase::MakeDemoPathAbsolute(const std::string& name)
{
    if (IsAbsoluteDemoPath(name))
        return name;
    return EnsureTrailingSlash(plat::GetWorkingFolder(), false) + name;
}

// Returns the highest number in use, or 0 if there is none. With deleteOldest, one file at most is
// removed: for numbers 3, 4 and 5 and a keep of 3, file 3 goes and 5 is returned, so the caller's
// new file 6 makes three again.
int VrimAppBase::PickDemoFileNumber(const std::string& demoName, int keep, bool deleteOldest)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The set is sorted, so its first element is the oldest number and its last the newest.
    std::set<int> numbers;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::current_path(ec), ec)) {
        const std::string file = entry.path().filename().string();
        // The length test comes first so that the ".dmo" ending cannot overlap the demo name.
        if (file.size() < demoName.size() + 4 || file.compare(0, demoName.size(), demoName) != 0 ||
            file.compare(file.size() - 4, 4, ".dmo") != 0)
            continue;
        const std::string rest = file.substr(demoName.size());
        if (rest.empty() || rest[0] < '0' || rest[0] > '9')
            continue;
        // atoi stops at the first character that is no digit, here normally the dot of ".dmo".
        numbers.insert(std::atoi(rest.c_str()));
    }
    if (numbers.empty())
        return 0;
    if (deleteOldest && int(numbers.size()) >= keep) {
        fs::remove(FormatText("%s%d.dmo", demoName.c_str(), *numbers.begin()), ec);
    }
    return *numbers.rbegin();
}

// Play and record exclude each other: each option that sets one flag clears the other, so the last
// one given wins.
void VrimAppBase::HandleCommandLineOption(const std::string& name, const std::string& value)
{
    if (name == "-play") {
        mPlayingDemo = true;
        mRecordingDemo = false;
    } else if (name == "-record") {
        mRecordingDemo = true;
        mPlayingDemo = false;
    } else if (name == "-demofile") {
        mDemoFileName = MakeDemoPathAbsolute(value);
    } else if (name == "-recnum") {
        // A missing or non-numeric value reads as 0 and so falls back to keeping 5.
        int keep = std::atoi(value.c_str());
        if (keep <= 0)
            keep = 5;
        const int n = PickDemoFileNumber(mDemoName, keep, true) + 1;
        mDemoFileName = MakeDemoPathAbsolute(mDemoName + FormatText("%d.dmo", n));
        mRecordingDemo = true;
        mPlayingDemo = false;
    } else if (name == "-playnum") {
        // 1 means the newest demo, as does anything lower or non-numeric. With 9 as the highest
        // number, a value of 3 gives a back of 2 and plays number 7.
        const int back = std::max(std::atoi(value.c_str()) - 1, 0);
        mDemoFileName = mDemoName + FormatText("%d.dmo", PickDemoFileNumber(mDemoName, back, false) - back);
        mPlayingDemo = true;
        mRecordingDemo = false;
    } else if (name == "-crash") {
        ProvokeCrash();
    } else if (name == "-screensaver") {
        mIsScreenSaver = true;
    } else if (name == "-changedir") {
        mProgramFolder = value;
    } else {
        ExitForInvalidOption(name);
    }
}

void VrimAppBase::ExitForInvalidOption(const std::string& name)
{
    ShowPopup(GetStringPropertyOr("INVALID_COMMANDLINE_PARAM", "Invalid command line parameter: ") + name);
    // The display may not exist yet while options are read. If it does, its mode is put back
    // before the process ends.
    if (mDDInterface)
        mDDInterface->RestoreDisplayMode();
    ExitProcessNow(kInvalidOptionExitCode);
}

void VrimAppBase::ProvokeCrash()
{
    // The crash reporter's signal handler writes the report.
    std::raise(SIGSEGV);
}

} // namespace Vrim
