#include "archive/Replace.h"
#include "cli/Commands.h"
#include "cli/Words.h"
#include "platform/Interrupt.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "content/EntryConvert.h"

#include <ostream>

namespace qov {

ExitCode ReplaceCommand(const ReplaceOptions& options, Io& io)
{
    if (options.pairs.size() % 2 != 0) {
        io.err << "qov: each NAME needs the FILE that replaces it; " << PrintablePath(options.pairs.back())
               << " has none\n";
        return ExitCode::Failed;
    }
    auto archive = OpenArchive(options.archive, options.encoding, io);
    if (!archive)
        return ExitCode::Failed;
    std::vector<TReplacement> replacements;
    for (size_t i = 0; i < options.pairs.size(); i += 2) {
        const std::optional<int32_t> found = EntryNamed(*archive, options.archive, options.pairs[i], io);
        if (!found)
            return ExitCode::Failed;
        for (const TReplacement& earlier : replacements)
            if (earlier.Index == *found) {
                io.err << "qov: " << PrintablePath(options.pairs[i]) << ": named twice\n";
                return ExitCode::Failed;
            }
        replacements.push_back({*found, options.pairs[i + 1]});
    }

    const std::string& output = options.output.empty() ? options.archive : options.output;
    int64_t bytes = 0;
    for (const TArchiveEntry& entry : archive->state.EntryList)
        bytes += entry.Size;
    ProgressLine progress(io, !options.quiet, int64_t(archive->state.EntryList.size()), bytes);
    const TWork work = CommandWork(progress);
    if (io.handleInterrupts)
        CatchInterrupts();
    const auto fail = [&](const std::string& what) {
        progress.Finish();
        io.err << "qov: " << what << "\n";
        return ExitCode::Failed;
    };
    // Files not in their entries' formats made into them, unless --raw.
    const TFileConverter converter(*archive->codec);
    std::vector<TConvertedFile> converted;
    const bool done = RunCommandWork(
        [&] { converted = ReplaceEntries(archive->state, replacements, output, work, options.raw ? nullptr : &converter); },
        [&](const TWorkEnded& ended) {
            if (ended.Interrupted())
                return (void)fail("interrupted; " + PrintablePath(output) + " was not written");
            if (const auto* e = dynamic_cast<const PlatformError*>(ended.Problem)) {
                const bool linked = e->Kind() == ErrorKind::HardLinks;
                return (void)fail(PrintablePath(Words(*e)) + "; " + PrintablePath(output) + " was not written"
                                  + (linked ? " (-o writes the new archive to another name)" : ""));
            }
            // What the archive or a file given cannot be: named by the archive
            // when the problem names no file of its own.
            const TProblem& p = ended.Problem->Problem();
            const bool ownPath = !p.Path.empty() && p.Reason != TReason::EntryDamaged;
            const std::string named = ownPath ? (WordsNamePath(p.Reason) ? "" : PrintablePath(p.Path) + ": ")
                                              : PrintablePath(options.archive) + ": ";
            fail(named + PrintablePath(Words(*ended.Problem)) + "; nothing written");
        });
    if (!done)
        return ExitCode::Failed;
    progress.Finish();
    for (const TConvertedFile& file : converted)
        io.err << "qov: " << PrintablePath(file.Path) << ": converted to " << Words(file.What) << "\n";
    return ExitCode::Ok;
}

}  // namespace qov
