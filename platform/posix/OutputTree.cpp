#include "platform/OutputTree.h"

#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/System.h"
#include "platform/TemporaryNames.h"
#include "platform/posix/Posix.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace qov {
namespace {

int Fd(intptr_t handle)
{
    return static_cast<int>(handle);
}

// A new, empty file under a fresh temporary name in the folder `dir`.
int CreateTemporary(int dir, std::string& name)
{
    int fd = -1;
    CreateUnderFreshName([&](const std::string& fresh) {
        name = fresh;
        fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return fd < 0 && errno == EEXIST;
    });
    return fd;
}

// A file of no name in the folder `dir`, which goes when it is closed
// unless it is given one (LinkUnnamed): a run killed while it writes leaves
// nothing. -1 when this file system (or kernel) makes none, -2 with errno
// when making it failed otherwise.
int CreateUnnamed(int dir)
{
    // A name is given straight from the handle where the kernel allows it,
    // and through /proc/self/fd where it does not (LinkUnnamed): without
    // /proc, an older kernel could give none, so no unnamed files.
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (!linkable)
        return -1;
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0)
        return fd;
    // EISDIR: a kernel that does not know the flag, and opened the folder.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS)
        return -1;
    return -2;
}

// Gives the unnamed file `fd` the name `name` in the folder `dir`; an error
// code, or 0. EEXIST when the name is taken, whatever stands there.
int LinkUnnamed(int fd, int dir, const char* name)
{
    // Straight from the handle where the kernel lets this process (Linux
    // 6.10 on, for the file's own opener; a capability before), which
    // spares a look-up through /proc for every file.
    static std::atomic<bool> direct{true};
    if (direct.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return errno;
        direct.store(false, std::memory_order_relaxed);
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, dir, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Gives the unnamed file `fd` a fresh temporary name in `dir`, kept in
// `name`; an error code, or 0.
int LinkUnderFreshName(int fd, int dir, std::string& name)
{
    int err = 0;
    CreateUnderFreshName([&](const std::string& fresh) {
        err = LinkUnnamed(fd, dir, fresh.c_str());
        if (err == 0)
            name = fresh;
        return err == EEXIST;
    });
    return err;
}

}  // namespace


struct OutputFolder::Native {};

OutputFolder::OutputFolder(intptr_t handle, std::string path, FileIdentity identity, const OutputFolder* parent)
    : held_(parent ? parent->held_.count : std::make_shared<std::atomic<int64_t>>(0)), handle_(handle),
      path_(std::move(path)), identity_(identity), root_(!parent)
{
}

OutputFolder::~OutputFolder()
{
    ::close(Fd(handle_));
}

OutputFolderRef OutputFolder::OpenRoot(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw FileOpenError(FileOperation::Open, path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileOpenError(FileOperation::Open, path, err);
    }
    std::string shown = path;
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    return OutputFolderRef(new OutputFolder(fd, std::move(shown), posix::IdentityOf(st), nullptr));
}

std::string OutputFolder::PathOf(std::string_view name) const
{
    return PathBelow(path_, name);
}

OutputFolderRef OutputFolder::OpenChild(std::string_view name) const
{
    const std::string child(name);
    const int dir = Fd(handle_);
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dir, child.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(dir, child.c_str(), 0777) != 0 && errno != EEXIST)
            throw FileCreateError(FileOperation::Create, PathOf(name), errno);
        fd = ::openat(dir, child.c_str(), kFlags);
    }
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if ((err == ENOTDIR || err == ELOOP) && ::fstatat(dir, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                throw FileCreateError(FileOperation::Create, PathOf(name), ErrorKind::SymbolicLink);
            throw FileCreateError(FileOperation::Create, PathOf(name), ENOTDIR);
        }
        throw FileCreateError(FileOperation::Create, PathOf(name), err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileCreateError(FileOperation::Create, PathOf(name), err);
    }
    return OutputFolderRef(new OutputFolder(fd, PathOf(name), posix::IdentityOf(st), this));
}

