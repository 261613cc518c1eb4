#include "archive/Export.h"

#include "archive/EntryPath.h"
#include "archive/Format.h"
#include "platform/Directories.h"
#include "platform/FileStream.h"
#include "platform/OutputTree.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/System.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>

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

// The folders of an entry's path as one key, '/' between them.
std::string FolderKey(const std::vector<std::string_view>& folders)
{
    std::string key;
    for (std::string_view part : folders) {
        if (!key.empty())
            key.push_back('/');
        key.append(part);
    }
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
    case ErrorKind::IoError:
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

// One file to write, once its name and folder are settled.
struct Job {
    int32_t index = 0;
    int32_t offset = 0;
    int32_t size = 0;
    uint8_t key = 0;
    OutputFolderRef folder;
    std::string file;
};

// What writing one file needs of its own: a buffer, and how to ask whether
// to stop and to let the window breathe between blocks.
struct Writer {
    std::vector<unsigned char> buffer = std::vector<unsigned char>(kCopyBufferSize);
    bool systemCopy = true;
    std::function<bool()> stopRequested;
    std::function<void()> yield;
};

// The work shared by the serial and the parallel export: settling each
// entry's name and folder (on the calling thread, in archive order), and
// writing one file (on any thread).
class Exporter {
public:
    Exporter(const TArchiveState& state, const std::string& exportDir, const TextCodec& codec,
             const ExportOptions& options)
        : state_(state), codec_(codec), options_(options), source_(OpenAnalysedArchive(state))
    {
        const FileStream::Status status = source_.Stat();
        sourceId_ = status.Identity;
        sourceSize_ = status.Size;
        // The archive can only be replaced where one of its names stands: in
        // the folder that holds it, unless it has names elsewhere too.
        if (status.Links <= 1)
            archiveFolder_ = ContainingFolder(state.LoadedArchive);
        root_ = OutputFolder::OpenRoot(exportDir);
    }

    // The entry's decoded name (UTF-8), and either the file to write or why
    // nothing is. `waitForFile(folder, name)` is called before a folder is
    // opened or made, so a file of that name still being written lands
    // first, as it would one entry after another.
    template <class WaitForFile>
    std::variant<EntryOutcome, Job> Plan(int32_t index, std::string& name, WaitForFile&& waitForFile)
    {
        if (index < 0 || static_cast<size_t>(index) >= state_.EntryList.size())
            throw std::out_of_range("entry index " + std::to_string(index) + " is not in the archive");
        const TArchiveEntry& entry = state_.EntryList[static_cast<size_t>(index)];
        name = codec_.ToUtf8(state_.EntryList.NameText(entry));
        TEntryPath path = ParseEntryPath(name);
        if (path.Problem == EntryPathProblem::ParentComponent)
            return Skip(SkipReason::ParentComponent);
        if (path.Problem == EntryPathProblem::NoFileName)
            return Skip(SkipReason::NoFileName);
        if (const EntryDamage damage = CheckEntryData(entry, sourceSize_); damage != EntryDamage::None)
            return Skip(SkipReason::DataOutsideFile, DescribeEntryDamage(damage));
        if (path.Problem == EntryPathProblem::NameNotAllowed)
            return Skip(SkipReason::NameNotAllowed, std::move(path.Detail));

        const std::string_view file = path.Components.back();
        path.Components.pop_back();
        const FolderResult& place = Folder(FolderKey(path.Components), waitForFile);
        if (place.error) {
            const SkipReason reason = *EntryProblem(*place.error, *place.folder);
            return Skip(reason, PlaceDetail(reason, *place.error));
        }
        return Job{index, entry.Offset, entry.Size, entry.Key, place.folder, std::string(file)};
    }

    EntryOutcome Write(const Job& job, Writer& writer)
    {
        const OutputFolderRef& folder = job.folder;
        const std::string& file = job.file;
        if (options_.KeepExisting && folder->Find(file))
            return Skip(SkipReason::AlreadyExists);
        if (MayBeTheArchive(*folder) && folder->Find(file) == sourceId_)
            return Skip(SkipReason::WouldOverwriteArchive);

        std::vector<unsigned char>& buffer = writer.buffer;
        const auto size = static_cast<size_t>(job.size);
        const size_t first = std::min(size, buffer.size());
        // The first block is read before the file is made, so an entry the
        // archive cannot deliver leaves nothing behind.
        if (!ReadSource(job.offset, buffer.data(), first))
            return Skip(SkipReason::DataEndsEarly);
        ScrambleHead(buffer.data(), first, job.key);

        try {
            // Nothing to be cut short: made in place when the name is free.
            if (size == 0 && folder->CreateEmpty(file))
                return {};
            if (size == 0 && options_.KeepExisting)
                return Skip(SkipReason::AlreadyExists);
            OutputFile out(folder, file);
            out.Write(buffer.data(), first);
            bytesWritten_ += int64_t(first);
            int64_t position = int64_t(job.offset) + int64_t(first);
            size_t remaining = size - first;
            while (remaining > 0) {
                if (writer.stopRequested && writer.stopRequested())
                    return {EntryOutcome::Stopped, {}, {}};
                if (writer.yield)
                    writer.yield();
                size_t step = 0;
                if (writer.systemCopy) {
                    const auto copied = out.CopyFrom(source_, position, std::min(remaining, kSystemCopyChunk));
                    if (!copied) {
                        writer.systemCopy = false;  // the buffer takes over
                        continue;
                    }
                    if (*copied == 0) {
                        CheckStillAnalysed(source_, state_);
                        return Skip(SkipReason::DataEndsEarly);
                    }
                    step = *copied;
                } else {
                    step = std::min(remaining, buffer.size());
                    if (!ReadSource(position, buffer.data(), step))
                        return Skip(SkipReason::DataEndsEarly);
                    out.Write(buffer.data(), step);
                }
                position += int64_t(step);
                remaining -= step;
                bytesWritten_ += int64_t(step);
            }
            out.Commit(!options_.KeepExisting);
        } catch (const FileCreateError& error) {
            if (const auto reason = EntryProblem(error, *folder))
                return Skip(*reason, PlaceDetail(*reason, error));
            throw;
        }
        return {};
    }

    int64_t BytesWritten() const { return bytesWritten_.load(std::memory_order_relaxed); }

private:
    // The folder with this key, opened (and made) once and remembered, the
    // reason it cannot be had included. Errors that concern the whole
    // export are raised.
    template <class WaitForFile>
    const FolderResult& Folder(const std::string& key, WaitForFile& waitForFile)
    {
        if (key == lastKey_ && lastFolder_)
            return *lastFolder_;
        auto found = folders_.find(key);
        if (found == folders_.end()) {
            if (folders_.size() >= FolderCacheSize()) {
                // Entries mostly come grouped by folder, so few are needed again.
                folders_.clear();
                lastFolder_ = nullptr;
            }
            found = folders_.emplace(key, Open(key, waitForFile)).first;
        }
        lastKey_ = key;
        lastFolder_ = &found->second;
        return found->second;
    }

    template <class WaitForFile>
    FolderResult Open(const std::string& key, WaitForFile& waitForFile)
    {
        if (key.empty())
            return {root_, std::nullopt};
        const auto slash = key.find_last_of('/');
        // Copied: opening the parent may start the cache afresh.
        const FolderResult parent =
            Folder(slash == std::string::npos ? std::string() : key.substr(0, slash), waitForFile);
        if (parent.error)
            return parent;
        const std::string_view child = slash == std::string::npos ? std::string_view(key) : std::string_view(key).substr(slash + 1);
        waitForFile(*parent.folder, child);
        try {
            return {parent.folder->OpenChild(child), std::nullopt};
        } catch (const PlatformError& error) {
            if (!EntryProblem(error, *parent.folder))
                throw;
            // The parent answers for what stood in its way.
            return {parent.folder, error};
        }
    }

    // Reads `count` bytes of the archive at `position`; false when the
    // archive ends first. A read error ends the export, and so does an
    // archive cut short since the analysis.
    bool ReadSource(int64_t position, unsigned char* into, size_t count)
    {
        if (source_.ReadAt(position, into, count) == count)
            return true;
        CheckStillAnalysed(source_, state_);
        return false;
    }

public:
    // Raises ArchiveChangedError when the archive was rewritten or cut while
    // it was read: what was written may hold bytes the analysis never saw.
    void CheckSourceUnchanged() const { CheckStillAnalysed(source_, state_); }

private:

    bool MayBeTheArchive(const OutputFolder& folder) const
    {
        return !archiveFolder_ || folder.Identity() == *archiveFolder_;
    }

    const TArchiveState& state_;
    const TextCodec& codec_;
    const ExportOptions& options_;
    FileStream source_;
    FileIdentity sourceId_;
    int64_t sourceSize_ = 0;
    std::optional<FileIdentity> archiveFolder_;
    OutputFolderRef root_;
    std::unordered_map<std::string, FolderResult> folders_;
    std::string lastKey_;
    const FolderResult* lastFolder_ = nullptr;
    std::atomic<int64_t> bytesWritten_{0};
};

// Adds one entry's outcome to the report; false when it stopped the export.
bool Record(ExportReport& report, int32_t index, std::string& name, EntryOutcome& outcome)
{
    switch (outcome.kind) {
    case EntryOutcome::Stopped: report.Stopped = true; return false;
    case EntryOutcome::Written: ++report.Written; break;
    case EntryOutcome::Skipped:
        report.AddSkipped({index, std::move(name), outcome.reason, std::move(outcome.detail)});
        break;
    }
    return true;
}

void ExportSerially(Exporter& exporter, const ExportHooks& hooks, ExportReport& report,
                    const std::vector<int32_t>* only, int32_t total)
{
    Writer writer;
    writer.stopRequested = hooks.StopRequested;
    writer.yield = [&] {
        report.BytesWritten = exporter.BytesWritten();
        if (hooks.Yield)
            hooks.Yield();
    };
    std::string name;
    const auto noWait = [](const OutputFolder&, std::string_view) {};
    for (int32_t n = 0; n < total; ++n) {
        if (hooks.StopRequested && hooks.StopRequested()) {
            report.Stopped = true;
            return;
        }
        const int32_t index = only ? (*only)[static_cast<size_t>(n)] : n;
        auto planned = exporter.Plan(index, name, noWait);
        EntryOutcome outcome =
            std::holds_alternative<Job>(planned) ? exporter.Write(std::get<Job>(planned), writer) : std::get<EntryOutcome>(planned);
        report.BytesWritten = exporter.BytesWritten();
        if (!Record(report, index, name, outcome))
            return;
        report.Handled = n + 1;
        if (hooks.Progress)
            hooks.Progress(report.Handled);
        if (hooks.Yield)
            hooks.Yield();
    }
}

// The parallel export. This thread settles names and folders in archive
// order and hands the files to the workers, all files of one folder to the
// same worker in archive order (so of two entries with one target the later
// still wins); the workers write them. The outcomes are taken back in
// archive order, so the report and the progress read as the serial export's.
class ParallelExport {
public:
    ParallelExport(Exporter& exporter, const ExportHooks& hooks, ExportReport& report, int workers)
        : exporter_(exporter), hooks_(hooks), report_(report), queues_(size_t(workers)), slots_(kWindow)
    {
        for (size_t w = 0; w < queues_.size(); ++w)
            threads_.emplace_back([this, w] { Work(queues_[w]); });
    }

    ~ParallelExport() { Finish(); }

    void Run(const std::vector<int32_t>* only, int32_t total)
    {
        const auto waitForFile = [this](const OutputFolder& folder, std::string_view name) {
            WaitForFile(folder, name);
        };
        for (int32_t n = 0; n < total; ++n) {
            while (n - completed_ >= int32_t(kWindow)) {
                if (!Collect(true))
                    return Stop();
            }
            if (hooks_.StopRequested && hooks_.StopRequested()) {
                stopRequested_ = true;
                return Stop();
            }
            const int32_t index = only ? (*only)[static_cast<size_t>(n)] : n;
            Slot& slot = slots_[size_t(n) % kWindow];
            slot.index = index;
            try {
                auto planned = exporter_.Plan(index, slot.name, waitForFile);
                if (auto* job = std::get_if<Job>(&planned)) {
                    slot.writing = true;
                    slot.folder = job->folder->Identity();
                    slot.file = job->file;
                    Dispatch(n, std::move(*job));
                } else {
                    slot.outcome = std::move(std::get<EntryOutcome>(planned));
                    slot.done.store(true, std::memory_order_release);
                }
            } catch (...) {
                // What concerns the whole export, met here: the entries
                // before it still finish, as one after another they would.
                slot.error = std::current_exception();
                Fail(n);
                slot.done.store(true, std::memory_order_release);
                ++dispatched_;
                break;
            }
            ++dispatched_;
            if (stopRequested_)
                return Stop();
            if (!Collect(false))
                return Stop();
        }
        Flush();
        while (completed_ < dispatched_) {
            if (!Collect(true))
                return Stop();
        }
    }

private:
    static constexpr size_t kWindow = 4096;  // entries between the first unfinished and the last planned
    static constexpr size_t kBatch = 64;     // files handed to a worker at once

    struct Slot {
        std::atomic<bool> done{false};
        int32_t index = 0;
        std::string name;
        EntryOutcome outcome;
        std::exception_ptr error;
        // The file being written, while it is: for WaitForFile.
        bool writing = false;
        FileIdentity folder;
        std::string file;
    };

    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::vector<std::pair<int32_t, Job>> jobs;  // (position in the export, job)
        std::vector<std::pair<int32_t, Job>> pending;  // gathered here before handing over
    };

    void Dispatch(int32_t n, Job job)
    {
        const FileIdentity& id = job.folder->Identity();
        Queue& queue = queues_[(std::hash<uint64_t>()(id.Inode * 31 + id.Device)) % queues_.size()];
        queue.pending.emplace_back(n, std::move(job));
        if (queue.pending.size() >= kBatch)
            HandOver(queue);
    }

    void HandOver(Queue& queue)
    {
        if (queue.pending.empty())
            return;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.jobs.empty())
                queue.jobs.swap(queue.pending);
            else
                std::move(queue.pending.begin(), queue.pending.end(), std::back_inserter(queue.jobs));
        }
        queue.pending.clear();
        queue.ready.notify_one();
    }

    void Flush()
    {
        for (Queue& queue : queues_)
            HandOver(queue);
    }

    void Work(Queue& queue)
    {
        int32_t current = 0;
        Writer writer;
        writer.stopRequested = [this, &current] { return Dropped(current); };
        std::vector<std::pair<int32_t, Job>> jobs;
        for (;;) {
            {
                std::unique_lock lock(queue.mutex);
                queue.ready.wait(lock, [&] { return !queue.jobs.empty() || closing_; });
                if (queue.jobs.empty())
                    return;
                jobs.swap(queue.jobs);
            }
            for (auto& [n, job] : jobs) {
                Slot& slot = slots_[size_t(n) % kWindow];
                current = n;
                if (Dropped(n)) {
                    slot.outcome = {EntryOutcome::Stopped, {}, {}};
                } else {
                    try {
                        slot.outcome = exporter_.Write(job, writer);
                    } catch (...) {
                        slot.error = std::current_exception();
                        Fail(n);
                    }
                }
                job.folder.reset();
                slot.done.store(true, std::memory_order_seq_cst);
                if (waitingFor_.load(std::memory_order_seq_cst) == n) {
                    std::lock_guard lock(doneMutex_);
                    doneReady_.notify_one();
                }
            }
            jobs.clear();
        }
    }

    // Waits a few milliseconds at most for the entry at `n` to be done,
    // then lets the window breathe. False when the caller asked to stop.
    bool AwaitBriefly(int32_t n)
    {
        const Slot& slot = slots_[size_t(n) % kWindow];
        waitingFor_.store(n, std::memory_order_seq_cst);
        {
            std::unique_lock lock(doneMutex_);
            if (!slot.done.load(std::memory_order_seq_cst))
                doneReady_.wait_for(lock, std::chrono::milliseconds(5));
        }
        waitingFor_.store(-1);
        Breathe();
        if (hooks_.StopRequested && hooks_.StopRequested()) {
            stopRequested_ = true;
            return false;
        }
        return true;
    }

    // Takes back the outcomes that have come in, in order; with `wait`, at
    // least the next one (while letting the window breathe). False when the
    // export is to stop; a fatal error is raised.
    bool Collect(bool wait)
    {
        if (wait)
            Flush();
        while (completed_ < dispatched_) {
            Slot& slot = slots_[size_t(completed_) % kWindow];
            if (!slot.done.load(std::memory_order_acquire)) {
                if (!wait)
                    return true;
                if (!AwaitBriefly(completed_))
                    return false;
                continue;
            }
            slot.done.store(false, std::memory_order_relaxed);
            slot.writing = false;
            if (slot.error) {
                std::exception_ptr error = std::exchange(slot.error, nullptr);
                Finish();
                report_.BytesWritten = exporter_.BytesWritten();
                std::rethrow_exception(error);
            }
            if (!Record(report_, slot.index, slot.name, slot.outcome))
                return false;
            ++completed_;
            report_.Handled = completed_;
            if (hooks_.Progress)
                hooks_.Progress(report_.Handled);
            wait = false;
        }
        Breathe();
        return true;
    }

    void Breathe()
    {
        report_.BytesWritten = exporter_.BytesWritten();
        if (hooks_.Yield)
            hooks_.Yield();
    }

    // A file of this name in this folder that is planned but not yet
    // written is written before the folder is opened or made.
    void WaitForFile(const OutputFolder& folder, std::string_view name)
    {
        for (int32_t n = dispatched_ - 1; n >= completed_; --n) {
            const Slot& slot = slots_[size_t(n) % kWindow];
            if (!slot.writing || slot.folder != folder.Identity() || !SameName(slot.file, name))
                continue;
            Flush();
            while (!slot.done.load(std::memory_order_acquire))
                if (!AwaitBriefly(n))
                    stop_.store(true);  // the file goes unfinished, and soon
            return;
        }
    }

    // Whether the worker drops the entry at `n` (or stops writing it): the
    // export is stopping, or an earlier entry met an error that ends it.
    // Entries before such an error are finished all the same.
    bool Dropped(int32_t n) const
    {
        return stop_.load(std::memory_order_relaxed) || n > failedAt_.load(std::memory_order_relaxed);
    }

    void Fail(int32_t n)
    {
        int32_t seen = failedAt_.load();
        while (n < seen && !failedAt_.compare_exchange_weak(seen, n)) {
        }
    }

    // Ends the export early: the workers drop what they have not finished,
    // and what they did finish, in order, goes into the report.
    void Stop()
    {
        report_.Stopped = true;
        Finish();
        while (completed_ < dispatched_) {
            Slot& slot = slots_[size_t(completed_) % kWindow];
            if (!slot.done.load(std::memory_order_acquire) || slot.error || slot.outcome.kind == EntryOutcome::Stopped)
                break;
            Record(report_, slot.index, slot.name, slot.outcome);
            ++completed_;
        }
        report_.Handled = completed_;
    }

    void Finish()
    {
        if (threads_.empty())
            return;
        stop_.store(true);
        for (Queue& queue : queues_) {
            std::lock_guard lock(queue.mutex);
            closing_ = true;
        }
        for (Queue& queue : queues_)
            queue.ready.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
        report_.BytesWritten = exporter_.BytesWritten();
    }

    Exporter& exporter_;
    const ExportHooks& hooks_;
    ExportReport& report_;
    std::vector<Queue> queues_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    int32_t dispatched_ = 0;  // entries planned
    int32_t completed_ = 0;   // entries whose outcome is in the report
    std::atomic<bool> stop_{false};  // the workers drop what is left
    std::atomic<int32_t> failedAt_{INT32_MAX};  // the first entry whose error ends the export
    bool stopRequested_ = false;      // asked for by the caller
    bool closing_ = false;
    std::atomic<int32_t> waitingFor_{-1};
    std::mutex doneMutex_;
    std::condition_variable doneReady_;
};

}  // namespace

