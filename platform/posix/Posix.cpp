#include "platform/posix/Posix.h"

#include <cerrno>
#include <unistd.h>

namespace qov::posix {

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
