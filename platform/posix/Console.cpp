#include "platform/Console.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace qov {

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

StandardStreams OpenStandardStreams()
{
    // Past a file-size limit, a write should fail with EFBIG and be
    // reported, not kill the process halfway through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    std::ios::sync_with_stdio(false);
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return {std::cout, std::cerr, terminal, terminal, ::isatty(STDOUT_FILENO) == 1};
}

bool StartedInOwnConsole()
{
    return false;  // a terminal here is always the user's own
}

void WaitForKey() {}

}  // namespace qov
