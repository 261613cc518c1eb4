#include "cli/QovCommand.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"

#include <ostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> args = qov::CommandLineArguments(argc, argv);
    const qov::StandardStreams streams = qov::OpenStandardStreams();
    const int code = qov::RunQov(args, streams.out, streams.err, streams.errIsTerminal, true);
    streams.out.flush();
    streams.err.flush();
    if (qov::InterruptSignal() != 0)
        qov::ExitForInterrupt();
    return code;
}
