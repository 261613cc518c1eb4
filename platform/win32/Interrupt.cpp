#include "platform/Interrupt.h"
#include "platform/win32/Win32.h"

#include <atomic>
#include <csignal>

namespace qov {
namespace {

std::atomic<int> g_signal{0};

BOOL WINAPI OnControl(DWORD event)
{
    int none = 0;
    g_signal.compare_exchange_strong(none, event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

}  // namespace

void CatchInterrupts()
{
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

int InterruptSignal()
{
    return g_signal.load(std::memory_order_relaxed);
}

void ExitForInterrupt()
{
    // What a console program ended by Ctrl+C reports.
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace qov
