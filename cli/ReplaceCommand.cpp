#include "archive/Replace.h"
#include "cli/Commands.h"
#include "cli/Words.h"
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
    // Files not in their entries' formats made into them, unless --raw.
    const TFileConverter converter(*archive->codec);
    std::vector<TConvertedFile> converted;
    const bool done = RunArchiveWrite(io, progress, options.archive, output, [&] {
        converted = ReplaceEntries(archive->state, replacements, output, work, options.raw ? nullptr : &converter);
    });
    if (!done)
        return ExitCode::Failed;
    progress.Finish();
    for (const TConvertedFile& file : converted)
        io.err << "qov: " << PrintablePath(file.Path) << ": converted to " << Words(file.What) << "\n";
    return ExitCode::Ok;
}

}  // namespace qov
