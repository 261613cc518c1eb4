#include "archive/Edit.h"

#include "archive/Analysis.h"
#include "archive/EntryData.h"
#include "archive/EntryPath.h"
#include "archive/Format.h"
#include "platform/Directories.h"
#include "platform/FileStream.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <stdexcept>

namespace qov {
namespace {

std::unique_ptr<TDataStream> OpenMeasured(const TMeasuredFile& file)
{
    if (file.Read)
        return OpenMemoryData(*file.Read);
    return OpenFileData(file.Path, file.ModifiedNs);
}

// The archive as written again: the entries kept, in their order, then
// the added ones.
class RewriteSource final : public TPackSource {
public:
    RewriteSource(const TArchiveState& state, const TRewrite& rewrite, FileStream& archive, TStoredNames names)
        : state_(state), rewrite_(rewrite), archive_(archive), names_(std::move(names))
    {
        for (size_t i = 0; i < state.EntryList.size(); ++i)
            if (!rewrite.Removed.count(int32_t(i)))
                kept_.push_back(int32_t(i));
    }
    size_t Kept() const { return kept_.size(); }
    size_t Count() const override { return kept_.size() + rewrite_.Added.size(); }
    std::string_view Name(size_t i) const override
    {
        if (i >= kept_.size())
            return rewrite_.Added[i - kept_.size()].Name;
        const int32_t from = kept_[i];
        if (const auto renamed = rewrite_.Renamed.find(from); renamed != rewrite_.Renamed.end())
            return renamed->second;
        return names_.Name(size_t(from));
    }
    int64_t Size(size_t i) const override
    {
        if (i >= kept_.size())
            return rewrite_.NewData->Size(rewrite_.Added[i - kept_.size()].From);
        if (const auto by = rewrite_.ReplacedBy.find(kept_[i]); by != rewrite_.ReplacedBy.end())
            return rewrite_.NewData->Size(by->second);
        const auto found = rewrite_.Replaced.find(kept_[i]);
        return found != rewrite_.Replaced.end() ? found->second.Size : state_.EntryList[size_t(kept_[i])].Size;
    }
    uint8_t Key(size_t i) const override
    {
        return i >= kept_.size() ? rewrite_.Added[i - kept_.size()].Key : state_.EntryList[size_t(kept_[i])].Key;
    }
    std::unique_ptr<TDataStream> Open(size_t i) override
    {
        if (i >= kept_.size())
            return rewrite_.NewData->Open(rewrite_.Added[i - kept_.size()].From);
        if (const auto by = rewrite_.ReplacedBy.find(kept_[i]); by != rewrite_.ReplacedBy.end())
            return rewrite_.NewData->Open(by->second);
        const auto found = rewrite_.Replaced.find(kept_[i]);
        if (found != rewrite_.Replaced.end())
            return OpenMeasured(found->second);
        return OpenStoredEntry(archive_, state_, kept_[i]);
    }
    void Finish() override
    {
        if (rewrite_.NewData)
            rewrite_.NewData->Finish();
        // Every byte kept was read from the archive as analysed; closed
        // before the new one takes its place.
        CheckStillAnalysed(archive_, state_);
        archive_.Close();
    }
    // The old index of kept entry i.
    int32_t From(size_t i) const { return kept_[i]; }

private:
    const TArchiveState& state_;
    const TRewrite& rewrite_;
    FileStream& archive_;
    TStoredNames names_;
    std::vector<int32_t> kept_;
};

// Files given by path, as new entries' data.
class FileSource final : public TPackSource {
public:
    FileSource(std::vector<TMeasuredFile> files, std::vector<std::string> names)
        : files_(std::move(files)), names_(std::move(names))
    {
    }
    size_t Count() const override { return files_.size(); }
    std::string_view Name(size_t i) const override { return names_[i]; }
    int64_t Size(size_t i) const override { return files_[i].Size; }
    uint8_t Key(size_t) const override { return 0; }
    std::unique_ptr<TDataStream> Open(size_t i) override { return OpenMeasured(files_[i]); }

private:
    std::vector<TMeasuredFile> files_;
    std::vector<std::string> names_;
};

// Which of the two rules the archive's keys follow, worked out once.
struct KeyRule {
    bool ByName = true;
    uint8_t Key = 0;

