#include "platform/posix/Posix.h"

#include <cerrno>
#include <unistd.h>

namespace qov::posix {

FileIdentity IdentityOf(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

FileStream::Status StatusOf(const struct stat& st)
{
    FileStream::Status status;
    status.Identity = IdentityOf(st);
    status.Size = static_cast<int64_t>(st.st_size);
    status.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.Links = static_cast<uint64_t>(st.st_nlink);
    return status;
}

int WriteAllAt(int fd, int64_t offset, const void* data, size_t count, int64_t& written)
{
    const auto* in = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, in + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        done += static_cast<size_t>(n);
        written += n;
    }
    return 0;
}

}  // namespace qov::posix
