#include "archive/Export.h"

#include "archive/Format.h"
#include "platform/Directories.h"
#include "platform/FileStream.h"
#include "platform/OutputTree.h"
#include "platform/PlatformError.h"
#include "platform/System.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace qov {
namespace {

// Entries up to this size are read whole into the buffer and written with one
// call; larger ones go through the system's own copy, this much per call, so
// the stop request and the window are looked at every few milliseconds.
constexpr size_t kCopyBufferSize = 256 * 1024;
constexpr size_t kSystemCopyChunk = 8 * 1024 * 1024;
// Folders held open at once, at most; past this the cache starts afresh.
// The rest of the open-file limit stays free for the files being written.
size_t FolderCacheSize()
{
    static const size_t size = size_t(std::clamp<int64_t>(RaiseOpenFileLimit() / 2 - 64, 32, 32768));
    return size;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Calls `part` for each component of a decoded name, empty ones included.
template <class F>
void ForEachComponent(std::string_view name, F&& part)
{
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || IsSeparator(name[i])) {
            part(name.substr(start, i - start));
            start = i + 1;
        }
    }
}

bool HasParentComponent(std::string_view name)
{
    bool found = false;
    ForEachComponent(name, [&](std::string_view part) { found = found || part == ".."; });
    return found;
}

// An empty last component names no file, and "." names the folder itself.
std::string_view FileNameOf(std::string_view name)
{
    return name.substr(ExtractDirPart(name).size());
}

// The folders of a name as one key, '/' between them; empty and "."
// components count for nothing.
std::string FolderKey(std::string_view dirPart)
{
    std::string key;
    ForEachComponent(dirPart, [&](std::string_view part) {
        if (part.empty() || part == ".")
            return;
        if (!key.empty())
            key.push_back('/');
        key.append(part);
    });
    return key;
}

// The reason an entry is skipped for an error met while making its folders
// or its file; nothing when the error concerns the whole export.
std::optional<SkipReason> EntryProblem(const PlatformError& error, const OutputFolder& folder)
{
    switch (error.Kind()) {
    case ErrorKind::NotAFolder: return SkipReason::FileInTheWay;
    case ErrorKind::IsAFolder: return SkipReason::FolderInTheWay;
    case ErrorKind::SymbolicLink: return SkipReason::SymbolicLinkInPath;
    case ErrorKind::NameTooLong: return SkipReason::NameTooLong;
    case ErrorKind::Exists: return SkipReason::AlreadyExists;
    case ErrorKind::InvalidName:
    case ErrorKind::NotFound: return SkipReason::NotCreated;
    // A folder inside the export folder that refuses us concerns only the
    // entries below it; the export folder itself, every entry.
    case ErrorKind::AccessDenied: return folder.IsRoot() ? std::nullopt : std::optional(SkipReason::NotCreated);
    case ErrorKind::NoSpace:
    case ErrorKind::ReadOnly:
    case ErrorKind::Other: break;
    }
    return std::nullopt;
}

// What an entry's report says of an error met on its path: where, and for a
// refusal of the file system, its reason.
std::string PlaceDetail(SkipReason reason, const PlatformError& error)
{
    return reason == SkipReason::NotCreated ? error.Path() + ": " + error.Reason() : error.Path();
}

struct EntryOutcome {
    enum Kind { Written, Skipped, Stopped } kind = Written;
    SkipReason reason = SkipReason::DataEndsEarly;
    std::string detail;
};

EntryOutcome Skip(SkipReason reason, std::string detail = {})
{
    return {EntryOutcome::Skipped, reason, std::move(detail)};
}

// A folder below the export folder, or why it cannot be had.
struct FolderResult {
    OutputFolderRef folder;
    std::optional<PlatformError> error;
};

class Exporter {
public:
    Exporter(const TArchiveState& state, const std::string& exportDir, const TextCodec& codec,
             const ExportHooks& hooks, const ExportOptions& options, ExportReport& report)
        : state_(state), codec_(codec), hooks_(hooks), options_(options), report_(report),
          source_(state.LoadedArchive, FileMode::OpenRead), buffer_(kCopyBufferSize)
    {
        const FileStream::Status status = source_.Stat();
        if (TArchiveIdentity{status.Identity, status.Size, status.ModifiedNs} != state.Identity)
            throw ArchiveChangedError(state.LoadedArchive);
        sourceId_ = status.Identity;
        sourceSize_ = status.Size;
        // The archive can only be replaced where one of its names stands: in
        // the folder that holds it, unless it has names elsewhere too.
        if (status.Links <= 1)
            archiveFolder_ = ContainingFolder(state.LoadedArchive);
        root_ = OutputFolder::OpenRoot(exportDir);
    }

