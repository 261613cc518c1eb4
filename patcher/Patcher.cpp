/*
 * Finds the archive a patch names in the program's own folder and applies the patch to it without
 * a window; the command line is parsed apart from that. With no archive given, ApplySilently reads
 * the patch's summary, passes its MadeAgainst to ArchiveBeside, and turns the outcome of
 * ApplyPatch into an exit status through PatcherExitOf. An exception on that path ends as
 * kPatcherRefused.
 */
#include "patcher/Patcher.h"

#include "platform/Paths.h"

#include <algorithm>

namespace qov {

std::optional<TPatcherStart> ParsePatcherArguments(const std::vector<std::string>& arguments)
{
    TPatcherStart start;
    for (const std::string& argument : arguments) {
        // An empty argument passes none of these tests and is refused, as a second archive is.
        if (argument == "/S" || argument == "/s")
            start.Silent = true;
        else if (!argument.empty() && argument[0] == '/' && argument.size() == 2)
            return std::nullopt;  // a switch of no meaning here (a path is longer than "/x")
        else if (start.Archive.empty() && !argument.empty())
            start.Archive = argument;
        else
            return std::nullopt;
    }
    return start;
}

std::optional<std::string> ArchiveBeside(const std::string& program, const std::string& madeAgainst)
{
    // The cast keeps bytes of 0x80 and up, negative where char is signed, from counting as control
    // characters.
    if (madeAgainst.empty() || madeAgainst == "." || madeAgainst == ".."
        || madeAgainst.find_first_of("/\\") != std::string::npos || RefusedName(madeAgainst)
        || std::any_of(madeAgainst.begin(), madeAgainst.end(), [](char c) { return (unsigned char)c < 0x20; }))
        return std::nullopt;
    // For "C:\g\p.exe" the folder is "C:\g\"; a program without a folder gives the bare name.
    const std::string_view name = FileNameOf(program);
    std::string folder = program.substr(0, program.size() - name.size());
    if (folder.empty())
        return madeAgainst;
    folder.pop_back();  // its separator; PathBelow puts one back
    return PathBelow(folder, madeAgainst);
}

int PatcherExitOf(const TPatchApplyResult& result)
{
    switch (result.Outcome) {
    case TPatchApplyResult::TOutcome::Applied:
    case TPatchApplyResult::TOutcome::AlreadyApplied: return kPatcherApplied;
    case TPatchApplyResult::TOutcome::Conflicts:
    case TPatchApplyResult::TOutcome::AppliedSkipping: return kPatcherConflicts;
    }
    return kPatcherRefused;
}

int ApplySilently(const std::string& program, const std::optional<TPatchSource>& patch, const std::string& archive)
{
    if (!patch)
        return kPatcherRefused;
    try {
        std::string target = archive;
        if (target.empty()) {
            const auto beside = ArchiveBeside(program, ReadPatchSummary(*patch, {}).MadeAgainst);
            if (!beside)
                return kPatcherRefused;
            target = *beside;
        }
        return PatcherExitOf(ApplyPatch(target, *patch, {}, {}));
    } catch (...) {
        return kPatcherRefused;  // a damaged patch, an archive that cannot be read or written
    }
}

}  // namespace qov
