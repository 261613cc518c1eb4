#pragma once
// The `qov` command. RunQov is the whole program minus the process: tests
// call it with their own streams.

#include <iosfwd>
#include <string>
#include <vector>

namespace qov {

// How a command ended, as the program's exit status.
enum class ExitCode : int {
    Ok = 0,
    Incomplete = 1,  // finished, but some entries were not written, or the archive is damaged
    Failed = 2,      // usage error, unreadable or invalid archive, I/O failure
};
inline constexpr int kExitOk = int(ExitCode::Ok);
inline constexpr int kExitIncomplete = int(ExitCode::Incomplete);
inline constexpr int kExitFailed = int(ExitCode::Failed);

// `args` are the arguments after the program name. Progress lines are drawn
// on `err` only when `errIsTerminal`; `outIsTerminal` says that `out` is a
// terminal, where `cat` writes no binary data. With `handleInterrupts`, the commands
// that write files catch Ctrl+C and termination requests, stop, and remove
// what they had not finished; the caller then ends the program as the
// request would have (ExitForInterrupt).
// What qov says, in Chinese and English, when it is started by a double click.
extern const char* const kOpenedByDoubleClick;

int RunQov(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal = false,
           bool handleInterrupts = false, bool errTakesEscapes = true, bool outIsTerminal = false);

}  // namespace qov
