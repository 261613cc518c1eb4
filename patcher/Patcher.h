#pragma once
// The players' patcher's behaviour, free of any toolkit: what it was
// started with, where the archive it patches is, and a silent run. Its
// window (win32/) and the tests build on this.

#include "archive/Patch.h"

#include <optional>
#include <string>
#include <vector>

namespace qov {

// "qov-patcher.exe [/S [ARCHIVE]]": with /S no window; ARCHIVE the archive
// to patch (else the one beside the patcher).
struct TPatcherStart {
    bool Silent = false;
    std::string Archive;
};
// The arguments after the program's own name; nothing when they make no
// sense (an unknown switch, more than one archive).
std::optional<TPatcherStart> ParsePatcherArguments(const std::vector<std::string>& arguments);

// Where the archive the patch was made against stands beside the patcher
// `program`: its folder and the name the patch gives. Nothing when the
// name is no plain file name of this system (empty, with a separator, `.`
// or `..`, or one the system would not store): a patch is untrusted.
std::optional<std::string> ArchiveBeside(const std::string& program, const std::string& madeAgainst);

// The exit status of a patch applied, as `qov patch apply` gives it: 0
// applied (or already applied), 1 not applied for conflicts (or applied
// without them); a patch or an archive refused is 2.
enum TPatcherExit { kPatcherApplied = 0, kPatcherConflicts = 1, kPatcherRefused = 2 };
int PatcherExitOf(const TPatchApplyResult& result);

// The patcher run with /S: the patch it carries (`patch`) applied to
// `archive` (or, when empty, the one beside `program`), in place, the
// original kept. The exit status.
int ApplySilently(const std::string& program, const std::optional<TPatchSource>& patch, const std::string& archive);

}  // namespace qov
