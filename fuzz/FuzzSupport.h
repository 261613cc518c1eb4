#pragma once
// For the fuzz targets: the input as a file without touching the disk, and
// a folder of their own for what they write.

#include "platform/posix/Posix.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace qov::fuzz {

// The bytes as a file in memory, reachable by path.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size)
    {
        fd_ = ::memfd_create("qov-fuzz", MFD_CLOEXEC);
        if (fd_ < 0)
            throw std::runtime_error("memfd_create failed");
        int64_t written = 0;
        if (posix::WriteAllAt(fd_, 0, data, size, written) != 0)
            throw std::runtime_error("write to memfd failed");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// A folder of this run's own (in memory where /dev/shm is), removed at exit.
// Never destroyed, so the removal at exit can still name it.
inline const std::filesystem::path& Sandbox()
{
    static const std::filesystem::path* path = [] {
        namespace fs = std::filesystem;
        const char* shm = "/dev/shm";
        std::string pattern = (fs::exists(shm) ? fs::path(shm) : fs::temp_directory_path()) / "qov-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Sandbox(), ec);
        });
        return new fs::path(pattern);
    }();
    return *path;
}

}  // namespace qov::fuzz
