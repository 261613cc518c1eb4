#include "archive/Export.h"

#include "archive/Format.h"
#include "platform/Directories.h"
#include "platform/FileStream.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <unordered_set>

namespace qov {
namespace {

// Entries up to this size are read whole into the buffer and written with one
// call; larger ones go through the kernel's copy, this much per call, so the
// stop request and the window are looked at every few milliseconds.
constexpr size_t kCopyBufferSize = 256 * 1024;
constexpr size_t kKernelCopyChunk = 8 * 1024 * 1024;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool HasParentComponent(std::u16string_view name)
{
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || IsSeparator(name[i])) {
            if (name.substr(start, i - start) == u"..")
                return true;
            start = i + 1;
        }
    }
    return false;
}

// An empty last component names no file, and "." names the folder itself.
bool HasFileName(std::u16string_view name)
{
    const auto last = name.find_last_of(u"\\/");
    const std::u16string_view file = last == std::u16string_view::npos ? name : name.substr(last + 1);
    return !file.empty() && file != u".";
}

// Entry names use backslashes; on this system every separator becomes '/'.
std::string ToPathText(std::u16string_view text)
{
    std::string out = Utf16ToUtf8(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// An output file that is removed again unless Commit() is reached, so no
// partly written file stays under its name.
class TargetFile {
public:
    explicit TargetFile(const std::string& path) : stream_(path, FileMode::CreateKeep) {}
    ~TargetFile()
    {
        if (committed_)
            return;
        try {
            stream_.Close();
        } catch (const PlatformError&) {
            // The file goes anyway.
        }
        ::unlink(stream_.Path().c_str());
    }
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    FileStream& Stream() { return stream_; }
    void Commit()
    {
        stream_.Close();
        committed_ = true;
    }
    // Leaves the file as it was found: for a target that turned out to be
    // the archive itself, which must not be touched.
    void Abandon()
    {
        stream_.Close();
        committed_ = true;
    }

private:
    FileStream stream_;
    bool committed_ = false;
};

struct EntryOutcome {
    enum Kind { Written, Skipped, Stopped } kind = Written;
    SkipReason reason = SkipReason::DataEndsEarly;
    std::string detail;
};

class Exporter {
public:
    Exporter(const TArchiveState& state, const std::string& exportDir, const TextCodec& codec,
             const ExportHooks& hooks, ExportReport& report)
        : state_(state), codec_(codec), hooks_(hooks), report_(report),
          source_(state.LoadedArchive, FileMode::OpenRead), buffer_(kCopyBufferSize)
    {
        const FileStream::Status status = source_.Stat();
        sourceId_ = status.Identity;
        sourceSize_ = status.Size;
        // Only '/' separates folders here: an export directory whose name
        // ends with a backslash is a directory like any other.
        base_ = exportDir;
        if (base_.empty() || base_.back() != '/')
            base_.push_back('/');
    }

    void ExportOne(int32_t index)
    {
        if (index < 0 || static_cast<size_t>(index) >= state_.EntryList.size())
            throw std::out_of_range("entry index " + std::to_string(index) + " is not in the archive");
        const TArchiveEntry& entry = state_.EntryList[static_cast<size_t>(index)];
        const std::u16string name = codec_.ToUtf16(entry.NameText());
        EntryOutcome outcome = Export(entry, name);
        if (outcome.kind == EntryOutcome::Stopped) {
            report_.Stopped = true;
            return;
        }
        if (outcome.kind == EntryOutcome::Written) {
            ++report_.Written;
        } else {
            report_.Skipped.push_back({index, Utf16ToUtf8(name), outcome.reason, std::move(outcome.detail)});
        }
    }

private:
    EntryOutcome Export(const TArchiveEntry& entry, const std::u16string& name)
    {
        if (HasParentComponent(name))
            return Skip(SkipReason::ParentComponent);
        if (!HasFileName(name))
            return Skip(SkipReason::NoFileName);
        if (const EntryDamage damage = CheckEntryData(entry, sourceSize_); damage != EntryDamage::None)
            return Skip(SkipReason::DataOutsideFile, DescribeEntryDamage(damage));

        const std::string target = base_ + ToPathText(name);
        const std::u16string dirPart = ExtractDirPart(name);
        if (!dirPart.empty()) {
            std::string dir = base_ + ToPathText(dirPart);
            if (!madeDirs_.contains(dir) && ForceDirectories(dir))
                madeDirs_.insert(std::move(dir));
            // When the directory could not be made, creating the file below
            // fails and says why.
        }
        return Copy(entry, target);
    }

    static EntryOutcome Skip(SkipReason reason, std::string detail = {})
    {
        return {EntryOutcome::Skipped, reason, std::move(detail)};
    }

    // Reads `count` bytes of the archive at `position` into the buffer.
    std::optional<EntryOutcome> ReadSource(int64_t position, size_t count)
    {
        size_t got = 0;
        try {
            got = source_.ReadAt(position, buffer_.data(), count);
        } catch (const PlatformError& error) {
            return Skip(SkipReason::ReadFailed, error.Reason());
        }
        if (got < count)
            return Skip(SkipReason::DataEndsEarly);
        return std::nullopt;
    }

    EntryOutcome Copy(const TArchiveEntry& entry, const std::string& target)
    {
        const auto size = static_cast<size_t>(entry.Size);
        const size_t first = std::min(size, buffer_.size());
        // The first block is read before the target is made, so an entry the
        // archive cannot deliver leaves no file at all.
        if (auto failed = ReadSource(entry.Offset, first))
            return *failed;
        ScrambleHead(buffer_.data(), first, entry.Key);

        TargetFile file(target);
        FileStream& out = file.Stream();
        const FileStream::Status found = out.Stat();
        if (found.Identity == sourceId_) {
            file.Abandon();
            return Skip(SkipReason::WouldOverwriteArchive);
        }
        if (found.Size > 0)
            out.Truncate();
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
            if (kernelCopy_) {
                auto copied = KernelCopy(out, position, std::min(remaining, kKernelCopyChunk));
                if (!copied)
                    continue;  // fell back to the buffer for the rest
                if (*copied == 0)
                    return Skip(SkipReason::DataEndsEarly);
                step = *copied;
            } else {
                step = std::min(remaining, buffer_.size());
                if (auto failed = ReadSource(position, step))
                    return *failed;
                out.Write(buffer_.data(), step);
            }
            position += int64_t(step);
            remaining -= step;
            report_.BytesWritten += int64_t(step);
        }
        file.Commit();
        return {};
    }

    // Copies inside the kernel; nullopt when this kind of copy cannot be
    // used (the buffered copy then takes over), 0 at the end of the archive.
    std::optional<size_t> KernelCopy(FileStream& out, int64_t position, size_t count)
    {
        loff_t in = position;
        loff_t at = out.Position();
        const ssize_t n = ::copy_file_range(source_.Handle(), &in, out.Handle(), &at, count, 0);
        if (n >= 0) {
            out.Seek(at);
            return static_cast<size_t>(n);
        }
        const int err = errno;
        if (err == ENOSPC || err == EFBIG || err == EDQUOT || err == EROFS)
            throw FileWriteError(FileOperation::Write, out.Path(), err);
        // Not supported here (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, ...), or an
        // error that the plain reads and writes will attribute to one side.
        kernelCopy_ = false;
        return std::nullopt;
    }

    const TArchiveState& state_;
    const TextCodec& codec_;
    const ExportHooks& hooks_;
    ExportReport& report_;
    FileStream source_;
    FileIdentity sourceId_;
    int64_t sourceSize_ = 0;
    std::vector<unsigned char> buffer_;
    std::string base_;
    std::unordered_set<std::string> madeDirs_;
    bool kernelCopy_ = true;
};

}  // namespace

const char* DescribeSkipReason(SkipReason reason)
{
    switch (reason) {
    case SkipReason::ParentComponent: return "the name holds a \"..\" component";
    case SkipReason::NoFileName: return "the name gives no file name";
    case SkipReason::DataOutsideFile: return "the data lies outside the archive";
    case SkipReason::DataEndsEarly: return "the archive ends before the data does";
    case SkipReason::ReadFailed: return "the archive could not be read";
    case SkipReason::WouldOverwriteArchive: return "the file would overwrite the archive itself";
    }
    return "not written";
}

std::u16string ExtractDirPart(std::u16string_view path)
{
    const auto last = path.find_last_of(u"\\/");
    return last == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, last + 1));
}

void ExportEntries(const TArchiveState& state, const std::string& exportDir, const TextCodec& codec,
                   const ExportHooks& hooks, ExportReport& report, const std::vector<int32_t>* only)
{
    report = ExportReport();
    Exporter exporter(state, exportDir, codec, hooks, report);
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
