#include "platform/FileStream.h"

#include "platform/PlatformError.h"

#include <utility>

// What is the same on every system; the rest is in posix/ and win32/.

namespace qov {

FileStream::~FileStream()
{
    if (handle_ != -1)
        Release(handle_);
}

FileStream::FileStream(FileStream&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)),
      writable_(other.writable_), position_(other.position_)
{
}

FileStream& FileStream::operator=(FileStream&& other) noexcept
{
    if (this != &other) {
        if (handle_ != -1)
            Release(handle_);
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, -1);
        writable_ = other.writable_;
        position_ = other.position_;
    }
    return *this;
}

FileStream FileStream::Adopt(intptr_t handle, std::string path, bool writable)
{
    FileStream stream;
    stream.path_ = std::move(path);
    stream.handle_ = handle;
    stream.writable_ = writable;
    return stream;
}

int64_t FileStream::Size() const
{
    return Stat().Size;
}

void FileStream::Seek(int64_t position)
{
    if (position < 0)
        throw FileReadError(FileOperation::Read, path_, ErrorKind::Other);
    position_ = position;
}

size_t FileStream::Read(void* buffer, size_t count)
{
    const size_t got = ReadAt(position_, buffer, count);
    position_ += static_cast<int64_t>(got);
    return got;
}

}  // namespace qov
