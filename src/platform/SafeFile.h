#pragma once
// The file work of the stores that keep the user's data (profile slots, settings): a file replaced
// whole, a file read, a damaged file moved aside and the temporary files of killed saves swept
// away. Every system call of it goes through one seam, so a test can make any of them fail.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

enum class FileCall { Open, Read, Write, Sync, Stat, Close, Rename, Unlink, List };

// Called before each file call with the call and its path: 0 lets the call go ahead, any other
// value fails it with that errno, unmade. For tests: one hook serves the whole process.
using FileFaultHook = std::function<int(FileCall call, const std::string& path)>;

// Puts a hook in front of the one installed before (which still sees the calls it lets through),
// until it goes out of scope. Scopes end in the reverse order of their start.
class ScopedFileFaultHook {
public:
    explicit ScopedFileFaultHook(FileFaultHook hook);
    ~ScopedFileFaultHook();
    ScopedFileFaultHook(const ScopedFileFaultHook&) = delete;
    ScopedFileFaultHook& operator=(const ScopedFileFaultHook&) = delete;

private:
    std::shared_ptr<const FileFaultHook> mPrevious;
};

// Which file on disk a read saw.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Replaces the file at path with bytes: a temporary file beside it, made exclusively under a name
// of this save's own and never through a link, is written, synced, checked to be the file written
// and renamed over path; then the folder is synced so the new name lasts. False, with error naming
// the step, the file and the errno of the call that failed, when any step fails: path then holds
// what it held, except when only the folder sync failed (the new content stands, but a power cut
// may still undo it). cause, when given, receives that errno (0 when no call failed).
[[nodiscard]] bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string& error, int* cause = nullptr);

enum class ReadOutcome { Read, Missing, Failed };

// Reads up to limit + 1 bytes (one more tells a longer file). Missing only when there is no file;
// Failed, with nothing read and the reason in error, when it cannot be opened, is no regular file,
// or a read or the close fails: such a file may be good, so it is no proof of damage.
[[nodiscard]] ReadOutcome ReadFileContents(const std::string& path, size_t limit, std::string& bytes, std::string& error,
                             FileIdentity* identity = nullptr);

// Moves the damaged file at path out of the way as path + ".damaged" (numbered when that exists),
// never over another file, and only while path is still the file that was read. kept is the new
// name; false with the reason in error when it stays.
[[nodiscard]] bool MoveFileAside(const std::string& path, const FileIdentity& identity, std::string& kept, std::string& error);

enum class RemoveOutcome { Removed, Missing, Failed };

// Removes the file at path (a folder is refused, emptied or not); Failed with the reason in error.
[[nodiscard]] RemoveOutcome RemoveFile(const std::string& path, std::string& error);

// Removes the temporary files that saves of path left when their process was killed: those of
// processes that no longer run, of this process when none of its saves is under way, and the one
// fixed name of earlier builds. What cannot be done is added to error.
void RemoveStaleTemporaryFiles(const std::string& path, std::string& error);

}  // namespace plat
