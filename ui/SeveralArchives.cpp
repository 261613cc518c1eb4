#include "ui/SeveralArchives.h"

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "archive/Grading.h"
#include "archive/OutputSize.h"
#include "platform/OutputTree.h"
#include "platform/Paths.h"
#include "ui/Naming.h"

#include <set>

namespace qov {

TBatchExport ExportSeveral(const std::vector<std::string>& archives, const std::string& target, const TextCodec& codec,
                           const std::function<void(size_t i)>& starting,
                           const std::function<TWork(int64_t entries)>& work,
                           const std::function<bool(size_t i, const TProblem& problem)>& anyway)
{
    const OutputFolderRef root = OutputFolder::OpenRoot(target);
    TBatchExport batch;
    std::set<std::string> used;
    for (size_t i = 0; i < archives.size(); ++i) {
        if (batch.Stopped) {
            batch.NotReached.push_back(archives[i]);
            continue;
        }
        starting(i);
        TArchiveExport& result = batch.Archives.emplace_back();
        result.Archive = archives[i];
        const std::string folder = FolderNameFor(archives[i], used);
        result.Folder = PathBelow(target, folder);
        ExportReport report;
        try {
            TArchiveState state;
            const AnalysisResult analysis = AnalyseArchive(archives[i], state);
            if (!analysis.Succeeded())
                throw NotAnArchiveError(archives[i], analysis);
            if (const auto problem = OutputSizeProblem(state, nullptr, result.Folder); problem && !anyway(i, *problem))
                throw ProblemError(*problem);
            // Made when missing; a link or a file at its name is refused.
            root->OpenChild(folder);
            result.FolderMade = true;
            ExportEntries(state, result.Folder, codec, work(state.EntryCount), report);
        } catch (const ProblemError& e) {
            result.Failure = ProblemText(e);
            batch.Stopped = EndsTheBatch(e, archives[i]);
        }
        result.Written = report.Written;
        result.Skipped = report.SkippedCount;
        for (size_t s = 0; s < report.Skipped.size() && s < size_t(kReportedEntries); ++s)
            result.SkipLines.push_back(SkipLine(report.Skipped[s]));
    }
    return batch;
}

}  // namespace qov
