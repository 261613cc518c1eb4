#pragma once
// Runs the qov command in-process, as the tests do.

#include "archive/Analysis.h"
#include "cli/QovCommand.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qov::test {

struct QovResult {
    int code;
    std::string out;
    std::string err;
};

// `terminal`: standard error is a terminal (`escapes`: one that takes escape
// sequences); `outTerminal`: standard output is one.
inline QovResult Qov(const std::vector<std::string>& args, bool terminal = false, bool escapes = true,
                     bool outTerminal = false)
{
    std::ostringstream out, err;
    const int code = RunQov(args, out, err, terminal, false, escapes, outTerminal);
    return {code, out.str(), err.str()};
}

// Files below `root`, folders made as needed.
inline void MakeTree(const std::string& root, const std::map<std::string, std::string>& files)
{
    for (const auto& [rel, data] : files) {
        std::filesystem::create_directories(PathOf(root + "/" + rel).parent_path());
        WriteFile(root + "/" + rel, data);
    }
}

// The names an archive holds, as stored.
inline std::vector<std::string> Names(const std::string& archive)
{
    TArchiveState state;
    if (!AnalyseArchive(archive, state).Succeeded())
        return {"(not an archive)"};
    std::vector<std::string> names;
    for (const auto& e : state.EntryList)
        names.emplace_back(state.EntryList.NameText(e));
    return names;
}

}  // namespace qov::test
