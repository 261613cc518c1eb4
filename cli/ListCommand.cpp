#include "archive/Analysis.h"
#include "cli/Commands.h"
#include "platform/TextCodec.h"

#include <ostream>

namespace qov {

// Entries are printed as they are read: nothing is kept per entry, so a
// listing costs the same memory for ten entries or ten million.
ExitCode ListCommand(const ListOptions& options, Io& io)
{
    const std::optional<ReadArchive> archive = OpenReader(options.archive, options.encoding, io);
    if (!archive)
        return ExitCode::Failed;
    const auto& [codec, reader] = *archive;

    LineWriter w(io.out);
    if (options.json) {
        w << "{\"archive\":" << JsonString(options.archive) << ",\"entry_count\":" << int64_t(reader->EntryCount())
          << ",\"name_key\":" << int64_t(reader->NameKey()) << ",\"directory_offset\":"
          << int64_t(reader->DirectoryOffset()) << ",\"entries\":[";
    }
    const int64_t fileSize = reader->FileSize();
    const int32_t damaged = reader->ForEach([&](const TEntryView& entry) {
        if (options.json) {
            if (entry.Index > 0)
                w << ",";
            w.EndLine();
            w << "{\"index\":" << int64_t(entry.Index) << ",\"name\":\"";
            w.Advance(codec->WriteUtf8(w.Space(TextCodec::MaxUtf8Size(entry.Name.size())), entry.Name, TextEscape::Json));
            w << "\",\"offset\":" << int64_t(entry.Offset) << ",\"size\":" << int64_t(entry.Size)
              << ",\"key\":" << int64_t(entry.Key) << ",\"damaged\":"
              << (CheckEntryData(entry.Offset, entry.Size, fileSize) == EntryDamage::None ? "false}" : "true}");
        } else if (options.namesOnly) {
            w.Advance(codec->WriteUtf8(w.Space(TextCodec::MaxUtf8Size(entry.Name.size())), entry.Name, TextEscape::Name));
            w.EndLine();
        } else {
            w << int64_t(entry.Index) << "\t" << int64_t(entry.Offset) << "\t" << int64_t(entry.Size) << "\t"
              << int64_t(entry.Key) << "\t";
            w.Advance(codec->WriteUtf8(w.Space(TextCodec::MaxUtf8Size(entry.Name.size())), entry.Name, TextEscape::Name));
            w.EndLine();
        }
    });
    if (options.json) {
        w << "]}";
        w.EndLine();
    }
    w.Flush();
    if (damaged > 0)
        io.err << "qov: warning: " << damaged << " entries have data outside the file\n";
    return ReportNegativeCount(options.archive, reader->EntryCount(), io) ? ExitCode::Incomplete : ExitCode::Ok;
}

}  // namespace qov
