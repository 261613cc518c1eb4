#include "cli/QovCommand.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "platform/System.h"

#include <ostream>

int main(int argc, char** argv)
{
    qov::ReuseFreedBlocks();
    const std::vector<std::string> args = qov::CommandLineArguments(argc, argv);
    const qov::StandardStreams streams = qov::OpenStandardStreams();
    if (args.empty() && qov::StartedInOwnConsole()) {
        // Double-clicked: a window that would flash away says how to use it.
        streams.out << qov::kOpenedByDoubleClick << std::flush;
        qov::WaitForKey();
        return 0;
    }
    const int code =
        qov::RunQov(args, streams.out, streams.err, streams.errIsTerminal, true, streams.errTakesEscapes,
                    streams.outIsTerminal);
    streams.out.flush();
    streams.err.flush();
    if (qov::InterruptSignal() != 0)
        qov::ExitForInterrupt();
    return code;
}