std::optional<FileIdentity> OutputFolder::Find(std::string_view name) const
{
    const std::string child(name);
    struct stat st {};
    if (::fstatat(Fd(handle_), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return posix::IdentityOf(st);
}

bool OutputFolder::CreateEmpty(std::string_view name) const
{
    const std::string child(name);
    const int fd = ::openat(Fd(handle_), child.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw FileCreateError(FileOperation::Create, PathOf(name), errno);
    }
    if (::close(fd) != 0 && errno != EINTR)
        throw FileWriteError(FileOperation::Write, PathOf(name), errno);
    return true;
}

OutputFile::OutputFile(OutputFolderRef folder, std::string name) : folder_(std::move(folder)), name_(std::move(name))
{
    const int dir = Fd(folder_->Handle());
    int fd = CreateUnnamed(dir);
    if (fd == -1)
        fd = CreateTemporary(dir, temporary_);
    if (fd < 0)
        throw FileCreateError(FileOperation::Create, Path(), errno);
    handle_ = fd;
}

OutputFile::~OutputFile()
{
    if (committed_)
        return;
    if (handle_ >= 0)
        ::close(Fd(handle_));
    if (!temporary_.empty())
        ::unlinkat(Fd(folder_->Handle()), temporary_.c_str(), 0);
}

void OutputFile::Write(const void* data, size_t count)
{
    if (const int err = posix::WriteAllAt(Fd(handle_), written_, data, count, written_))
        throw FileWriteError(FileOperation::Write, Path(), err);
}

void OutputFile::Reserve(int64_t size)
{
    // In memory (tmpfs) the room is every page made and cleared beforehand,
    // a fifth slower than pages made as they are written.
    struct statfs fs {};
    if (size <= written_ || ::fstatfs(Fd(handle_), &fs) != 0 || fs.f_type == TMPFS_MAGIC)
        return;
    ::fallocate(Fd(handle_), FALLOC_FL_KEEP_SIZE, written_, size - written_);
}

std::optional<size_t> OutputFile::CopyFrom(const FileStream& source, int64_t position, size_t count)
{
    loff_t in = position;
    loff_t out = written_;
    const ssize_t n = ::copy_file_range(Fd(source.Handle()), &in, Fd(handle_), &out, count, 0);
    if (n >= 0) {
        written_ += n;
        return static_cast<size_t>(n);
    }
    const int err = errno;
    if (err == ENOSPC || err == EFBIG || err == EDQUOT || err == EROFS)
        throw FileWriteError(FileOperation::Write, Path(), err);
    // Not available here (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, ...), or an
    // error that plain reads and writes will attribute to one side.
    return std::nullopt;
}

void OutputFile::Commit(bool replace)
{
    const int dir = Fd(folder_->Handle());
    if (temporary_.empty()) {
        // Of no name yet: given its own straight away when that is free,
        // else a temporary one to be renamed over it as below.
        const int fd = Fd(handle_);
        int err = LinkUnnamed(fd, dir, name_.c_str());
        if (err == 0) {
            handle_ = -1;
            committed_ = true;
            // A failure the system gives only now (a network file system's
            // write): the file just named goes again.
            if (::close(fd) != 0 && errno != EINTR) {
                const int closing = errno;
                ::unlinkat(dir, name_.c_str(), 0);
                throw FileWriteError(FileOperation::Write, Path(), closing);
            }
            return;
        }
        if (err == EEXIST && replace)
            err = LinkUnderFreshName(fd, dir, temporary_);
        if (err != 0)
            throw FileCreateError(FileOperation::Create, Path(), err);
    }
    const int fd = Fd(std::exchange(handle_, -1));
    if (::close(fd) != 0 && errno != EINTR)
        throw FileWriteError(FileOperation::Write, Path(), errno);
    int result = 0;
    if (replace) {
        result = ::renameat(dir, temporary_.c_str(), dir, name_.c_str());
    } else {
        result = ::renameat2(dir, temporary_.c_str(), dir, name_.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a new link fails just as well
            // when the name is taken.
            result = ::linkat(dir, temporary_.c_str(), dir, name_.c_str(), 0);
            if (result == 0)
                ::unlinkat(dir, temporary_.c_str(), 0);
        }
    }
    if (result != 0) {
        const int err = errno;
        // A file there that will not go (a mount point, immutable, of
        // another user in a folder that keeps its files to their owners).
        struct stat st {};
        if (replace && ::fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            throw FileReplaceError(FileOperation::Create, Path(), err);
        throw FileCreateError(FileOperation::Create, Path(), err);
    }
    committed_ = true;
}


namespace {

// What stands at `name` in the folder `dir`: a link itself, not its target.
struct Found {
    FileStream::Status status;
    mode_t mode = 0;
};

std::optional<Found> FindAt(int dir, const std::string& name, const std::string& path)
{
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return Found{posix::StatusOf(st), st.st_mode};
    if (errno != ENOENT)
        throw FileCreateError(FileOperation::Create, path, errno);
    return std::nullopt;
}

// Raises the reason why what stands at the name of `path` (nothing, for
// `found` empty) may not be replaced; with `expected`, anything but that
// very file as it was.
void CheckReplaceable(const std::optional<Found>& found, const std::optional<FileVersion>& expected,
                      const std::string& path)
{
    if (expected && (!found || !S_ISREG(found->mode) || found->status.Version() != *expected))
        throw FileCreateError(FileOperation::Create, path, ErrorKind::Changed);
    if (found && S_ISDIR(found->mode))
        throw FileCreateError(FileOperation::Create, path, EISDIR);
    if (found && S_ISREG(found->mode) && found->status.Links > 1)
        throw FileCreateError(FileOperation::Create, path, ErrorKind::HardLinks);
}

// `path`, or where it leads when it is a symbolic link: the file it names,
// however many links lead there.
std::string FollowLinks(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) {
        if (errno == ENOENT)
            throw FileCreateError(FileOperation::Create, path, ErrorKind::DanglingLink);
        throw FileCreateError(FileOperation::Create, path, errno);
    }
    return real.get();
}

// Removes the file `name` in the folder `dir` if it is one a run of this
// program left there when it was killed: a regular file, ours, with no other
// name, and locked by no one (a named temporary is locked while written). A
// failure leaves it.
void RemoveLeftTemporary(int dir, const char* name)
{
    int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)  // a replaced archive's permissions may allow writing only
        fd = ::openat(dir, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    struct stat now {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        // Still the file at the name, as late as can be asked.
        && ::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        ::unlinkat(dir, name, 0);
    ::close(fd);
}

// Removes what runs of this program killed while they wrote left in the
// folder `dir`: files under its temporary names (".qovtmp-PID-N") whose
// process no longer runs, each only as RemoveLeftTemporary allows. Anything
// else, a name of the user's own that looks like one included, is left.
void RemoveLeftTemporaries(int dir)
{
    const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return;
    DIR* folder = ::fdopendir(listed);
    if (!folder) {
        ::close(listed);
        return;
    }
    const uint64_t self = CurrentProcessId();
    while (const dirent* item = ::readdir(folder)) {
        if (item->d_type != DT_REG && item->d_type != DT_UNKNOWN)
            continue;
        const std::optional<uint64_t> process = TemporaryNameProcess(item->d_name);
        if (process && *process != self && ProcessGone(*process))
            RemoveLeftTemporary(dir, item->d_name);
    }
    ::closedir(folder);
}

}  // namespace

std::string ReplacedFilePath(const std::string& path)
{
    return FollowLinks(path);
}

ReplacementFile::ReplacementFile(const std::string& path) : path_(path)
{
    const std::string target = FollowLinks(path);
    name_ = std::string(FileNameOf(target));
    const size_t folderLength = target.size() - name_.size();
    folder_ = folderLength > 0 ? target.substr(0, folderLength) : std::string(".");
    if (name_.empty())
        throw FileCreateError(FileOperation::Create, path_, EISDIR);
    // Held open, so the folder's entry can be put on the disk after the
    // rename; read access is what that asks.
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw FileCreateError(FileOperation::Create, path_, errno);
    try {
        const std::optional<Found> old = FindAt(dir, name_, path_);
        CheckReplaceable(old, std::nullopt, path_);
        // An archive-sized file an earlier run left may be what the disk
        // needs for this one.
        RemoveLeftTemporaries(dir);
        int fd = CreateUnnamed(dir);
        if (fd == -1) {
            fd = CreateTemporary(dir, temporary_);
            // Locked while written: not a file left behind, whatever its
            // name says of its process (another's, in a container, say).
            if (fd >= 0)
                ::flock(fd, LOCK_EX | LOCK_NB);
        }
        if (fd < 0)
            throw FileCreateError(FileOperation::Create, path_, errno);
        // Known by the name it is for: a write that fails names that file.
        stream_.emplace(FileStream::Adopt(fd, path_, true));
        if (old && S_ISREG(old->mode))
            ::fchmod(fd, old->mode & 07777);
    } catch (...) {
        ::close(dir);
        throw;
    }
    folderHandle_ = dir;
}

ReplacementFile::~ReplacementFile()
{
    const int dir = Fd(folderHandle_);
    if (!committed_) {
        stream_.reset();
        if (!temporary_.empty())
            ::unlinkat(dir, temporary_.c_str(), 0);
    }
    ::close(dir);
}

void ReplacementFile::Commit(const std::optional<FileVersion>& expected, const std::string& keepAs)
{
    const int dir = Fd(folderHandle_);
    // The data on the disk before a name leads to it.
    stream_->Sync();
    if (temporary_.empty()) {
        // The file of no name is given a temporary one only now, so the
        // swap below is as for a named file.
        if (const int err = LinkUnderFreshName(Fd(stream_->Handle()), dir, temporary_); err != 0)
            throw FileCreateError(FileOperation::Create, path_, err);
    }
    stream_->Close();
    const char* from = temporary_.c_str();
    const char* to = name_.c_str();
    // The two names swapped at once, then what came out looked at: the
    // very moment of the rename is when the file there is judged.
    if (::renameat2(dir, from, dir, to, RENAME_EXCHANGE) == 0) {
        try {
            CheckReplaceable(FindAt(dir, temporary_, path_), expected, path_);
        } catch (const PlatformError&) {
            if (::renameat2(dir, from, dir, to, RENAME_EXCHANGE) != 0) {
                // Not swapped back: both files are kept, ours at the name.
                committed_ = true;
                throw FileCreateError(FileOperation::Create, path_, errno);
            }
            throw;
        }
        if (keepAs.empty()) {
            ::unlinkat(dir, from, 0);
        } else if (::renameat2(dir, from, dir, keepAs.c_str(), RENAME_NOREPLACE) != 0) {
            // The file replaced could not be kept: put back, nothing replaced.
            const int keepErr = errno;
            if (::renameat2(dir, from, dir, to, RENAME_EXCHANGE) != 0) {
                committed_ = true;
                throw FileCreateError(FileOperation::Create, path_, errno);
            }
            throw FileCreateError(FileOperation::Create, (folder_ == "." ? std::string() : folder_) + keepAs, keepErr);
        }
    } else if (const int err = errno; err == ENOENT) {
        // Nothing at the name: nor anything put there meanwhile replaced
        // when a file was expected there.
        CheckReplaceable(std::nullopt, expected, path_);
        if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) != 0) {
            const int noReplace = errno;
            if (noReplace == EEXIST && expected)
                throw FileCreateError(FileOperation::Create, path_, ErrorKind::Changed);
            if (noReplace != EEXIST && noReplace != EINVAL && noReplace != ENOSYS)
                throw FileCreateError(FileOperation::Create, path_, noReplace);
            if (::renameat(dir, from, dir, to) != 0)
                throw FileCreateError(FileOperation::Create, path_, errno);
        }
    } else if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // A file system that cannot swap two names (some network and FUSE
        // ones), or a kernel before 3.15: the name is looked at just
        // before a plain rename, which leaves a moment between the two in
        // which a file put there would be replaced unseen.
        CheckReplaceable(FindAt(dir, name_, path_), expected, path_);
        // The file to be kept given its second name first, never over another.
        if (!keepAs.empty() && ::linkat(dir, to, dir, keepAs.c_str(), 0) != 0)
            throw FileCreateError(FileOperation::Create, (folder_ == "." ? std::string() : folder_) + keepAs, errno);
        if (::renameat(dir, from, dir, to) != 0) {
            const int renameErr = errno;
            if (!keepAs.empty())
                ::unlinkat(dir, keepAs.c_str(), 0);
            throw FileCreateError(FileOperation::Create, path_, renameErr);
        }
    } else {
        throw FileCreateError(FileOperation::Create, path_, err);
    }
    committed_ = true;
    // Till the folder's entry is on the disk too, a crash could bring back
    // the old file, or leave none. A file system that cannot sync folders
    // says EINVAL.
    if (::fsync(dir) != 0 && errno != EINVAL)
        throw FileWriteError(FileOperation::Write, path_, errno);
}

}  // namespace qov
