#pragma once
// The program's arguments and standard streams, as this system gives them:
// arguments as UTF-8, whatever the console's code page; output that is a
// console gets its text as the console wants it, output that is a file or a
// pipe gets UTF-8 bytes exactly as written.

#include <iosfwd>
#include <string>
#include <vector>

namespace qov {

std::vector<std::string> CommandLineArguments(int argc, char** argv);

struct StandardStreams {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal;  // progress lines may be drawn on err
};
StandardStreams OpenStandardStreams();

}  // namespace qov