void ExportReport::AddSkipped(SkippedEntry skipped)
{
    ++SkippedCount;
    if (Skipped.size() < kListedSkips)
        Skipped.push_back(std::move(skipped));
    else
        ++UnlistedByReason[size_t(skipped.Reason)];
}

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
    case SkipReason::NameNotAllowed: return "the name cannot be stored here as it is";
    }
    return "not written";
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
    Exporter exporter(state, exportDir, codec, options);
    const std::vector<int32_t>* only = options.Only;
    const int32_t total = only ? static_cast<int32_t>(only->size()) : static_cast<int32_t>(state.EntryList.size());
    const int workers = options.Jobs > 0 ? options.Jobs : DefaultExportJobs();
    if (workers <= 1 || total < 2)
        ExportSerially(exporter, hooks, report, only, total);
    else
        ParallelExport(exporter, hooks, report, std::min(workers, total)).Run(only, total);
    exporter.CheckSourceUnchanged();
}

int DefaultExportJobs()
{
    // Making a file waits in the system (on the folder's lock, on the
    // journal) more than it computes, so a few threads per core keep the
    // cores busy: on two cores, eight write 20,000 small files a quarter
    // faster than two do.
    return int(std::clamp(std::thread::hardware_concurrency() * 4, 4u, 32u));
}

}  // namespace qov
