/*
 * Turns the differences between an archive and a folder into a list of edits for CreatePatch. The
 * folder is first read into a plan, which must get past the caller's review and then the refusal
 * check. The edits hold only places in the plan's source, so the plan has to live until the patch
 * is written.
 */
#include "content/PatchFolder.h"

#include "archive/PackPlan.h"
#include "content/WorkingFolder.h"
#include "platform/Paths.h"
#include "platform/SourceTree.h"

namespace qov {

std::optional<TPatchSummary> CreatePatchFromFolder(const TArchiveState& original, const std::string& folder,
                                                   const std::string& output, const TextCodec& codec,
                                                   const std::function<bool(const TPackPlan&)>& review,
                                                   const TWork& work)
{
    const std::unique_ptr<SourceFolder> root = SourceFolder::Open(folder);
    // Never written into the folder it is made from: it would be read as
    // part of it next time, or take the place of one of its files.
    {
        const std::string_view name = FileNameOf(output);
        const std::string above = output.substr(0, output.size() - name.size());
        // The parent is resolved because the output itself may not exist yet; a bare "a.patch"
        // leaves `above` empty, so "." takes its place.
        const std::optional<std::string> parent = ResolvedPath(above.empty() ? "." : above);
        const std::optional<std::string> read = ResolvedPath(folder);
        if (parent && read && PathIsBelow(PathBelow(*parent, name), *read))
            throw ProblemError({.Reason = TReason::OutputIsInput, .Path = output, .Text = folder});
    }
    const TWorkingFolder rule(codec);
    const std::unique_ptr<TPackPlan> plan = ReadWorkingFolder(original, *root, codec, rule, work);
    if (review && !review(*plan))
        return std::nullopt;
    // A review that returns true does not waive refusals: the first one still throws, before
    // CreatePatch is called.
    for (const TPackProblem& problem : plan->Problems())
        if (problem.Refusal)
            throw ProblemError(problem.Problem);
    TPatchModified modified;
    modified.Source = &plan->Source();
    modified.Path = folder;
    // An entry of another fate adds no edit; -1 fills the side an edit lacks, such as a removed
    // entry's output.
    for (const TFolderEntry& entry : plan->FolderEntries()) {
        if (entry.Fate == TFolderEntry::TFate::Edited)
            modified.Edits.push_back({TPatchModified::TKind::Changed, entry.Index, entry.Output});
        else if (entry.Fate == TFolderEntry::TFate::Missing)
            modified.Edits.push_back({TPatchModified::TKind::Removed, entry.Index, -1});
    }
    for (size_t place : plan->NewEntries())
        modified.Edits.push_back({TPatchModified::TKind::Added, -1, int64_t(place)});
    return CreatePatch(original, modified, output, codec, work);
}

}  // namespace qov
