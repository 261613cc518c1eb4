#include "platform/System.h"
#include "platform/win32/Win32.h"

#include <algorithm>
#include <bit>
#include <thread>

namespace qov {

uint64_t CurrentProcessId()
{
    return ::GetCurrentProcessId();
}

bool ProcessGone(uint64_t id)
{
    if (id == 0 || id > UINT32_MAX)
        return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such process; refused means there is one
    // A process that has ended lives on as long as a handle names it.
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

std::string ExecutablePath()
{
    // Long paths too: the buffer grows till the name fits.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::wstring path(size, L'\0');
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
        if (length == 0)
            return {};
        if (length < size) {
            path.resize(length);
            return win32::Narrow(path);
        }
    }
    return {};
}

int64_t PhysicalMemoryBytes()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status))
        return 0;
    return int64_t(status.ullTotalPhys);
}

int UsableProcessors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return std::popcount(static_cast<unsigned long long>(process));
    return int(std::max(std::thread::hardware_concurrency(), 1u));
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

void ReuseFreedBlocks()
{
    // The system's heap keeps freed blocks for the next as it is.
}

}  // namespace qov
