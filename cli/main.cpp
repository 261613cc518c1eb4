#include "cli/QovCommand.h"
#include "platform/Interrupt.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Past a file-size limit, a write should fail with EFBIG and be reported,
    // not kill the process halfway through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = qov::RunQov(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, true);
    if (qov::InterruptSignal() != 0) {
        std::cout.flush();
        std::cerr.flush();
        qov::ExitForInterrupt();
    }
    return code;
}
