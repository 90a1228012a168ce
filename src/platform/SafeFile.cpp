/*
 * Replaces, reads, sets aside and removes single files so that a save that fails or is killed
 * before its rename leaves the old content in place. A save writes a temporary file in the
 * target's folder, checks it and renames it over the target; a later sweep tells from the process
 * id in the name whether a leftover may go. Two pieces of state are shared by the whole process,
 * each under its own mutex: the fault hook, asked first by the Sys wrappers, and the set of
 * temporary names being saved now. Failures travel as errno, which has to be read before another
 * call changes it.
 */
#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace plat {

namespace {

// TemporaryName builds names from these two and TemporaryOwner takes them apart again, so the two
// functions must change together or the sweep no longer knows its files.
constexpr std::string_view kTemporaryMark = ".tmp";
constexpr size_t kTemporaryRandomDigits = 16;

std::mutex gHookMutex;
std::shared_ptr<const FileFaultHook> gHook;

// Temporary files of this process whose save is under way.
std::mutex gInFlightMutex;
std::set<std::string> gInFlight;

// The hook is copied under the lock but called outside it, so a slow hook does not hold up other
// threads, and the shared pointer keeps it alive if its scope ends during the call.
int Fault(FileCall call, const std::string& path)
{
    std::shared_ptr<const FileFaultHook> hook;
    {
        std::lock_guard lock(gHookMutex);
        hook = gHook;
    }
    return hook && *hook ? (*hook)(call, path) : 0;
}

// --- the seam: each call asks the hook first ---------------------------------------------------

int SysOpen(const std::string& path, int flags, mode_t mode = 0)
{
    if (const int e = Fault(FileCall::Open, path)) {
        errno = e;
        return -1;
    }
    return ::open(path.c_str(), flags, mode);
}

ssize_t SysRead(int fd, void* data, size_t size, const std::string& path)
{
    if (const int e = Fault(FileCall::Read, path)) {
        errno = e;
        return -1;
    }
    return ::read(fd, data, size);
}

ssize_t SysWrite(int fd, const void* data, size_t size, const std::string& path)
{
    if (const int e = Fault(FileCall::Write, path)) {
        errno = e;
        return -1;
    }
    return ::write(fd, data, size);
}

int SysSync(int fd, const std::string& path)
{
    if (const int e = Fault(FileCall::Sync, path)) {
        errno = e;
        return -1;
    }
    return ::fsync(fd);
}

int SysFstat(int fd, const std::string& path, struct stat& info)
{
    if (const int e = Fault(FileCall::Stat, path)) {
        errno = e;
        return -1;
    }
    return ::fstat(fd, &info);
}

int SysLstat(const std::string& path, struct stat& info)
{
    if (const int e = Fault(FileCall::Stat, path)) {
        errno = e;
        return -1;
    }
    return ::lstat(path.c_str(), &info);
}

int SysClose(int fd, const std::string& path)
{
    if (const int e = Fault(FileCall::Close, path)) {
        ::close(fd);  // the descriptor is gone either way, as after a real failure
        // Set after the real close, which may change errno itself.
        errno = e;
        return -1;
    }
    return ::close(fd);
}

int SysRename(const std::string& from, const std::string& to)
{
    // The hook is given the source name, not the target; SysRenameNoReplace does the same and
    // counts as Rename too.
    if (const int e = Fault(FileCall::Rename, from)) {
        errno = e;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// Fails with EEXIST rather than replace an existing file.
int SysRenameNoReplace(const std::string& from, const std::string& to)
{
    if (const int e = Fault(FileCall::Rename, from)) {
        errno = e;
        return -1;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors suggest that the flag is not supported. Others, EEXIST among them, go
    // straight to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: a check first, as well as can be done there.
    struct stat info;
    // lstat rather than stat, so that a dangling link also counts as a taken name.
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

int SysUnlink(const std::string& path)
{
    if (const int e = Fault(FileCall::Unlink, path)) {
        errno = e;
        return -1;
    }
    return ::unlink(path.c_str());
}

DIR* SysOpenFolder(const std::string& path)
{
    if (const int e = Fault(FileCall::List, path)) {
        errno = e;
        return nullptr;
    }
    return ::opendir(path.c_str());
}

// --- helpers -----------------------------------------------------------------------------------

// "what path: errno text", with the errno of the call that just failed.
std::string Failure(const std::string& what, const std::string& path)
{
    return what + " " + path + " (" + std::strerror(errno) + ")";
}

void AddError(std::string& error, const std::string& text)
{
    if (!error.empty())
        error += "; ";
    error += text;
}

// Device and inode together name one file on disk, whatever path leads to it. An inode number
// alone can occur on two file systems.
FileIdentity IdentityOf(const struct stat& info) { return FileIdentity{info.st_dev, info.st_ino}; }

// "a.cfg" gives ".", "/a.cfg" gives "/" and "/x/a.cfg" gives "/x", so the result can be opened as
// a folder in each case.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomDigits()
{
    uint64_t value = 0;
    // With GRND_NONBLOCK the call fails instead of waiting when the random pool is not ready yet.
    // The clock then stands in, and the counter makes two calls within the same tick differ.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value) {
        static std::atomic<uint64_t> counter{0};
        value = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull +
                counter.fetch_add(1);
    }
    // Sixteen digits and the terminating zero. The width in the format pads small values, since
    // TemporaryOwner insists on exactly sixteen.
    char digits[kTemporaryRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

// path.tmp.<pid>.<16 hex digits>
std::string TemporaryName(const std::string& path)
{
    return path + std::string(kTemporaryMark) + "." + std::to_string(::getpid()) + "." + RandomDigits();
}

// The process id in one of our temporary names for base, 0 for the fixed name of earlier builds,
// -1 when the name is not one of ours.
long TemporaryOwner(const std::string& base, const std::string& name)
{
    const std::string prefix = base + std::string(kTemporaryMark);
    if (name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    if (name.size() == prefix.size())
        return 0;
    std::string_view rest = std::string_view(name).substr(prefix.size());
    if (rest.empty() || rest[0] != '.')
        return -1;
    rest.remove_prefix(1);
    const size_t dot = rest.find('.');
    // At most nine digits of process id are taken, which cannot overflow a long. For base "a.cfg",
    // the name "a.cfg.tmp.812.00000000000000ff" leaves "812.00000000000000ff" here, with dot at 3
    // and sixteen characters after it.
    if (dot == std::string_view::npos || dot == 0 || dot > 9 || rest.size() - dot - 1 != kTemporaryRandomDigits)
        return -1;
    long pid = 0;
    for (char c : rest.substr(0, dot)) {
        if (c < '0' || c > '9')
            return -1;
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dot + 1)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return -1;
    }
    // An id of 0 in the dotted form is refused, because 0 already stands for the name without an
    // id.
    return pid > 0 ? pid : -1;
}

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means it does but
// belongs to someone else. pid must be positive, as kill takes 0 and negative values for groups of
// processes.
bool ProcessRuns(long pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

bool IsInFlight(const std::string& path)
{
    std::lock_guard lock(gInFlightMutex);
    return gInFlight.count(path) != 0;
}

// Marks a temporary name as this process's save under way, from before its file exists.
class InFlight {
public:
    explicit InFlight(const std::string& path) : mPath(path)
    {
        std::lock_guard lock(gInFlightMutex);
        gInFlight.insert(mPath);
    }
    ~InFlight()
    {
        std::lock_guard lock(gInFlightMutex);
        gInFlight.erase(mPath);
    }
    // A copy would take the name out of the set when it died, while the save was still going on.
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::string mPath;
};

bool WriteAll(int fd, std::string_view bytes, const std::string& path, std::string& error)
{
    // A write may take only part of the data: if 4 of 10 bytes went out, the next round offers the
    // remaining 6. Empty content makes no write call and succeeds.
    while (!bytes.empty()) {
        const ssize_t written = SysWrite(fd, bytes.data(), bytes.size(), path);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the message and for the
            // caller that reads errno next.
            if (written == 0)
                errno = EIO;
            error = Failure("cannot write", path);
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

// After the rename the new name is only on disk once the folder is.
bool SyncFolder(const std::string& path, std::string& error, int& code)
{
    const std::string folder = FolderOf(path);
    const std::string lasting = " so that the new " + path + " lasts";
    // errno is saved before the strings are built. The false it returns lets it stand at the end
    // of the condition below.
    auto fail = [&](const char* what) {
        code = errno;
        error = Failure(what, folder) + lasting;
        return false;
    };
    const int fd = SysOpen(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail("cannot open the folder");
    // EINVAL: a file system that cannot sync a folder, which no retry mends.
    bool ok = SysSync(fd, folder) == 0 || errno == EINVAL || fail("cannot sync the folder");
    // The close comes first in the condition so that it happens even after a failed sync, whose
    // error is then kept.
    if (SysClose(fd, folder) != 0 && ok)
        ok = fail("cannot close the folder");
    return ok;
}

}  // namespace

ScopedFileFaultHook::ScopedFileFaultHook(FileFaultHook hook)
{
    std::lock_guard lock(gHookMutex);
    mPrevious = gHook;
    auto previous = mPrevious;
    // The lambda holds its own copy of the previous hook instead of this, so a call still running
    // in another thread does not depend on the scope object. The new hook is asked first; only
    // when it returns 0 does the older one get its say.
    gHook = std::make_shared<const FileFaultHook>([hook = std::move(hook), previous](FileCall call,
                                                                                    const std::string& path) {
        if (const int e = hook ? hook(call, path) : 0)
            return e;
        return previous && *previous ? (*previous)(call, path) : 0;
    });
}

ScopedFileFaultHook::~ScopedFileFaultHook()
{
    std::lock_guard lock(gHookMutex);
    gHook = mPrevious;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string& error, int* cause)
{
    error.clear();
    int code = 0;
    auto fail = [&](const std::string& what, const std::string& file) {
        code = errno;
        error = Failure(what, file);
        return false;
    };
    // Each return goes through here so that cause is set on every path. code stays 0 when the save
    // fails without a failed call, which is how a caller recognises a temporary file that was
    // changed by something else.
    const auto result = [&](bool ok) {
        if (cause)
            *cause = ok ? 0 : code;
        return ok;
    };

    std::string temporary;
    std::unique_ptr<InFlight> inFlight;
    int fd = -1;
    // A name taken (by a file, a link or anything else) is never opened: another is drawn.
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = TemporaryName(path);
        inFlight = std::make_unique<InFlight>(temporary);
        fd = SysOpen(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a taken name is worth another draw, and the sixteenth failure, attempt 15, ends the
        // loop. Each new draw replaces inFlight, which drops the mark of the name given up.
        if (fd < 0 && (errno != EEXIST || attempt == 15))
            return result(fail("cannot create", temporary));
    }

    bool ok = WriteAll(fd, bytes, temporary, error);
    if (!ok)
        code = errno;
    // The content must reach the disk before the rename does; otherwise a power cut could leave
    // the new name on a file that is still empty or partial.
    if (ok && SysSync(fd, temporary) != 0)
        ok = fail("cannot sync", temporary);
    // Taken from the open descriptor, so it describes the file this save wrote even if the name
    // has come to mean another one. The lstat by name below is compared with it.
    struct stat written {};
    if (ok && SysFstat(fd, temporary, written) != 0)
        ok = fail("cannot check", temporary);
    // The descriptor is closed on failure as well, as the call stands before the test of ok. An
    // earlier error is not replaced by one from the close.
    if (SysClose(fd, temporary) != 0 && ok)
        ok = fail("cannot close", temporary);
    // Only the file this save wrote, whole, is renamed over the old one.
    bool ours = true;
    if (ok) {
        struct stat now {};
        if (SysLstat(temporary, now) != 0) {
            ok = fail("cannot check", temporary);
        } else if (!S_ISREG(now.st_mode) || IdentityOf(now) != IdentityOf(written) ||
                   size_t(now.st_size) != bytes.size() || size_t(written.st_size) != bytes.size()) {
            error = temporary + " is not the file this save wrote: something else changed it";
            ok = ours = false;
        }
    }
    // rename swaps the name in one step, so a reader opening path gets either the whole old file
    // or the whole new one.
    if (ok && SysRename(temporary, path) != 0)
        ok = fail("cannot rename " + temporary + " over", path);
    if (!ok) {
        // What stands at the name now is not ours to remove.
        if (ours && SysUnlink(temporary) != 0 && errno != ENOENT)
            AddError(error, Failure("cannot remove", temporary));
        return result(false);
    }
    return result(SyncFolder(path, error, code));
}

ReadOutcome ReadFileContents(const std::string& path, size_t limit, std::string& bytes, std::string& error,
                             FileIdentity* identity)
{
    bytes.clear();
    error.clear();
    // Non-blocking: a pipe planted at the name must not stall the start.
    const int fd = SysOpen(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadOutcome::Missing;
        error = Failure("cannot open", path);
        return ReadOutcome::Failed;
    }
    ReadOutcome outcome = ReadOutcome::Read;
    struct stat info;
    if (SysFstat(fd, path, info) != 0) {
        error = Failure("cannot check", path);
        outcome = ReadOutcome::Failed;
    } else if (!S_ISREG(info.st_mode)) {
        error = path + " is not a regular file";
        outcome = ReadOutcome::Failed;
    } else {
        // Taken from the descriptor, so it names the file actually read. MoveFileAside later
        // compares it with what stands at the path.
        if (identity)
            *identity = IdentityOf(info);
        char buffer[4096];
        // With a limit of 10 the loop asks for up to 11 bytes and stops once it has them, so a
        // size above limit tells the caller that the file is too long without reading the rest.
        while (bytes.size() <= limit) {
            const size_t want = std::min(sizeof buffer, limit + 1 - bytes.size());
            const ssize_t got = SysRead(fd, buffer, want, path);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = Failure("cannot read", path);
                outcome = ReadOutcome::Failed;
                break;
            }
            if (got == 0)
                break;
            bytes.append(buffer, size_t(got));
        }
    }
    if (SysClose(fd, path) != 0 && outcome == ReadOutcome::Read) {
        error = Failure("cannot close", path);
        outcome = ReadOutcome::Failed;
    }
    // Bytes gathered before a failure are dropped, so that a partial read is not taken for a
    // damaged file.
    if (outcome != ReadOutcome::Read)
        bytes.clear();
    return outcome;
}

bool MoveFileAside(const std::string& path, const FileIdentity& identity, std::string& kept, std::string& error)
{
    kept.clear();
    error.clear();
    struct stat info;
    if (SysLstat(path, info) != 0) {
        error = Failure("cannot check", path);
        return false;
    }
    // Someone may have put a new file at path after the read; that one has not been judged and
    // must stay.
    if (IdentityOf(info) != identity) {
        error = path + " was replaced since it was read";
        return false;
    }
    // Tries ".damaged", then ".damaged.1" up to ".damaged.999". EEXIST alone moves on to the next
    // number, as another error would most likely meet each name alike.
    for (int n = 0; n < 1000; ++n) {
        const std::string aside = path + ".damaged" + (n > 0 ? "." + std::to_string(n) : std::string());
        if (SysRenameNoReplace(path, aside) == 0) {
            kept = aside;
            return true;
        }
        if (errno != EEXIST) {
            error = Failure("cannot move " + path + " aside as", aside);
            return false;
        }
    }
    error = "no free name to keep " + path + " aside";
    return false;
}

void RemoveStaleTemporaryFiles(const std::string& path, std::string& error)
{
    const std::string folder = FolderOf(path);
    const std::string base = BaseNameOf(path);
    DIR* dir = SysOpenFolder(folder);
    if (!dir) {
        if (errno != ENOENT)
            AddError(error, Failure("cannot look for stale temporary files in", folder));
        return;
    }
    // Names are gathered first and removed after the folder is closed, so that removals do not
    // disturb the listing.
    std::vector<std::pair<std::string, long>> found;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                AddError(error, Failure("cannot look for stale temporary files in", folder));
            break;
        }
        const long owner = TemporaryOwner(base, entry->d_name);
        if (owner >= 0)
            found.emplace_back(folder + "/" + entry->d_name, owner);
    }
    ::closedir(dir);
    const long self = long(::getpid());
    for (const auto& [file, owner] : found) {
        // A name with this process's id that is not in flight comes from an earlier process with
        // the same id, or from a save that could not remove its file. For other ids a running
        // process is enough to leave the file alone. Owner 0 skips the test.
        if (owner > 0 && (owner == self ? IsInFlight(file) : ProcessRuns(owner)))
            continue;  // a save under way
        struct stat info;
        if (SysLstat(file, info) != 0) {
            if (errno != ENOENT)
                AddError(error, Failure("cannot check", file));
            continue;
        }
        // Folders, pipes and the like are left standing even under a matching name. For a link,
        // unlink takes away the link and not its target.
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
            continue;
        if (SysUnlink(file) != 0 && errno != ENOENT)
            AddError(error, Failure("cannot remove the stale", file));
    }
}

// error is written only on failure and holds just the errno text, without the path.
RemoveOutcome RemoveFile(const std::string& path, std::string& error)
{
    if (SysUnlink(path) == 0)
        return RemoveOutcome::Removed;
    if (errno == ENOENT)
        return RemoveOutcome::Missing;
    error = std::strerror(errno);
    return RemoveOutcome::Failed;
}

}  // namespace plat
