#include "platform/FileStream.h"

#include "platform/PlatformError.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace qov {
namespace {

HANDLE H(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

constexpr intptr_t kNoHandle = -1;  // INVALID_HANDLE_VALUE

}  // namespace

FileStream::FileStream(std::string path, FileMode mode) : path_(std::move(path))
{
    const std::wstring wide = win32::LongPath(path_);
    if (mode == FileMode::OpenRead) {
        // Others may read the archive meanwhile, as Windows programs expect.
        HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw FileOpenError(FileOperation::Open, path_, int(::GetLastError()));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(h, &info) || ::GetFileType(h) != FILE_TYPE_DISK) {
            ::CloseHandle(h);
            throw FileOpenError(FileOperation::Open, path_, ErrorKind::NotRegularFile);
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ::CloseHandle(h);
            throw FileOpenError(FileOperation::Open, path_, ErrorKind::IsAFolder);
        }
        handle_ = reinterpret_cast<intptr_t>(h);
    } else {
        const DWORD disposition = mode == FileMode::Create ? CREATE_ALWAYS : CREATE_NEW;
        HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw FileCreateError(FileOperation::Create, path_, int(::GetLastError()));
        handle_ = reinterpret_cast<intptr_t>(h);
        writable_ = true;
    }
}

void FileStream::Release(intptr_t handle) noexcept
{
    ::CloseHandle(H(handle));
}

FileStream::Status FileStream::Stat() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(H(handle_), &info))
        throw FileReadError(FileOperation::Read, path_, int(::GetLastError()));
    return win32::StatusOf(info);
}

size_t FileStream::ReadSome(void* buffer, size_t count)
{
    OVERLAPPED at{};
    at.Offset = DWORD(uint64_t(position_));
    at.OffsetHigh = DWORD(uint64_t(position_) >> 32);
    DWORD got = 0;
    if (!::ReadFile(H(handle_), buffer, DWORD(std::min<size_t>(count, win32::kMaxRequest)), &got, &at)) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_HANDLE_EOF)
            throw FileReadError(FileOperation::Read, path_, int(err));
        got = 0;
    }
    position_ += got;
    return got;
}

size_t FileStream::ReadAt(int64_t position, void* buffer, size_t count) const
{
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const uint64_t where = uint64_t(position) + done;
        OVERLAPPED at{};
        at.Offset = DWORD(where);
        at.OffsetHigh = DWORD(where >> 32);
        DWORD got = 0;
        if (!::ReadFile(H(handle_), out + done, DWORD(std::min<size_t>(count - done, win32::kMaxRequest)), &got, &at)) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_HANDLE_EOF)
                break;
            throw FileReadError(FileOperation::Read, path_, int(err));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void FileStream::Reserve(int64_t)
{
    // NTFS finds room for a file as it grows well enough.
}

void FileStream::Write(const void* buffer, size_t count)
{
    if (const DWORD err = win32::WriteAllAt(H(handle_), position_, buffer, count, position_))
        throw FileWriteError(FileOperation::Write, path_, int(err));
}

void FileStream::Sync()
{
    if (!::FlushFileBuffers(H(handle_)))
        throw FileWriteError(FileOperation::Write, path_, int(::GetLastError()));
}

void FileStream::Close()
{
    if (handle_ == kNoHandle)
        return;
    const HANDLE h = H(std::exchange(handle_, kNoHandle));
    if (!::CloseHandle(h) && writable_)
        throw FileWriteError(FileOperation::Write, path_, int(::GetLastError()));
}

std::optional<std::string> ReadToEnd(const std::string& path, size_t limit)
{
    win32::Handle h(::CreateFileW(win32::LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.Valid())
        throw FileOpenError(FileOperation::Open, path, int(::GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(h.Get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw FileOpenError(FileOperation::Open, path, ErrorKind::IsAFolder);
    std::string data;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(h.Get(), buffer, DWORD(sizeof buffer), &got, nullptr)) {
            // A pipe whose writer is done ends so.
            const DWORD err = ::GetLastError();
            if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF)
                return data;
            throw FileReadError(FileOperation::Read, path, int(err));
        }
        if (got == 0)
            return data;
        if (got > limit - data.size())
            return std::nullopt;
        data.append(buffer, got);
    }
}

}  // namespace qov
