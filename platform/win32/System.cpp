#include "platform/System.h"
#include "platform/win32/Win32.h"

namespace qov {

uint64_t CurrentProcessId()
{
    return ::GetCurrentProcessId();
}

int64_t PhysicalMemoryBytes()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status))
        return 0;
    return int64_t(status.ullTotalPhys);
}

int64_t RaiseOpenFileLimit()
{
    // Handles are not counted against a small limit here.
    return 1 << 16;
}

void AdviseLargeBlock(const void*, size_t)
{
    // Large pages need a privilege ordinary users lack: nothing to hint.
}

}  // namespace qov