    explicit KeyRule(const TArchiveState& state)
    {
        std::array<size_t, 256> counts{};
        size_t byName = 0;
        for (size_t i = 0; i < state.EntryList.size(); ++i) {
            const uint8_t key = state.EntryList[i].Key;
            ++counts[key];
            byName += key == DataKeyOfName(state.EntryList.NameText(i)) ? 1 : 0;
        }
        const auto most = std::max_element(counts.begin(), counts.end());
        // One key for all is a rule only when entries share it; ties (a
        // new archive, a single entry) go to the packer's rule.
        ByName = *most < 2 || byName >= *most;
        Key = uint8_t(most - counts.begin());
    }
    uint8_t For(std::string_view stored) const { return ByName ? DataKeyOfName(stored) : Key; }
};

// Where entries land, to find what a new name clashes with: the place of
// every entry kept and the folders they lie in, and the new names met so
// far (indices below zero: -1 for the first). The entries' places are kept
// as hashes of their keys, 16 bytes a place, so that a million entries
// take a few dozen MB; a hash found is checked against the entry's own key,
// worked out again, so only a true clash counts.
class Places {
public:
    Places(const TArchiveState& state, const TextCodec& codec, const std::unordered_set<int32_t>& leftOut)
        : state_(state), codec_(codec)
    {
        std::string name, key;
        TEntryPath path;
        std::vector<uint64_t> lastFolders;  // the folders of the entry before, by depth
        for (size_t i = 0; i < state.EntryList.size(); ++i) {
            if (leftOut.count(int32_t(i)))
                continue;
            name = codec.ToUtf8(state.EntryList.NameText(i));
            ParseEntryPath(name, path);
            if (!path.Lands())
                continue;
            key.clear();
            for (size_t n = 0; n < path.Components.size(); ++n) {
                if (n > 0) {
                    // A folder once for a run of entries in it.
                    const uint64_t folder = LandingKeyHash(key);
                    if (lastFolders.size() < n)
                        lastFolders.resize(n, 0);
                    if (lastFolders[n - 1] != folder || folders_.empty()) {
                        folders_.push_back({folder, int32_t(i)});
                        lastFolders[n - 1] = folder;
                    }
                    key.push_back('/');
                }
                AppendNameKey(key, path.Components[n]);
            }
            files_.push_back({LandingKeyHash(key), int32_t(i)});
        }
        const auto order = [](const Hashed& a, const Hashed& b) { return a.Hash != b.Hash ? a.Hash < b.Hash : a.Index < b.Index; };
        std::sort(files_.begin(), files_.end(), order);
        std::sort(folders_.begin(), folders_.end(), order);
        folders_.erase(std::unique(folders_.begin(), folders_.end(),
                                   [](const Hashed& a, const Hashed& b) { return a.Hash == b.Hash; }),
                       folders_.end());
    }
    struct Clash {
        TNameClash What;
        int32_t Index;
    };
    std::optional<Clash> Find(const TEntryPath& path) const
    {
        const std::string key = LandingKey(path);
        if (const auto at = FileAt(key))
            return Clash{TNameClash::Entry, *at};
        if (const auto at = FolderAt(key, path.Components.size()))
            return Clash{TNameClash::Folder, *at};
        for (const std::string& folder : FolderKeys(path))
            if (const auto at = FileAt(folder))
                return Clash{TNameClash::FileInPath, *at};
        return std::nullopt;
    }
    // A new name's place.
    void Insert(const TEntryPath& path, int32_t index)
    {
        newFiles_[LandingKey(path)] = index;
        for (std::string& folder : FolderKeys(path))
            newFolders_.try_emplace(std::move(folder), index);
    }

private:
    struct Hashed {
        uint64_t Hash;
        int32_t Index;
    };
    static std::vector<std::string> FolderKeys(const TEntryPath& path)
    {
        std::vector<std::string> keys;
        std::string key;
        for (size_t n = 0; n + 1 < path.Components.size(); ++n) {
            if (n > 0)
                key.push_back('/');
            AppendNameKey(key, path.Components[n]);
            keys.push_back(key);
        }
        return keys;
    }
    // The key of entry `index`'s first `depth` components (all: 0).
    std::string KeyOf(int32_t index, size_t depth = 0) const
    {
        const std::string name = codec_.ToUtf8(state_.EntryList.NameText(size_t(index)));
        TEntryPath path = ParseEntryPath(name);
        if (depth > 0 && depth < path.Components.size())
            path.Components.resize(depth);
        return LandingKey(path);
    }
    // The last entry kept landing at `key`, else a new name there.
    std::optional<int32_t> FileAt(const std::string& key) const
    {
        const uint64_t hash = LandingKeyHash(key);
        auto at = std::upper_bound(files_.begin(), files_.end(), hash,
                                   [](uint64_t h, const Hashed& p) { return h < p.Hash; });
        while (at != files_.begin() && (at - 1)->Hash == hash) {
            --at;
            if (KeyOf(at->Index) == key)
                return at->Index;
        }
        if (const auto found = newFiles_.find(key); found != newFiles_.end())
            return found->second;
        return std::nullopt;
    }
    // An entry kept below the folder `key` of `depth` components, else a new name there.
    std::optional<int32_t> FolderAt(const std::string& key, size_t depth) const
    {
        const uint64_t hash = LandingKeyHash(key);
        const auto at = std::lower_bound(folders_.begin(), folders_.end(), hash,
                                         [](const Hashed& p, uint64_t h) { return p.Hash < h; });
        if (at != folders_.end() && at->Hash == hash && KeyOf(at->Index, depth) == key)
            return at->Index;
        if (const auto found = newFolders_.find(key); found != newFolders_.end())
            return found->second;
        return std::nullopt;
    }

