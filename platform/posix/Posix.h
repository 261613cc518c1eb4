#pragma once
// What the POSIX side of the platform layer shares: what stat says of a
// file, and writes that finish.

#include "platform/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

namespace qov::posix {

// Which file it is: its device and inode.
FileIdentity IdentityOf(const struct stat& st);
// What the file layer keeps of it.
FileStream::Status StatusOf(const struct stat& st);

// Writes the `count` bytes at `data` to `fd` from `offset` on, in as many
// calls as it takes (a call may write part of them, or be interrupted by a
// signal), adding each call's bytes to `written`. Returns 0, or the errno of
// the failure (ENOSPC when a call writes nothing).
int WriteAllAt(int fd, int64_t offset, const void* data, size_t count, int64_t& written);

}  // namespace qov::posix
