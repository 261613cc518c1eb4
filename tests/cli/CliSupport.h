#pragma once
// Runs the qov command in-process, as the tests do.

#include "cli/QovCommand.h"

#include <sstream>
#include <string>
#include <vector>

namespace qov::test {

struct QovResult {
    int code;
    std::string out;
    std::string err;
};

inline QovResult Qov(const std::vector<std::string>& args, bool terminal = false)
{
    std::ostringstream out, err;
    const int code = RunQov(args, out, err, terminal);
    return {code, out.str(), err.str()};
}

}  // namespace qov::test
