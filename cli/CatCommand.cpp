#include "archive/EntryData.h"
#include "archive/Conversion.h"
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
        // On a terminal: binary data would set its state with what it takes
        // for escape sequences, written there only when forced; a text in a
        // code page is shown as the terminal reads it, UTF-8 (the console
        // writes that as UTF-16 on Windows). Both are told as the window's
        // preview tells text.
        std::optional<std::string> encoding;
        if (io.outIsTerminal) {
            std::string head;
            const EntryReadResult start =
                ReadEntryData(state, *found, int64_t(kTextDetectionBytes), [&](const unsigned char* data, size_t count) {
                    head.append(reinterpret_cast<const char*>(data), count);
                });
            // Damaged data are said below, as they are when redirected.
            const bool sound = start.Damage == EntryDamage::None && !start.EndsEarly;
            encoding = sound ? TextEncodingOf(head, options.encoding, start.Truncated) : std::nullopt;
            if (sound && !encoding && !options.force) {
                io.err << "qov: " << printable
                       << ": refusing to write binary data to a terminal; redirect it or use --force\n";
                return ExitCode::Failed;
            }
        }
        if (encoding && !IsUnicodeEncoding(*encoding) && entry.Size <= kMaxExportedEntry) {
            std::string text;
            const EntryReadResult whole =
                ReadEntryData(state, *found, kMaxExportedEntry, [&](const unsigned char* data, size_t count) {
                    text.append(reinterpret_cast<const char*>(data), count);
                });
            // A text that does not decode cleanly throughout is written as it is.
            const TextCodec& codec = SharedCodec(*encoding);
            const bool clean = whole.Damage == EntryDamage::None && !whole.EndsEarly && !whole.Truncated
                               && DecodesIn(codec, text, false);
            if (clean) {
                const std::string shown = codec.TextToUtf8(text);
                io.out.write(shown.data(), std::streamsize(shown.size()));
                io.out.flush();
                if (!io.out) {
                    io.err << "qov: standard output could not be written\n";
                    return ExitCode::Failed;
                }
                return ExitCode::Ok;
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