    void ExportOne(int32_t index)
    {
        if (index < 0 || static_cast<size_t>(index) >= state_.EntryList.size())
            throw std::out_of_range("entry index " + std::to_string(index) + " is not in the archive");
        const TArchiveEntry& entry = state_.EntryList[static_cast<size_t>(index)];
        std::string name = codec_.ToUtf8(state_.EntryList.NameText(entry));
        EntryOutcome outcome = Export(entry, name);
        if (outcome.kind == EntryOutcome::Stopped) {
            report_.Stopped = true;
            return;
        }
        if (outcome.kind == EntryOutcome::Written)
            ++report_.Written;
        else
            report_.Skipped.push_back({index, std::move(name), outcome.reason, std::move(outcome.detail)});
    }

private:
    EntryOutcome Export(const TArchiveEntry& entry, std::string_view name)
    {
        if (HasParentComponent(name))
            return Skip(SkipReason::ParentComponent);
        const std::string_view file = FileNameOf(name);
        if (file.empty() || file == ".")
            return Skip(SkipReason::NoFileName);
        if (const EntryDamage damage = CheckEntryData(entry, sourceSize_); damage != EntryDamage::None)
            return Skip(SkipReason::DataOutsideFile, DescribeEntryDamage(damage));

        const FolderResult& place = Folder(FolderKey(ExtractDirPart(name)));
        if (place.error) {
            const SkipReason reason = *EntryProblem(*place.error, *place.folder);
            return Skip(reason, PlaceDetail(reason, *place.error));
        }
        return Write(entry, place.folder, std::string(file));
    }

    // The folder with this key, opened (and made) once and remembered, the
    // reason it cannot be had included. Errors that concern the whole
    // export are raised.
    const FolderResult& Folder(const std::string& key)
    {
        if (key == lastKey_ && lastFolder_)
            return *lastFolder_;
        auto found = folders_.find(key);
        if (found == folders_.end()) {
            if (folders_.size() >= FolderCacheSize()) {
                // Entries come grouped by folder, so few are needed again.
                folders_.clear();
                lastFolder_ = nullptr;
            }
            found = folders_.emplace(key, Open(key)).first;
        }
        lastKey_ = key;
        lastFolder_ = &found->second;
        return found->second;
    }

    FolderResult Open(const std::string& key)
    {
        if (key.empty())
            return {root_, std::nullopt};
        const auto slash = key.find_last_of('/');
        // Copied: opening the parent may start the cache afresh.
        const FolderResult parent = Folder(slash == std::string::npos ? std::string() : key.substr(0, slash));
        if (parent.error)
            return parent;
        try {
            return {parent.folder->OpenChild(slash == std::string::npos ? key : key.substr(slash + 1)), std::nullopt};
        } catch (const PlatformError& error) {
            if (!EntryProblem(error, *parent.folder))
                throw;
            // The parent answers for what stood in its way.
            return {parent.folder, error};
        }
    }

    // Reads `count` bytes of the archive at `position` into the buffer;
    // false when the archive ends first. A read error ends the export.
    bool ReadSource(int64_t position, size_t count)
    {
        return source_.ReadAt(position, buffer_.data(), count) == count;
    }

    bool MayBeTheArchive(const OutputFolder& folder) const
    {
        return !archiveFolder_ || folder.Identity() == *archiveFolder_;
    }

