// qov add, qov remove and qov rename: each one archive written again, as
// qov replace writes it.

#include "archive/Edit.h"
#include "archive/PackPlan.h"
#include "cli/Commands.h"
#include "cli/Words.h"
#include "platform/Directories.h"
#include "platform/PlatformError.h"
#include "platform/SourceTree.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

namespace qov {
namespace {

// The reading of a name typed for entries that exist: as typed, or with
// list's %XX escapes read back, whichever reaches an entry first; as typed
// when none does (and is then refused as reaching none).
std::string ExistingName(const OpenedArchive& archive, const std::string& typed)
{
    for (const std::string& reading : PathReadings(typed))
        if (!EntriesAt(archive.state, *archive.codec, reading).empty())
            return reading;
    return typed;
}

// Writes the archive again with `edit`, its progress drawn on a line; the
// count it returns said unless quiet, as "N entries WHAT".
ExitCode Edit(const OpenedArchive& archive, const std::string& path, const std::string& outputGiven, bool quiet,
              const char* what, Io& io, const std::function<size_t(const std::string&, const TWork&)>& edit)
{
    // No output given means the archive is written over its own path. The totals below are those
    // of the archive as opened, whatever the edit adds or takes away.
    const std::string& output = outputGiven.empty() ? path : outputGiven;
    int64_t bytes = 0;
    for (const TArchiveEntry& entry : archive.state.EntryList)
        bytes += entry.Size;
    ProgressLine progress(io, !quiet, int64_t(archive.state.EntryList.size()), bytes);
    const TWork work = CommandWork(progress);
    // Set inside the function given to RunArchiveWrite and read only once that has returned true;
    // after a failure no count is said. The edit is handed output, not path, as the place to
    // write.
    size_t count = 0;
    if (!RunArchiveWrite(io, progress, path, output, [&] { count = edit(output, work); }))
        return ExitCode::Failed;
    progress.Finish();
    if (!quiet)
        io.err << "qov: " << count << (count == 1 ? " entry " : " entries ") << what << "\n";
    return ExitCode::Ok;
}

}  // namespace

// Takes its words in two shapes. Without --as they are NAME FILE NAME FILE, one entry for each
// two; with --as there is a single FOLDER, whose files become entries below the prefix. Both build
// a list of names, each with the index of its data in a TPackSource, and hand it to AddEntries
// through Edit.
ExitCode AddCommand(const AddOptions& options, Io& io)
{
    // An odd count leaves the last word as a name without a file: for a, x, b the message names b.
    // back() is reached only with an odd count, so the list is not empty there.
    if (options.as ? options.pairs.size() != 1 : options.pairs.size() % 2 != 0) {
        io.err << (options.as ? "qov: --as PREFIX takes one FOLDER to add below it\n"
                              : "qov: each NAME needs the FILE it is added from; " + PrintablePath(options.pairs.back())
                                    + " has none\n");
        return ExitCode::Failed;
    }
    auto archive = OpenArchive(options.archive, options.encoding, io);
    if (!archive)
        return ExitCode::Failed;
    const std::string& output = options.output.empty() ? options.archive : options.output;

    if (!options.as) {
        std::vector<std::string> paths;
        std::vector<TNewEntry> entries;
        for (size_t i = 0; i < options.pairs.size(); i += 2) {
            // The index is taken before the file is pushed, so it is the place the file is about
            // to get: a, x, b, y gives entries {a, 0} and {b, 1} over the paths x, y. With the two
            // lines swapped each entry would point one file too far.
            entries.push_back({options.pairs[i], paths.size()});
            paths.push_back(options.pairs[i + 1]);
        }
        // Filled inside the function given to Edit, so that a file that cannot be measured fails
        // as part of the write. taken is kept out here as well, because the hint it leads to is
        // printed after Edit returns.
        std::unique_ptr<TPackSource> files;
        bool taken = false;
        const ExitCode code = Edit(*archive, options.archive, options.output, options.quiet, "added", io,
                                   [&](const std::string& to, const TWork& work) {
                                       try {
                                           files = MeasuredFiles(paths);
                                           return AddEntries(archive->state, *archive->codec, entries, *files, to,
                                                             work);
                                       } catch (const ProblemError& e) {
                                           // NameTaken alone is not enough for the hint about
                                           // replace: the detail has to say that the clash is with
                                           // an entry. The exception goes on unchanged, so the
                                           // write still ends as a failure.
                                           taken = e.Problem().Reason == TReason::NameTaken
                                                   && e.Problem().Detail == int(TNameClash::Entry);
                                           throw;
                                       }
                                   });
        // An entry already there is given new data by replace; a folder's
        // files are added with --as.
        if (taken)
            io.err << "qov: 'qov replace' gives an entry of the archive new data\n";
        // Paths are opened as folders only after a failure, to choose a hint; the exit code is
        // already settled, and an error from opening one just means no hint.
        if (code == ExitCode::Failed
            && std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
                   try {
                       return SourceFolder::Open(path) != nullptr;
                   } catch (const PlatformError&) {
                       return false;
                   }
               }))
            io.err << "qov: 'qov add ARCHIVE --as PREFIX FOLDER' adds the files below a folder\n";
        return code;
    }

    // A folder's files, walked as pack walks them.
    const std::string& folder = options.pairs.front();
    std::unique_ptr<SourceFolder> root;
    try {
        root = SourceFolder::Open(folder);
    } catch (const PlatformError&) {
        io.err << "qov: " << PrintablePath(folder) << ": not an existing directory\n";
        return ExitCode::Failed;
    }
    TPackPlanOptions planOptions;
    // The plan is told of the file to be written, if it is there already; with no output given
    // that is the opened archive itself.
    planOptions.Archive = ExistingFile(output);
    // Kept out here, like root, because the function given to Edit still reads the plan's source
    // while the archive is being written.
    std::unique_ptr<TPackPlan> plan;
    try {
        plan = std::make_unique<TPackPlan>(*root, *archive->codec, planOptions);
    } catch (const PlatformError& e) {
        io.err << "qov: " << PrintablePath(Words(e)) << "\n";
        return ExitCode::Failed;
    }
    if (!ReportPackProblems(*plan, "nothing written", io))
        return ExitCode::Failed;
    return Edit(*archive, options.archive, options.output, options.quiet, "added", io,
                [&](const std::string& to, const TWork& work) {
                    TPackSource& source = plan->Source();
                    std::vector<TNewEntry> entries;
                    for (size_t i = 0; i < source.Count(); ++i)
                        entries.push_back({NameBelow(*archive->codec, *options.as, source, i), i});
                    return AddEntries(archive->state, *archive->codec, entries, source, to, work);
                });
}

ExitCode RemoveCommand(const RemoveOptions& options, Io& io)
{
    auto archive = OpenArchive(options.archive, options.encoding, io);
    if (!archive)
        return ExitCode::Failed;
    std::vector<std::string> names;
    for (const std::string& typed : options.names)
        names.push_back(ExistingName(*archive, typed));
    return Edit(*archive, options.archive, options.output, options.quiet, "removed", io,
                [&](const std::string& to, const TWork& work) {
                    return RemoveEntries(archive->state, *archive->codec, names, to, work);
                });
}

ExitCode RenameCommand(const RenameOptions& options, Io& io)
{
    auto archive = OpenArchive(options.archive, options.encoding, io);
    if (!archive)
        return ExitCode::Failed;
    // Only the old name is tried in both readings, since it has to reach something that exists.
    // The new one is handed on just as typed.
    const std::string from = ExistingName(*archive, options.from);
    return Edit(*archive, options.archive, options.output, options.quiet, "renamed", io,
                [&](const std::string& to, const TWork& work) {
                    return RenameEntries(archive->state, *archive->codec, from, options.to, to, work);
                });
}

}  // namespace qov
