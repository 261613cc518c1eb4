#include "archive/Analysis.h"
#include "archive/PackPlan.h"
#include "archive/Writer.h"
#include "cli/Commands.h"
#include "cli/Words.h"
#include "platform/Directories.h"
#include "platform/Interrupt.h"
#include "platform/PlatformError.h"
#include "platform/SourceTree.h"
#include "platform/TextCodec.h"
#include "content/WorkingFolder.h"

#include <memory>
#include <ostream>

namespace qov {

ExitCode PackCommand(const PackOptions& options, Io& io)
{
    const auto codec = MakeCodec(options.encoding, io);
    if (!codec)
        return ExitCode::Failed;
    std::unique_ptr<SourceFolder> root;
    try {
        root = SourceFolder::Open(options.sourceDir);
    } catch (const PlatformError&) {
        io.err << "qov: " << PrintablePath(options.sourceDir) << ": not an existing directory\n";
        // The archive named first, the folder second, as a user may type them.
        if (ExistingFile(options.sourceDir) && DirectoryExists(options.archive))
            io.err << "qov: the folder comes first, then the archive to write, as in 'qov pack SRCDIR ARCHIVE'\n";
        return ExitCode::Failed;
    }
    TPackPlanOptions planOptions;
    planOptions.FollowLinks = options.followLinks;
    planOptions.Archive = ExistingFile(options.archive);
    planOptions.NameKey = options.nameKey;
    if (!planOptions.Archive && DirectoryExists(options.archive)) {
        io.err << "qov: " << PrintablePath(options.archive) << ": is a folder; give the path of the archive to write\n";
        return ExitCode::Failed;
    }

    // The order and keys of an earlier archive, for the names it shares.
    TArchiveState like;
    if (!options.like.empty()) {
        AnalysisResult result;
        if (!Analyse(options.like, like, result, io))
            return ExitCode::Failed;
        planOptions.Like = &like;
    }
    // The folder read as one an export made of the model.
    const TWorkingFolder rule(*codec);
    if (planOptions.Like)
        planOptions.Rule = &rule;

    std::unique_ptr<TPackPlan> plan;
    try {
        plan = std::make_unique<TPackPlan>(*root, *codec, planOptions);
    } catch (const PlatformError& e) {
        io.err << "qov: " << PrintablePath(Words(e)) << "\n";
        return ExitCode::Failed;
    }
    const bool writable = ReportPackProblems(*plan, "nothing written", io, true);
    if (!writable)
        return ExitCode::Failed;

    TPackSource& source = plan->Source();
    const size_t count = source.Count();
    ProgressLine progress(io, !options.quiet, int64_t(count), plan->TotalBytes());
    if (io.handleInterrupts)
        CatchInterrupts();
    const bool done = RunCommandWork(
        [&] { WriteArchive(options.archive, plan->NameKey(), source, {}, CommandWork(progress)); },
        [&](const TWorkEnded& ended) {
            // A file's problem names the file; any other, the archive.
            const auto* file = ended.Interrupted() ? nullptr : dynamic_cast<const PlatformError*>(ended.Problem);
            if (ended.Interrupted() || file)
                progress.Finish();
            if (ended.Interrupted())
                io.err << "qov: interrupted; " << PrintablePath(options.archive) << " was not written\n";
            else if (file)
                io.err << "qov: " << PrintablePath(Words(*file)) << "\n";
            else
                io.err << "qov: " << PrintablePath(options.archive) << ": " << Words(*ended.Problem) << "\n";
        });
    if (!done)
        return ExitCode::Failed;
    progress.Update(int64_t(count), plan->TotalBytes());
    progress.Finish();
    // The files converted, the first ones named, then a count.
    const std::vector<TConvertedFile>& converted = plan->Converted();
    for (size_t i = 0; i < converted.size() && i < TPackPlan::kNamedRefusals; ++i)
        io.err << "qov: " << PrintablePath(converted[i].Path) << ": converted to " << Words(converted[i].What) << "\n";
    if (converted.size() > TPackPlan::kNamedRefusals)
        io.err << "qov: ... and " << converted.size() - TPackPlan::kNamedRefusals << " more files converted\n";
    return ExitCode::Ok;
}

}  // namespace qov
