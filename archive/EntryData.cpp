#include "archive/EntryData.h"

#include "archive/Analysis.h"
#include "archive/Format.h"
#include "archive/Writer.h"
#include "platform/FileStream.h"
#include "platform/Problem.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace qov {
namespace {

// An entry kept: its bytes as stored, their head unscrambled (the writer
// scrambles it again with the same key).
class KeptData final : public TDataStream {
public:
    KeptData(const FileStream& archive, const TArchiveState& state, const TArchiveEntry& entry)
        : archive_(archive), state_(state), position_(entry.Offset), left_(entry.Size), key_(entry.Key)
    {
    }
    size_t Read(void* buffer, size_t count) override
    {
        const size_t want = size_t(std::min<int64_t>(int64_t(count), left_));
        const size_t got = want ? archive_.ReadAt(position_, buffer, want) : 0;
        if (got < want)
            CheckStillAnalysed(archive_, state_);  // cut short since the analysis
        // The head's bytes are each xored with the key alike, wherever a read starts.
        if (done_ < kHeadSize)
            ScrambleHead(static_cast<unsigned char*>(buffer), std::min<size_t>(got, size_t(kHeadSize - done_)), key_);
        position_ += int64_t(got);
        left_ -= int64_t(got);
        done_ += int64_t(got);
        return got;
    }
    const std::string& Path() const override { return state_.LoadedArchive; }

private:
    const FileStream& archive_;
    const TArchiveState& state_;
    int64_t position_;
    int64_t left_;
    int64_t done_ = 0;
    uint8_t key_;
};

}  // namespace

std::unique_ptr<TDataStream> OpenStoredEntry(const FileStream& archive, const TArchiveState& state, int32_t index)
{
    return std::make_unique<KeptData>(archive, state, state.EntryList[size_t(index)]);
}


EntryReadResult ReadEntryData(const TArchiveState& state, int32_t index, int64_t maxBytes,
                              const std::function<void(const unsigned char* data, size_t count)>& sink)
{
    if (index < 0 || size_t(index) >= state.EntryList.size())
        throw std::out_of_range("entry index " + std::to_string(index) + " is not in the archive");
    const TArchiveEntry& entry = state.EntryList[size_t(index)];
    EntryReadResult result;
    FileStream source = OpenAnalysedArchive(state);
    result.Damage = CheckEntryData(entry, state.ArchiveSize);
    if (result.Damage != EntryDamage::None)
        return result;
    const int64_t wanted = std::min<int64_t>(entry.Size, maxBytes);
    result.Truncated = wanted < entry.Size;
    std::vector<unsigned char> buffer(size_t(std::min<int64_t>(std::max<int64_t>(wanted, 1), 1 << 20)));
    int64_t position = entry.Offset;
    while (result.Read < wanted) {
        const size_t step = size_t(std::min<int64_t>(wanted - result.Read, int64_t(buffer.size())));
        const size_t got = source.ReadAt(position, buffer.data(), step);
        if (result.Read < kHeadSize)
            ScrambleHead(buffer.data() + 0, std::min<size_t>(got, size_t(kHeadSize - result.Read)), entry.Key);
        sink(buffer.data(), got);
        result.Read += int64_t(got);
        position += int64_t(got);
        if (got < step) {
            result.EndsEarly = true;
            break;
        }
    }
    // Bytes read from an archive rewritten or cut since its analysis are
    // not the entry's.
    CheckStillAnalysed(source, state);
    return result;
}

std::string ReadEntryToConvert(const TArchiveState& state, int32_t index, int64_t most, const std::string& path,
                               const std::string& name)
{
    std::string data;
    const EntryReadResult read = ReadEntryData(state, index, most, [&](const unsigned char* bytes, size_t count) {
        data.append(reinterpret_cast<const char*>(bytes), count);
    });
    if (read.Damage != EntryDamage::None)
        throw ProblemError({.Reason = TReason::EntryToConvertDamaged, .Path = path, .Name = name, .Index = index,
                            .Detail = int(read.Damage)});
    return data;
}

TStoredNames ReadStoredNames(const TArchiveState& state)
{
    TStoredNames names;
    names.Starts.reserve(state.EntryList.size() + 1);
    TArchiveReader reader(state.LoadedArchive);
    const AnalysisResult result = reader.Open();
    if (!result.Succeeded() || reader.EntryCount() != state.EntryCount || reader.FileSize() != state.ArchiveSize)
        throw ArchiveChangedError(state.LoadedArchive);
    reader.ForEach([&](const TEntryView& entry) {
        const TArchiveEntry& known = state.EntryList[size_t(entry.Index)];
        if (entry.Offset != known.Offset || entry.Size != known.Size || entry.Key != known.Key)
            throw ArchiveChangedError(state.LoadedArchive);
        names.Starts.push_back(uint32_t(names.Bytes.size()));
        names.Bytes.append(entry.StoredName);
    });
    names.Starts.push_back(uint32_t(names.Bytes.size()));
    if (!reader.Unchanged())
        throw ArchiveChangedError(state.LoadedArchive);
    if (names.Starts.size() != state.EntryList.size() + 1)
        throw ArchiveChangedError(state.LoadedArchive);
    return names;
}

}  // namespace qov
