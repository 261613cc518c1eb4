#include "archive/Replace.h"

#include "archive/Analysis.h"
#include "archive/EntryData.h"
#include "archive/Format.h"
#include "platform/Directories.h"
#include "platform/FileStream.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace qov {
namespace {

// One new data file, measured when the replacement was asked for; or,
// when the system does not tell its size, read then.
struct NewData {
    std::string Path;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    std::optional<std::string> Read;
};

NewData Measure(const std::string& path)
{
    const auto tooLarge = [&] { return ProblemError({.Reason = TReason::FileTooLarge, .Path = path}); };
    const std::optional<ExistingFileInfo> file = ExistingFile(path);
    if (file && file->Size > 0) {
        const FileStream::Status status = FileStream(path, FileMode::OpenRead).Stat();
        if (status.Size > kMaxPosition)
            throw tooLarge();
        return {path, status.Size, status.ModifiedNs, std::nullopt};
    }
    // A file that says it is empty may still have data (one under /proc),
    // and a pipe says nothing: read to its end, the entry gets what came.
    std::optional<std::string> data = ReadToEnd(path, size_t(kMaxPosition));
    if (!data)
        throw tooLarge();
    const auto size = int64_t(data->size());
    return {path, size, 0, std::move(data)};
}

// The file for entry `index` converted into the entry's format, when it is
// not in it.
std::optional<TConverted> ConvertFor(const TArchiveState& state, int32_t index, const NewData& measured,
                                     const TEntryConverter& converter, const TWork& work)
{
    std::string head;
    if (measured.Read) {
        head = measured.Read->substr(0, kGivenFileHeadBytes);
    } else {
        FileStream file(measured.Path, FileMode::OpenRead);
        head.resize(size_t(std::min<int64_t>(measured.Size, int64_t(kGivenFileHeadBytes))));
        head.resize(file.ReadAt(0, head.data(), head.size()));
    }
    if (measured.Size > kMaxGivenFile || !converter.MayConvert(head))
        return std::nullopt;
    std::optional<std::string> read;
    if (!measured.Read) {
        read = ReadToEnd(measured.Path, size_t(kMaxGivenFile));
        if (!read || int64_t(read->size()) != measured.Size)
            throw FileReadError(FileOperation::Read, measured.Path, ErrorKind::ChangedWhileRead);
    }
    const std::string& file = measured.Read ? *measured.Read : *read;
    const auto original = [&](int64_t most) { return ReadEntryToConvert(state, index, most, measured.Path); };
    return converter.Convert(state.EntryList.NameText(size_t(index)), file, measured.Path, original, work);
}

class ReplaceSource final : public TPackSource {
public:
    ReplaceSource(const TArchiveState& state, FileStream& archive, TStoredNames names,
                  std::unordered_map<int32_t, NewData> replaced)
        : state_(state), archive_(archive), names_(std::move(names)), replaced_(std::move(replaced))
    {
    }
    size_t Count() const override { return state_.EntryList.size(); }
    std::string_view Name(size_t i) const override { return names_.Name(i); }
    int64_t Size(size_t i) const override
    {
        const auto found = replaced_.find(int32_t(i));
        return found != replaced_.end() ? found->second.Size : state_.EntryList[i].Size;
    }
    uint8_t Key(size_t i) const override { return state_.EntryList[i].Key; }
    std::unique_ptr<TDataStream> Open(size_t i) override
    {
        const auto found = replaced_.find(int32_t(i));
        if (found != replaced_.end() && found->second.Read)
            return OpenMemoryData(*found->second.Read);
        if (found != replaced_.end())
            return OpenFileData(found->second.Path, found->second.ModifiedNs);
        return OpenStoredEntry(archive_, state_, int32_t(i));
    }
    void Finish() override
    {
        // Every byte kept was read from the archive as analysed; closed
        // before the new one takes its place.
        CheckStillAnalysed(archive_, state_);
        archive_.Close();
    }

private:
    const TArchiveState& state_;
    FileStream& archive_;
    TStoredNames names_;
    std::unordered_map<int32_t, NewData> replaced_;
};


}  // namespace

std::vector<TConvertedFile> ReplaceEntries(const TArchiveState& state, const std::vector<TReplacement>& replacements,
                                           const std::string& output, const TWork& work,
                                           const TEntryConverter* converter)
{
    if (replacements.empty())
        throw ProblemError({.Reason = TReason::NothingToReplace});
    std::unordered_map<int32_t, NewData> replaced;
    for (const TReplacement& r : replacements) {
        if (r.Index < 0 || size_t(r.Index) >= state.EntryList.size())
            throw ProblemError({.Reason = TReason::EntryNotInArchive, .Index = r.Index});
        if (replaced.count(r.Index))
            throw ProblemError({.Reason = TReason::ReplacedTwice, .Index = r.Index});
        replaced.emplace(r.Index, Measure(r.Path));
    }
    // Every conversion done, and each checked, before anything is written.
    std::vector<TConvertedFile> converted;
    for (const TReplacement& r : replacements) {
        NewData& data = replaced.at(r.Index);
        std::optional<TConverted> made = converter ? ConvertFor(state, r.Index, data, *converter, work)
                                                   : std::nullopt;
        if (!made)
            continue;
        if (int64_t(made->Data.size()) > kMaxPosition)
            throw ProblemError({.Reason = TReason::FileTooLarge, .Path = r.Path});
        data.Size = int64_t(made->Data.size());
        data.Read = std::move(made->Data);
        converted.push_back({r.Path, std::move(made->What)});
    }

    // Written over the archive itself (by its name, a link to it, or any
    // path leading to it), the new archive takes its place only while the
    // name still holds the archive as it was read: one that another
    // program put there meanwhile stays. Told before the archive is opened
    // again, which then checks that its name still holds the one analysed.
    TWriteOptions write;
    const std::optional<ExistingFileInfo> there = ExistingFile(output);
    if (there && there->Identity == state.Identity.File)
        write.Replaces = state.Identity;

    FileStream archive = OpenAnalysedArchive(state);
    // The stored names, every byte of them, read again from the archive.
    TStoredNames names = ReadStoredNames(state);

    // Data whose place is unknown cannot be carried over.
    for (size_t i = 0; i < state.EntryList.size(); ++i)
        if (!replaced.count(int32_t(i)) && CheckEntryData(state.EntryList[i], state.ArchiveSize) != EntryDamage::None)
        {
            const EntryDamage damage = CheckEntryData(state.EntryList[i], state.ArchiveSize);
            throw ProblemError({.Reason = TReason::EntryDamaged, .Path = state.LoadedArchive, .Index = int64_t(i), .Detail = int(damage)});
        }

    // The data blocks in the order they were stored.
    write.DataOrder.resize(state.EntryList.size());
    std::iota(write.DataOrder.begin(), write.DataOrder.end(), size_t(0));
    std::stable_sort(write.DataOrder.begin(), write.DataOrder.end(),
                     [&](size_t a, size_t b) { return state.EntryList[a].Offset < state.EntryList[b].Offset; });

    ReplaceSource source(state, archive, std::move(names), std::move(replaced));
    try {
        WriteArchive(output, state.NameKey, source, write, work);
    } catch (const PlatformError& e) {
        if (e.Kind() == ErrorKind::Changed)
            throw ArchiveChangedError(state.LoadedArchive);
        throw;
    }
    return converted;
}

}  // namespace qov