    EntryOutcome Write(const TArchiveEntry& entry, const OutputFolderRef& folder, const std::string& file)
    {
        if (options_.KeepExisting && folder->Find(file))
            return Skip(SkipReason::AlreadyExists);
        if (MayBeTheArchive(*folder) && folder->Find(file) == sourceId_)
            return Skip(SkipReason::WouldOverwriteArchive);

        const auto size = static_cast<size_t>(entry.Size);
        const size_t first = std::min(size, buffer_.size());
        // The first block is read before the file is made, so an entry the
        // archive cannot deliver leaves nothing behind.
        if (!ReadSource(entry.Offset, first))
            return Skip(SkipReason::DataEndsEarly);
        ScrambleHead(buffer_.data(), first, entry.Key);

        try {
            // Nothing to be cut short: made in place when the name is free.
            if (size == 0 && folder->CreateEmpty(file))
                return {};
            if (size == 0 && options_.KeepExisting)
                return Skip(SkipReason::AlreadyExists);
            OutputFile out(folder, file);
            out.Write(buffer_.data(), first);
            report_.BytesWritten += int64_t(first);
            int64_t position = int64_t(entry.Offset) + int64_t(first);
            size_t remaining = size - first;
            while (remaining > 0) {
                if (hooks_.StopRequested && hooks_.StopRequested())
                    return {EntryOutcome::Stopped, {}, {}};
                if (hooks_.Yield)
                    hooks_.Yield();
                size_t step = 0;
                if (systemCopy_) {
                    const auto copied = out.CopyFrom(source_, position, std::min(remaining, kSystemCopyChunk));
                    if (!copied) {
                        systemCopy_ = false;  // the buffer takes over
                        continue;
                    }
                    if (*copied == 0)
                        return Skip(SkipReason::DataEndsEarly);
                    step = *copied;
                } else {
                    step = std::min(remaining, buffer_.size());
                    if (!ReadSource(position, step))
                        return Skip(SkipReason::DataEndsEarly);
                    out.Write(buffer_.data(), step);
                }
                position += int64_t(step);
                remaining -= step;
                report_.BytesWritten += int64_t(step);
            }
            out.Commit(!options_.KeepExisting);
        } catch (const FileCreateError& error) {
            if (const auto reason = EntryProblem(error, *folder))
                return Skip(*reason, PlaceDetail(*reason, error));
            throw;
        }
        return {};
    }

    const TArchiveState& state_;
    const TextCodec& codec_;
    const ExportHooks& hooks_;
    const ExportOptions& options_;
    ExportReport& report_;
    FileStream source_;
    FileIdentity sourceId_;
    int64_t sourceSize_ = 0;
    std::optional<FileIdentity> archiveFolder_;
    std::vector<unsigned char> buffer_;
    OutputFolderRef root_;
    std::unordered_map<std::string, FolderResult> folders_;
    std::string lastKey_;
    const FolderResult* lastFolder_ = nullptr;
    bool systemCopy_ = true;
};

}  // namespace

const char* DescribeSkipReason(SkipReason reason)
{
    switch (reason) {
    case SkipReason::ParentComponent: return "the name holds a \"..\" component";
    case SkipReason::NoFileName: return "the name gives no file name";
    case SkipReason::DataOutsideFile: return "the data lies outside the archive";
    case SkipReason::DataEndsEarly: return "the archive ends before the data does";
    case SkipReason::WouldOverwriteArchive: return "the file would overwrite the archive itself";
    case SkipReason::NameTooLong: return "a name in the path is too long for the file system";
    case SkipReason::FileInTheWay: return "a file stands where a folder of the path is needed";
    case SkipReason::FolderInTheWay: return "a folder stands where the file would go";
    case SkipReason::SymbolicLinkInPath: return "the path passes through a symbolic link";
    case SkipReason::NotCreated: return "the file system refused the file or a folder of its path";
    case SkipReason::AlreadyExists: return "the file already exists and was kept";
    }
    return "not written";
}

ArchiveChangedError::ArchiveChangedError(const std::string& path)
    : std::runtime_error("\"" + path + "\" has changed since it was analysed; analyse it again"), path_(path)
{
}

std::string_view ExtractDirPart(std::string_view path)
{
    const auto last = path.find_last_of("\\/");
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

void ExportEntries(const TArchiveState& state, const std::string& exportDir, const TextCodec& codec,
                   const ExportHooks& hooks, ExportReport& report, const ExportOptions& options)
{
    report = ExportReport();
    Exporter exporter(state, exportDir, codec, hooks, options, report);
    const std::vector<int32_t>* only = options.Only;
    const int32_t total = only ? static_cast<int32_t>(only->size()) : static_cast<int32_t>(state.EntryList.size());
    for (int32_t n = 0; n < total; ++n) {
        if (hooks.StopRequested && hooks.StopRequested()) {
            report.Stopped = true;
            return;
        }
        exporter.ExportOne(only ? (*only)[static_cast<size_t>(n)] : n);
        if (report.Stopped)
            return;
        report.Handled = n + 1;
        if (hooks.Progress)
            hooks.Progress(report.Handled);
        if (hooks.Yield)
            hooks.Yield();
    }
}

}  // namespace qov
