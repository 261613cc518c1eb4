#include "archive/EntryData.h"
#include "archive/EntryPath.h"
#include "content/Kind.h"
#include "cli/Commands.h"
#include "cli/Words.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <limits>
#include <ostream>

namespace qov {

ExitCode CatCommand(const CatOptions& options, Io& io)
{
    auto archive = OpenArchive(options.archive, options.encoding, io);
    if (!archive)
        return ExitCode::Failed;
    const TArchiveState& state = archive->state;
    // The entry an extract leaves at that path, as typed or as `list` shows it.
    const std::optional<int32_t> found = EntryNamed(*archive, options.archive, options.name, io);
    if (!found)
        return ExitCode::Failed;
    const TArchiveEntry& entry = state.EntryList[size_t(*found)];
    const std::string printable = "entry " + std::to_string(*found) + " \""
        + Printable(archive->codec->ToUtf8(state.EntryList.NameText(entry))) + "\"";
    try {
        // Binary data would set a terminal's state with what it takes for
        // escape sequences: written there only when forced, as text is
        // told by the window's preview.
        if (io.outIsTerminal && !options.force) {
            std::string head;
            const EntryReadResult start =
                ReadEntryData(state, *found, int64_t(kTextDetectionBytes), [&](const unsigned char* data, size_t count) {
                    head.append(reinterpret_cast<const char*>(data), count);
                });
            // Damaged data are said below, as they are when redirected.
            const bool sound = start.Damage == EntryDamage::None && !start.EndsEarly;
            if (sound && !TextEncodingOf(head, options.encoding, start.Truncated)) {
                io.err << "qov: " << printable
                       << ": refusing to write binary data to a terminal; redirect it or use --force\n";
                return ExitCode::Failed;
            }
        }
        const EntryReadResult result =
            ReadEntryData(state, *found, std::numeric_limits<int64_t>::max(), [&](const unsigned char* data, size_t count) {
                io.out.write(reinterpret_cast<const char*>(data), std::streamsize(count));
            });
        io.out.flush();
        if (result.Damage != EntryDamage::None) {
            io.err << "qov: " << printable << ": " << Words(result.Damage) << "\n";
            return ExitCode::Failed;
        }
        if (result.EndsEarly) {
            io.err << "qov: " << printable << ": the archive ends before the entry's data does\n";
            return ExitCode::Failed;
        }
    } catch (const ArchiveChangedError& e) {
        io.err << "qov: " << PrintablePath(Words(e)) << "\n";
        return ExitCode::Failed;
    }
    if (!io.out) {
        io.err << "qov: standard output could not be written\n";
        return ExitCode::Failed;
    }
    return ExitCode::Ok;
}

}  // namespace qov
