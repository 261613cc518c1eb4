#pragma once
// Runs a program of ours as its own process, as a user or a script would.

#include <functional>
#include <string>
#include <vector>

namespace qov::test {

struct ProcessResult {
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    std::string out;
    std::string err;
};

// Runs `program` with `args` and waits for it. `inChild` runs in the child
// before the program starts (limits, say); `whileRunning` runs in the parent
// once the child has started, given its process id.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::function<void()>& inChild = {},
                         const std::function<void(int pid)>& whileRunning = {});

// The `qov` command built beside the tests.
const std::string& QovProgram();

}  // namespace qov::test
