/*
 * Stands in for the patch functions: what they are asked is noted in one shared FakePatches, and
 * what they answer comes from the same object. Reading, creating and applying throw `Damaged` when
 * it is set, after noting the call. ApplyPatch and RestoreBackup really move files, and FindBackup
 * looks only at the disk, so the three agree without further state. The object outlives a test,
 * hence ResetPatches between tests.
 */
#include "tests/support/FakePatch.h"

#include "archive/Analysis.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <filesystem>

namespace qov {
namespace test {

FakePatches& Patches()
{
    static FakePatches patches;
    return patches;
}

void ResetPatches()
{
    // Assigns into the same object, so a reference got earlier from Patches() stays valid and sees
    // the cleared state.
    Patches() = FakePatches();
}

std::vector<std::string> FakePatches::Functions() const
{
    std::vector<std::string> names;
    for (const Call& call : Calls)
        names.push_back(call.Function);
    return names;
}

}  // namespace test

using test::Patches;

TPatchSummary ReadPatchSummary(const TPatchSource& patch, const TWork&)
{
    // Noted before the throw, so a call that fails still appears in `Calls`.
    Patches().Calls.push_back({"ReadPatchSummary", {}, patch.Path});
    if (Patches().Damaged)
        throw ProblemError(*Patches().Damaged);
    return Patches().Summary;
}

TPatchSummary CreatePatch(const std::string& original, const std::string& modified, const std::string& output,
                          const TPatchCreateOptions& options, const TWork&)
{
    Patches().Calls.push_back({"CreatePatch", original, modified, output, false, options.Encoding});
    if (Patches().Damaged)
        throw ProblemError(*Patches().Damaged);
    // Reached only when nothing was thrown: a failed creation leaves the output path untouched.
    test::WriteFile(output, "a patch");
    return Patches().Summary;
}

TPatchSummary CreatePatch(const TArchiveState& original, const TPatchModified& modified, const std::string& output,
                          const TextCodec& codec, const TWork&)
{
    // Noted under the same name and in the same fields as the overload that takes paths, so a test
    // checks both alike.
    Patches().Calls.push_back({"CreatePatch", original.LoadedArchive, modified.Path, output, false, codec.Name()});
    if (Patches().Damaged)
        throw ProblemError(*Patches().Damaged);
    test::WriteFile(output, "a patch");
    return Patches().Summary;
}

// Every file the window is given as a patch is taken as one here.
bool BeginsAsPatch(const std::string&)
{
    return true;
}

std::string FindBackup(const std::string& archive)
{
    std::string newest;
    // Follows the unbroken run .bak, .bak2, .bak3 and stops at the first gap: with .bak and .bak3
    // on disk the answer is .bak. Without a .bak it is empty.
    for (int n = 1; n < 100; ++n) {
        const std::string backup = archive + ".bak" + (n == 1 ? std::string() : std::to_string(n));
        if (!test::Exists(backup))
            break;
        newest = backup;
    }
    return newest;
}

TPatchApplyResult ApplyPatch(const std::string& archive, const TPatchSource& patch, const TPatchApplyOptions& options,
                             const TWork& work)
{
    Patches().Calls.push_back({"ApplyPatch", archive, patch.Path, options.Output, options.SkipConflicts});
    if (Patches().Damaged)
        throw ProblemError(*Patches().Damaged);
    using TOutcome = TPatchApplyResult::TOutcome;
    TPatchApplyResult result;
    if (!Patches().Outcomes.empty()) {
        result.Outcome = Patches().Outcomes.front();
        Patches().Outcomes.pop_front();
    }
    // Both calls come before any file is touched, so if one of them throws, the archive is still
    // in place.
    work.Report(1, 0);
    work.Breathe();
    if (result.Outcome == TOutcome::Conflicts || result.Outcome == TOutcome::AppliedSkipping)
        result.Conflicts = Patches().Conflicts;
    // These two outcomes change nothing on disk and leave `Written` and `Backup` as they were
    // made.
    if (result.Outcome == TOutcome::Conflicts || result.Outcome == TOutcome::AlreadyApplied)
        return result;
    // Never over an earlier backup.
    std::string backup = archive + ".bak";
    // With .bak and .bak2 taken, n = 2 gives .bak2, n = 3 gives .bak3, and the loop ends there.
    for (int n = 2; test::Exists(backup); ++n)
        backup = archive + ".bak" + std::to_string(n);
    // The move must come first, or the write would truncate the archive that the backup is meant
    // to keep. `Result` is the path of a readable file, not its bytes.
    test::RenameFile(archive, backup);
    test::WriteFile(archive, test::ReadFile(Patches().Result));
    result.Written = archive;
    result.Backup = backup;
    return result;
}

void RestoreBackup(const std::string& archive, const std::string& backup)
{
    Patches().Calls.push_back({"RestoreBackup", archive, backup});
    // The rename replaces the patched archive and uses the backup up, so FindBackup no longer
    // finds it.
    test::RenameFile(backup, archive);
}

}  // namespace qov
