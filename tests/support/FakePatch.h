#pragma once
// A stand-in for archive/Patch.h's functions, for the tests of what calls
// them (the window's handlers, the patcher): it answers as told and
// remembers how it was called. Applied, it puts a given archive in place of
// the one patched and keeps that one as ARCHIVE.bak (ARCHIVE.bak2... when
// taken), as the library does; restored, it puts the backup back.

#include "archive/Patch.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace qov::test {

struct FakePatches {
    struct Call {
        std::string Function;     // "ReadPatchSummary", "CreatePatch", "ApplyPatch", "RestoreBackup"
        std::string Archive{};    // the original (CreatePatch) or the archive patched or restored
        std::string Other{};      // the modified (CreatePatch), the patch (ApplyPatch), the backup (RestoreBackup)
        std::string Output{};     // the patch written (CreatePatch)
        bool SkipConflicts = false;
        std::string Encoding{};
    };
    // What every patch says of itself; a patch read raises `damaged`, when set.
    TPatchSummary Summary;
    std::optional<TProblem> Damaged;
    // What each ApplyPatch comes to, in order (Applied when none is left),
    // the conflicts it names, and the archive an applied patch gives.
    std::deque<TPatchApplyResult::TOutcome> Outcomes;
    std::vector<TPatchConflict> Conflicts;
    std::string Result;
    std::vector<Call> Calls;
    // The functions called, in order.
    std::vector<std::string> Functions() const;
};

// The one stand-in, as fresh before each test.
FakePatches& Patches();
void ResetPatches();

}  // namespace qov::test
