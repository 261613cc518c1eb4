#pragma once
// What the POSIX side of the platform layer shares.

#include <cstddef>
#include <cstdint>

namespace qov::posix {

// Writes the `count` bytes at `data` to `fd` from `offset` on, in as many
// calls as it takes (a call may write part of them, or be interrupted by a
// signal), adding each call's bytes to `written`. Returns 0, or the errno of
// the failure (ENOSPC when a call writes nothing).
int WriteAllAt(int fd, int64_t offset, const void* data, size_t count, int64_t& written);

}  // namespace qov::posix
