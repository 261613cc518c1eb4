#pragma once
// For the fuzz targets: the input as a file without touching the disk.

#include "platform/posix/Posix.h"

#include <cstddef>
#include <cstdint>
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

}  // namespace qov::fuzz