    const TArchiveState& state_;
    const TextCodec& codec_;
    std::vector<Hashed> files_;    // by hash, then index
    std::vector<Hashed> folders_;  // by hash, one entry below each
    std::unordered_map<std::string, int32_t> newFiles_;
    std::unordered_map<std::string, int32_t> newFolders_;
};

// Checks a new decoded name against the places: a clash with an entry
// kept is NameTaken, with a new name met before NameGivenTwice (unless
// `sameBefore` says the two landed in one place already). Returns the
// entry it lands on when `mayLandOnEntry` lets it land there.
std::optional<int32_t> Place(Places& places, const std::string& name, int32_t newIndex, bool mayLandOnEntry,
                             const std::function<bool(int32_t)>& sameBefore = {})
{
    const TEntryPath path = ParseEntryPath(name);
    if (const auto clash = places.Find(path)) {
        if (clash->Index < 0 && clash->What == TNameClash::Entry && sameBefore && sameBefore(clash->Index))
            return std::nullopt;
        if (clash->Index < 0)
            throw ProblemError({.Reason = TReason::NameGivenTwice, .Name = name});
        if (clash->What == TNameClash::Entry && mayLandOnEntry)
            return clash->Index;
        throw ProblemError({.Reason = TReason::NameTaken, .Name = name, .Index = clash->Index, .Detail = int(clash->What)});
    }
    places.Insert(path, newIndex);
    return std::nullopt;
}

std::string Joined(const std::vector<std::string_view>& parts, char separator)
{
    std::string text;
    for (std::string_view part : parts) {
        if (!text.empty())
            text.push_back(separator);
        text.append(part);
    }
    return text;
}

}  // namespace

TMeasuredFile MeasureFile(const std::string& path, TSizeless sizeless)
{
    const auto tooLarge = [&] { return ProblemError({.Reason = TReason::FileTooLarge, .Path = path}); };
    const std::optional<ExistingFileInfo> file = ExistingFile(path);
    // Opened as a regular file only, which never waits for a pipe.
    if ((file && file->Size > 0) || sizeless == TSizeless::Refuse) {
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

void RewriteArchive(const TArchiveState& state, const TRewrite& rewrite, const std::string& output, const TWork& work)
{
    // Written over the archive itself (by its name, a link to it, or any
    // path leading to it), the new archive takes its place only while the
    // name still holds the archive as it was read: one that another
    // program put there meanwhile stays. Told before the archive is opened
    // again, which then checks that its name still holds the one analysed.
    // A count below zero is read as no entries, but tells nothing of what
    // the file holds: written again, all of it would go.
    if (state.EntryCount < 0)
        throw NotAnArchiveError(state.LoadedArchive, {AnalysisOutcome::Damaged, ArchiveDamage::CountBelowZero});
    TWriteOptions write;
    const std::optional<ExistingFileInfo> there = ExistingFile(output);
    if (there && there->Identity == state.Identity.File)
        write.Replaces = state.Identity;

    FileStream archive = OpenAnalysedArchive(state);
    // The stored names, every byte of them, read again from the archive.
    TStoredNames names = ReadStoredNames(state);

    // Data whose place is unknown cannot be carried over.
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        if (rewrite.Removed.count(int32_t(i)) || rewrite.Replaced.count(int32_t(i)) || rewrite.ReplacedBy.count(int32_t(i)))
            continue;
        const EntryDamage damage = CheckEntryData(state.EntryList[i], state.ArchiveSize);
        if (damage != EntryDamage::None)
            throw ProblemError({.Reason = TReason::EntryDamaged, .Path = state.LoadedArchive, .Index = int64_t(i),
                                .Detail = int(damage)});
    }

    RewriteSource source(state, rewrite, archive, std::move(names));
    // The data blocks kept in the order they were stored, the new ones after.
    write.DataOrder.resize(source.Count());
    std::iota(write.DataOrder.begin(), write.DataOrder.end(), size_t(0));
    std::stable_sort(write.DataOrder.begin(), write.DataOrder.begin() + ptrdiff_t(source.Kept()),
                     [&](size_t a, size_t b) {
                         return state.EntryList[size_t(source.From(a))].Offset
                                < state.EntryList[size_t(source.From(b))].Offset;
                     });
    WriteFromAnalysed(state, output, source, write, work);
}

std::vector<int32_t> EntriesAt(const TArchiveState& state, const TextCodec& codec, std::string_view name)
{
    const std::vector<std::string_view> parts = PathComponents(name);
    std::vector<int32_t> found;
    if (parts.empty())
        return found;
    std::string decoded;
    TEntryPath path;
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        decoded = codec.ToUtf8(state.EntryList.NameText(i));
        ParseEntryPath(decoded, path);
        if (Reach(parts, path.Components) != PathReach::None)
            found.push_back(int32_t(i));
    }
    return found;
}

std::string StoredName(const TextCodec& codec, std::string_view name)
{
    const TEntryPath path = ParseEntryPath(name);
    if (!path.Lands()) {
        TProblem p{.Reason = TReason::NameLandsNowhere, .Name = std::string(name), .Detail = int(path.Problem)};
        if (path.Refusal) {
            p.Number = int64_t(path.Refusal->Kind);
            p.Character = char32_t(static_cast<unsigned char>(path.Refusal->Character));
        }
        throw ProblemError(std::move(p));
    }
    const std::optional<std::string> stored = codec.FromUtf8(Joined(path.Components, '\\'));
    if (!stored)
        throw ProblemError({.Reason = TReason::NameNotInCodePage, .Name = std::string(name), .Text = codec.Name()});
    if (stored->size() > kMaxNameLength)
        throw ProblemError({.Reason = TReason::NameTooLongInCodePage, .Name = std::string(name),
                            .Number = int64_t(stored->size()), .Text = codec.Name()});
    return *stored;
}

size_t AddEntries(const TArchiveState& state, const TextCodec& codec, const std::vector<TNewEntry>& entries,
                  TPackSource& data, const std::string& output, const TWork& work, TTakenName taken)
{
    if (entries.empty())
        throw ProblemError({.Reason = TReason::NothingToEdit});
    TRewrite rewrite;
    rewrite.NewData = &data;
    Places places(state, codec, {});
    const KeyRule keys(state);
    for (size_t n = 0; n < entries.size(); ++n) {
        const TNewEntry& entry = entries[n];
        std::string stored = StoredName(codec, entry.Name);
        const std::optional<int32_t> onto =
            Place(places, entry.Name, -1 - int32_t(n), taken == TTakenName::Replace);
        if (onto) {
            if (!rewrite.ReplacedBy.emplace(*onto, entry.Data).second)
                throw ProblemError({.Reason = TReason::NameGivenTwice, .Name = entry.Name});
            continue;
        }
        const uint8_t key = keys.For(stored);
        rewrite.Added.push_back({entry.Data, std::move(stored), key});
    }
    RewriteArchive(state, rewrite, output, work);
    return entries.size();
}

std::vector<size_t> NamesTaken(const TArchiveState& state, const TextCodec& codec,
                               const std::vector<std::string>& names)
{
    const Places places(state, codec, {});
    std::vector<size_t> taken;
    for (size_t n = 0; n < names.size(); ++n) {
        const TEntryPath path = ParseEntryPath(names[n]);
        const auto clash = path.Lands() ? places.Find(path) : std::nullopt;
        if (clash && clash->What == TNameClash::Entry)
            taken.push_back(n);
    }
    return taken;
}

std::unique_ptr<TPackSource> MeasuredFiles(const std::vector<std::string>& paths, TSizeless sizeless)
{
    std::vector<TMeasuredFile> files;
    std::vector<std::string> names;
    for (const std::string& path : paths) {
        files.push_back(MeasureFile(path, sizeless));
        names.emplace_back(FileNameOf(path));
    }
    return std::make_unique<FileSource>(std::move(files), std::move(names));
}

std::pair<TPackSource*, size_t> TJoinedSource::At(size_t i) const
{
    for (TPackSource* part : parts_) {
        if (i < part->Count())
            return {part, i};
        i -= part->Count();
    }
    throw std::out_of_range("no such entry of the joined sources");
}

size_t TJoinedSource::Count() const
{
    size_t count = 0;
    for (const TPackSource* part : parts_)
        count += part->Count();
    return count;
}

std::string_view TJoinedSource::Name(size_t i) const
{
    const auto [part, at] = At(i);
    return part->Name(at);
}

int64_t TJoinedSource::Size(size_t i) const
{
    const auto [part, at] = At(i);
    return part->Size(at);
}

uint8_t TJoinedSource::Key(size_t i) const
{
    const auto [part, at] = At(i);
    return part->Key(at);
}

std::unique_ptr<TDataStream> TJoinedSource::Open(size_t i)
{
    const auto [part, at] = At(i);
    return part->Open(at);
}

void TJoinedSource::Finish()
{
    for (TPackSource* part : parts_)
        part->Finish();
}

std::string NameBelow(const TextCodec& codec, std::string_view prefix, const TPackSource& source, size_t i)
{
    const std::string lead = Joined(PathComponents(prefix), '/');
    const std::string below = codec.ToUtf8(source.Name(i));
    return lead.empty() ? below : lead + "/" + below;
}

size_t RemoveEntries(const TArchiveState& state, const TextCodec& codec, const std::vector<std::string>& names,
                   const std::string& output, const TWork& work)
{
    if (names.empty())
        throw ProblemError({.Reason = TReason::NothingToEdit});
    std::vector<int32_t> indices;
    for (const std::string& name : names) {
        const std::vector<int32_t> found = EntriesAt(state, codec, name);
        if (found.empty())
            throw ProblemError({.Reason = TReason::EntryNotFound, .Name = name});
        indices.insert(indices.end(), found.begin(), found.end());
    }
    return RemoveEntries(state, indices, output, work);
}

size_t RemoveEntries(const TArchiveState& state, const std::vector<int32_t>& indices, const std::string& output,
                     const TWork& work)
{
    if (indices.empty())
        throw ProblemError({.Reason = TReason::NothingToEdit});
    TRewrite rewrite;
    for (const int32_t index : indices) {
        if (index < 0 || size_t(index) >= state.EntryList.size())
            throw ProblemError({.Reason = TReason::EntryNotInArchive, .Index = index});
        rewrite.Removed.insert(index);
    }
    RewriteArchive(state, rewrite, output, work);
    return rewrite.Removed.size();
}

size_t RenameEntries(const TArchiveState& state, const TextCodec& codec, std::string_view from, std::string_view to,
                   const std::string& output, const TWork& work)
{
    return RenameEntries(state, codec, {{std::string(from), std::string(to)}}, output, work);
}

size_t RenameEntries(const TArchiveState& state, const TextCodec& codec,
                   const std::vector<std::pair<std::string, std::string>>& renames, const std::string& output,
                   const TWork& work)
{
    if (renames.empty())
        throw ProblemError({.Reason = TReason::NothingToEdit});
    TRewrite rewrite;
    // Each entry's new decoded name, in archive order once all are known.
    std::vector<std::pair<int32_t, std::string>> moved;
    std::unordered_set<int32_t> renamed;
    for (const auto& [from, to] : renames) {
        StoredName(codec, to);  // the new name itself, refused as it was typed
        const std::vector<int32_t> found = EntriesAt(state, codec, from);
        if (found.empty())
            throw ProblemError({.Reason = TReason::EntryNotFound, .Name = from});
        const size_t depth = PathComponents(from).size();
        const std::vector<std::string_view> target = PathComponents(to);
        for (const int32_t index : found) {
            if (!renamed.insert(index).second)
                throw ProblemError({.Reason = TReason::RenamedTwice, .Name = from, .Index = index});
            const std::string decoded = codec.ToUtf8(state.EntryList.NameText(size_t(index)));
            const TEntryPath path = ParseEntryPath(decoded);
            std::vector<std::string_view> parts = target;
            parts.insert(parts.end(), path.Components.begin() + ptrdiff_t(depth), path.Components.end());
            moved.emplace_back(index, Joined(parts, '/'));
        }
    }
    std::sort(moved.begin(), moved.end());
    // Entries that landed in one place before (several of one name) may
    // land in one place after.
    const auto before = [&](size_t n) {
        return LandingKey(ParseEntryPath(codec.ToUtf8(state.EntryList.NameText(size_t(moved[n].first)))));
    };
    Places places(state, codec, renamed);
    for (size_t n = 0; n < moved.size(); ++n) {
        const auto& [index, name] = moved[n];
        std::string stored = StoredName(codec, name);
        const auto sameBefore = [&](int32_t other) { return before(size_t(-1 - other)) == before(n); };
        Place(places, name, -1 - int32_t(n), false, sameBefore);
        rewrite.Renamed.emplace(index, std::move(stored));
    }
    RewriteArchive(state, rewrite, output, work);
    return moved.size();
}

void WriteFromAnalysed(const TArchiveState& state, const std::string& output, TPackSource& source,
                       const TWriteOptions& write, const TWork& work)
{
    try {
        WriteArchive(output, state.NameKey, source, write, work);
    } catch (const PlatformError& e) {
        if (e.Kind() == ErrorKind::Changed)
            throw ArchiveChangedError(state.LoadedArchive);
        throw;
    }
}

}  // namespace qov
