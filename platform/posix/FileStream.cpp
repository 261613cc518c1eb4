#include "platform/FileStream.h"

#include "platform/PlatformError.h"
#include "platform/posix/Posix.h"

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <linux/magic.h>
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

}  // namespace

FileStream::FileStream(std::string path, FileMode mode) : path_(std::move(path))
{
    if (mode == FileMode::OpenRead) {
        // O_NONBLOCK keeps a FIFO given as the archive from blocking the open;
        // only regular files are accepted below.
        handle_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (handle_ < 0)
            throw FileOpenError(FileOperation::Open, path_, errno);
        struct stat st {};
        if (::fstat(Fd(handle_), &st) != 0) {
            const int err = errno;
            ::close(Fd(handle_));
            throw FileOpenError(FileOperation::Open, path_, err);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(Fd(handle_));
            handle_ = -1;
            if (S_ISDIR(st.st_mode))
                throw FileOpenError(FileOperation::Open, path_, EISDIR);
            throw FileOpenError(FileOperation::Open, path_, ErrorKind::NotRegularFile);
        }
    } else {
        const int extra = mode == FileMode::Create ? O_TRUNC : O_EXCL;
        handle_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | extra | O_CLOEXEC, 0666);
        if (handle_ < 0)
            throw FileCreateError(FileOperation::Create, path_, errno);
        writable_ = true;
    }
}

void FileStream::Release(intptr_t handle) noexcept
{
    ::close(Fd(handle));
}

FileStream::Status FileStream::Stat() const
{
    struct stat st {};
    if (::fstat(Fd(handle_), &st) != 0)
        throw FileReadError(FileOperation::Read, path_, errno);
    return posix::StatusOf(st);
}

size_t FileStream::ReadSome(void* buffer, size_t count)
{
    for (;;) {
        const ssize_t n = ::pread(Fd(handle_), buffer, count, static_cast<off_t>(position_));
        if (n >= 0) {
            position_ += n;
            return static_cast<size_t>(n);
        }
        if (errno != EINTR)
            throw FileReadError(FileOperation::Read, path_, errno);
    }
}

size_t FileStream::ReadAt(int64_t position, void* buffer, size_t count) const
{
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(Fd(handle_), out + done, count - done, static_cast<off_t>(position) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileReadError(FileOperation::Read, path_, errno);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void FileStream::Write(const void* buffer, size_t count)
{
    if (const int err = posix::WriteAllAt(Fd(handle_), position_, buffer, count, position_))
        throw FileWriteError(FileOperation::Write, path_, err);
}

void FileStream::Reserve(int64_t size)
{
    struct statfs fs {};
    if (size <= position_ || ::fstatfs(Fd(handle_), &fs) != 0 || fs.f_type == TMPFS_MAGIC)
        return;
    ::fallocate(Fd(handle_), FALLOC_FL_KEEP_SIZE, position_, size - position_);
}

void FileStream::Sync()
{
    if (::fsync(Fd(handle_)) != 0)
        throw FileWriteError(FileOperation::Write, path_, errno);
}

void FileStream::Close()
{
    if (handle_ < 0)
        return;
    const int fd = Fd(std::exchange(handle_, -1));
    if (::close(fd) != 0 && writable_ && errno != EINTR)
        throw FileWriteError(FileOperation::Write, path_, errno);
}

std::optional<std::string> ReadToEnd(const std::string& path, size_t limit)
{
    // Opened to wait for a pipe's writer, as a program reading one does.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileOpenError(FileOperation::Open, path, errno);
    FileStream file = FileStream::Adopt(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw FileOpenError(FileOperation::Open, path, errno);
    if (S_ISDIR(st.st_mode))
        throw FileOpenError(FileOperation::Open, path, EISDIR);
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileReadError(FileOperation::Read, path, errno);
        }
        if (n == 0)
            return data;
        if (size_t(n) > limit - data.size())
            return std::nullopt;
        data.append(buffer, size_t(n));
    }
}

}  // namespace qov
