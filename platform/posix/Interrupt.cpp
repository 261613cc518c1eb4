#include "platform/Interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace qov {
namespace {

std::atomic<int> g_signal{0};

extern "C" void OnSignal(int signal)
{
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
}

}  // namespace

void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int InterruptSignal()
{
    return g_signal.load(std::memory_order_relaxed);
}

void ExitForInterrupt()
{
    const int signal = InterruptSignal();
    if (signal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    std::_Exit(128 + signal);
}

}  // namespace qov
