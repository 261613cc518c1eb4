#include "platform/System.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <malloc.h>
#include <csignal>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace qov {

uint64_t CurrentProcessId()
{
    return uint64_t(::getpid());
}

bool ProcessGone(uint64_t id)
{
    // 0 and what pid_t cannot hold name no process: kill would read them
    // as groups, or as another number.
    if (id == 0 || id > uint64_t(INT_MAX))
        return false;
    return ::kill(pid_t(id), 0) != 0 && errno == ESRCH;
}

std::string ExecutablePath()
{
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || size_t(length) >= path.size())
        return {};
    path.resize(size_t(length));
    return path;
}

int64_t PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return int64_t(pages) * int64_t(pageSize);
}

int UsableProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

int64_t RaiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? INT64_MAX : int64_t(limit.rlim_cur);
}

void AdviseLargeBlock(const void* data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    // Only whole pages inside the block; a large page needs 2 MiB of them.
    constexpr size_t kLargePage = size_t(2) << 20;
    if (bytes < 2 * kLargePage)
        return;
    const auto pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = (uintptr_t(data) + pageSize - 1) / pageSize * pageSize;
    const auto end = (uintptr_t(data) + bytes) / pageSize * pageSize;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint: its failure changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

void ReuseFreedBlocks()
{
    // Hints to the C library's allocator: a failure changes nothing.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace qov
