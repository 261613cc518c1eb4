#include "archive/Entries.h"
#include "archive/Format.h"
#include "cli/Commands.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace qov {
namespace {

struct Range {
    int64_t begin;
    int64_t end;
};

// Bytes of [0, size) that no range covers.
int64_t Uncovered(std::vector<Range> ranges, int64_t size)
{
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    int64_t covered = 0;
    int64_t reach = 0;
    for (const Range& r : ranges) {
        const int64_t begin = std::max(r.begin, reach);
        const int64_t end = std::min(r.end, size);
        if (end > begin) {
            covered += end - begin;
            reach = end;
        }
    }
    return size - covered;
}

std::string Hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

int InfoCommand(const InfoOptions& options, Io& io)
{
    auto opened = OpenArchive(options.archive, options.encoding, io);
    if (!opened)
        return 2;
    const TextCodec& codec = *opened->codec;
    const TArchiveState& state = opened->state;

    const auto& entries = state.EntryList;
    const auto nameOf = [&](size_t i) {
        return "entry " + std::to_string(i) + " \"" + Printable(codec.ToUtf8(entries[i].NameText())) + "\"";
    };

    std::ostream& out = io.out;
    out << "archive:            " << PrintablePath(options.archive) << "\n"
        << "file size:          " << state.ArchiveSize << " bytes\n"
        << "signature:          QO (valid)\n"
        << "entry count:        " << state.EntryCount
        << (state.EntryCount < 0 ? " (damaged: a count below zero; the archive holds no entries)" : "") << "\n"
        << "name key:           " << Hex32(state.NameKey) << "\n"
        << "directory position: " << state.DirectoryOffset << "\n";

    std::vector<Range> ranges = {{0, kHeaderSize}};
    int64_t namesEnd = kNamesStart;
    for (const TArchiveEntry& e : entries)
        namesEnd += int64_t(kNameLengthFieldSize) + e.NameLength;
    if (!entries.empty()) {
        ranges.push_back({kNamesStart, namesEnd});
        ranges.push_back({state.DirectoryOffset,
                          int64_t(state.DirectoryOffset) + kDirectoryLeadSize + kDirectoryRecordSize * int64_t(entries.size())});
    }

    int64_t dataBytes = 0;
    std::vector<size_t> damaged;
    std::vector<size_t> sound;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (CheckEntryData(entries[i], state.ArchiveSize) != EntryDamage::None) {
            damaged.push_back(i);
            continue;
        }
        sound.push_back(i);
        dataBytes += entries[i].Size;
        ranges.push_back({entries[i].Offset, int64_t(entries[i].Offset) + entries[i].Size});
    }
    out << "entry data:         " << dataBytes << " bytes in " << sound.size() << " entries\n";

    out << "damaged entries:    " << damaged.size() << "\n";
    for (size_t i : damaged)
        out << "  " << nameOf(i) << ": " << DescribeEntryDamage(CheckEntryData(entries[i], state.ArchiveSize)) << "\n";

    // Sweep the sound blocks by position; a block that starts before the
    // furthest end so far overlaps the block that reached there.
    std::vector<size_t> byOffset;
    for (size_t i : sound)
        if (entries[i].Size > 0)
            byOffset.push_back(i);
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [&](size_t a, size_t b) { return entries[a].Offset < entries[b].Offset; });
    std::vector<std::pair<size_t, size_t>> overlaps;
    int64_t reach = 0;
    size_t reacher = 0;
    for (size_t i : byOffset) {
        const int64_t end = int64_t(entries[i].Offset) + entries[i].Size;
        if (entries[i].Offset < reach)
            overlaps.emplace_back(i, reacher);
        if (end > reach) {
            reach = end;
            reacher = i;
        }
    }
    out << "overlapping data:   " << overlaps.size() << " entries\n";
    for (const auto& [i, j] : overlaps)
        out << "  " << nameOf(i) << " overlaps " << nameOf(j) << "\n";

    out << "unused bytes:       " << Uncovered(std::move(ranges), state.ArchiveSize)
        << " (in no header, name record, directory or entry data)\n";
    if (state.EntryCount < 0)
        io.err << "qov: " << PrintablePath(options.archive) << ": damaged archive: the entry count is below zero\n";
    return damaged.empty() && state.EntryCount >= 0 ? 0 : 1;
}

}  // namespace qov
