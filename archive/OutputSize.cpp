/*
 * Adds up the sizes an export's entries declare and holds the sum first against a bound drawn from
 * the archive's size, then against the free disk space; the first limit passed gives the problem
 * returned.
 */
#include "archive/OutputSize.h"

#include "platform/Directories.h"

namespace qov {

int64_t DeclaredOutput(const TArchiveState& state, const std::vector<int32_t>* only)
{
    int64_t bytes = 0;
    const auto add = [&](const TArchiveEntry& e) {
        if (CheckEntryData(e, state.ArchiveSize) == EntryDamage::None)
            bytes += e.Size;
    };
    if (only) {
        // The indices are used unchecked, so each must lie within EntryList.
        for (int32_t i : *only)
            add(state.EntryList[size_t(i)]);
    } else {
        for (const TArchiveEntry& e : state.EntryList)
            add(e);
    }
    return bytes;
}

int64_t BelievableOutput(int64_t archiveSize)
{
    // A 100 MiB archive gets 800 MiB + 1024 MiB = 1824 MiB; the fixed part leaves even a tiny
    // archive 1 GiB.
    return 8 * archiveSize + (int64_t(1) << 30);
}

std::optional<TProblem> OutputSizeProblem(const TArchiveState& state, const std::vector<int32_t>* only,
                                          const std::string& exportDir)
{
    return OutputSizeProblem(state, only, exportDir, FreeDiskSpace(exportDir));
}

std::optional<TProblem> OutputSizeProblem(const TArchiveState& state, const std::vector<int32_t>* only,
                                          const std::string& exportDir, std::optional<int64_t> freeSpace)
{
    const int64_t declared = DeclaredOutput(state, only);
    if (declared > BelievableOutput(state.ArchiveSize)) {
        TProblem problem{TReason::OutputBeyondArchive, state.LoadedArchive};
        problem.Number = declared;
        // The archive's own size, not the bound that was passed.
        problem.Limit = state.ArchiveSize;
        return problem;
    }
    // A sum that exactly equals the free space still passes.
    if (freeSpace && declared > *freeSpace) {
        TProblem problem{TReason::OutputBeyondFreeSpace, exportDir};
        problem.Number = declared;
        problem.Limit = *freeSpace;
        return problem;
    }
    return std::nullopt;
}

}  // namespace qov
