#include "archive/Entries.h"
#include "cli/Commands.h"
#include "platform/TextCodec.h"

#include <ostream>

namespace qov {

int ListCommand(const ListOptions& options, Io& io)
{
    auto opened = OpenArchive(options.archive, options.encoding, io);
    if (!opened)
        return 2;
    const TextCodec& codec = *opened->codec;
    const TArchiveState& state = opened->state;

    LineWriter w(io.out);
    if (options.json) {
        w << "{\"archive\":" << JsonString(options.archive) << ",\"entry_count\":" << int64_t(state.EntryCount)
          << ",\"name_key\":" << int64_t(state.NameKey) << ",\"directory_offset\":" << int64_t(state.DirectoryOffset)
          << ",\"entries\":[";
    }
    int64_t index = 0;
    for (const TArchiveEntry& entry : state.EntryList) {
        if (options.json) {
            if (index > 0)
                w << ",";
            w.EndLine();
            w << "{\"index\":" << index << ",\"name\":" << JsonString(codec.ToUtf8(entry.NameText()))
              << ",\"offset\":" << int64_t(entry.Offset) << ",\"size\":" << int64_t(entry.Size)
              << ",\"key\":" << int64_t(entry.Key) << ",\"damaged\":"
              << (CheckEntryData(entry, state.ArchiveSize) == EntryDamage::None ? "false" : "true") << "}";
        } else {
            w << index << "\t" << int64_t(entry.Offset) << "\t" << int64_t(entry.Size) << "\t" << int64_t(entry.Key)
              << "\t";
            w << Printable(codec.ToUtf8(entry.NameText()));
            w.EndLine();
        }
        ++index;
    }
    if (options.json) {
        w << "]}";
        w.EndLine();
    }
    w.Flush();
    if (state.EntryCount < 0)
        io.err << "qov: warning: the entry count is negative (" << state.EntryCount << "); the archive is damaged\n";
    if (opened->result.DamagedEntries > 0)
        io.err << "qov: warning: " << opened->result.DamagedEntries << " entries have data outside the file\n";
    return 0;
}

}  // namespace qov
