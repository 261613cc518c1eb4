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
    bool errIsTerminal;   // progress lines may be drawn on err
    bool errTakesEscapes; // ...with escape sequences (not on an older Windows console)
    bool outIsTerminal;   // out is a terminal or a console, not a file or a pipe
};
StandardStreams OpenStandardStreams();

// Whether the program has a console window of its own that nothing else
// uses: started by a double click, not from a command prompt.
bool StartedInOwnConsole();
// Waits until a key is pressed on the console.
void WaitForKey();

}  // namespace qov
