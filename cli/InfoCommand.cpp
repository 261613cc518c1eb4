#include "archive/Analysis.h"
#include "archive/Entries.h"
#include "archive/Format.h"
#include "cli/Commands.h"
#include "cli/Words.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <unordered_map>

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

// Where each entry's data lies, and what that says: all that is kept per
// entry. The names are read again for the few entries that are named.
struct Block {
    int32_t offset;
    int32_t size;
};

struct Survey {
    std::vector<Block> blocks;
    int64_t namesEnd = kNamesStart;
    std::vector<Range> ranges;  // every byte some part of the format covers
    int64_t dataBytes = 0;
    size_t sound = 0;
    std::vector<uint32_t> damaged;
    std::vector<std::pair<uint32_t, uint32_t>> overlaps;  // an entry, and one it overlaps
};

Survey SurveyLayout(TArchiveReader& reader, int64_t fileSize)
{
    Survey survey;
    std::vector<Block>& blocks = survey.blocks;
    blocks.reserve(size_t(std::max(reader.EntryCount(), 0)));
    reader.ForEach([&](const TEntryView& e) {
        blocks.push_back({e.Offset, e.Size});
        survey.namesEnd += int64_t(kNameLengthFieldSize) + e.NameLength;
    });

    survey.ranges = {{0, kHeaderSize}};
    if (!blocks.empty()) {
        survey.ranges.push_back({kNamesStart, survey.namesEnd});
        survey.ranges.push_back({reader.DirectoryOffset(), int64_t(reader.DirectoryOffset()) + kDirectoryLeadSize
                                                                + kDirectoryRecordSize * int64_t(blocks.size())});
    }
    std::vector<uint32_t> byOffset;  // sound entries with data
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (CheckEntryData(blocks[i].offset, blocks[i].size, fileSize) != EntryDamage::None) {
            survey.damaged.push_back(uint32_t(i));
            continue;
        }
        ++survey.sound;
        survey.dataBytes += blocks[i].size;
        survey.ranges.push_back({blocks[i].offset, int64_t(blocks[i].offset) + blocks[i].size});
        if (blocks[i].size > 0)
            byOffset.push_back(uint32_t(i));
    }

    // Sweep the sound blocks by position; a block that starts before the
    // furthest end so far overlaps the block that reached there.
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [&](uint32_t a, uint32_t b) { return blocks[a].offset < blocks[b].offset; });
    int64_t reach = 0;
    uint32_t reacher = 0;
    for (uint32_t i : byOffset) {
        const int64_t end = int64_t(blocks[i].offset) + blocks[i].size;
        if (blocks[i].offset < reach)
            survey.overlaps.emplace_back(i, reacher);
        if (end > reach) {
            reach = end;
            reacher = i;
        }
    }
    return survey;
}

// The decoded, printable names of the entries `survey` names.
std::unordered_map<uint32_t, std::string> NamesOf(const Survey& survey, TArchiveReader& reader,
                                                  const TextCodec& codec)
{
    std::vector<uint32_t> named = survey.damaged;
    for (const auto& [i, j] : survey.overlaps)
        named.insert(named.end(), {i, j});
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    std::unordered_map<uint32_t, std::string> names;
    if (!named.empty()) {
        auto next = named.begin();
        reader.ForEach([&](const TEntryView& e) {
            if (next != named.end() && *next == uint32_t(e.Index))
                names.emplace(*next++, Printable(codec.ToUtf8(e.Name)));
        });
    }
    return names;
}

}  // namespace

ExitCode InfoCommand(const InfoOptions& options, Io& io)
{
    const std::optional<ReadArchive> archive = OpenReader(options.archive, options.encoding, io);
    if (!archive)
        return ExitCode::Failed;
    const auto& [codec, reader] = *archive;
    const int64_t fileSize = reader->FileSize();

    std::ostream& out = io.out;
    out << "archive:            " << PrintablePath(options.archive) << "\n"
        << "file size:          " << fileSize << " bytes\n"
        << "signature:          QO (valid)\n"
        << "entry count:        " << reader->EntryCount()
        << (reader->EntryCount() < 0 ? " (damaged: a count below zero; the archive holds no entries)" : "") << "\n"
        << "name key:           " << Hex32(reader->NameKey()) << "\n"
        << "directory position: " << reader->DirectoryOffset() << "\n";

    Survey survey = SurveyLayout(*reader, fileSize);
    std::unordered_map<uint32_t, std::string> names = NamesOf(survey, *reader, *codec);
    if (!reader->Unchanged()) {
        io.err << "qov: " << PrintablePath(options.archive) << ": the archive changed while it was read\n";
        return ExitCode::Failed;
    }
    const auto nameOf = [&](uint32_t i) { return "entry " + std::to_string(i) + " \"" + names[i] + "\""; };

    out << "entry data:         " << survey.dataBytes << " bytes in " << survey.sound << " entries\n";
    out << "damaged entries:    " << survey.damaged.size() << "\n";
    for (uint32_t i : survey.damaged)
        out << "  " << nameOf(i) << ": "
            << Words(CheckEntryData(survey.blocks[i].offset, survey.blocks[i].size, fileSize)) << "\n";
    out << "overlapping data:   " << survey.overlaps.size() << " entries\n";
    for (const auto& [i, j] : survey.overlaps)
        out << "  " << nameOf(i) << " overlaps " << nameOf(j) << "\n";
    out << "unused bytes:       " << Uncovered(std::move(survey.ranges), fileSize)
        << " (in no header, name record, directory or entry data)\n";
    const bool negative = ReportNegativeCount(options.archive, reader->EntryCount(), io);
    return survey.damaged.empty() && !negative ? ExitCode::Ok : ExitCode::Incomplete;
}

}  // namespace qov
