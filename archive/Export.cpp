// The export as a whole: its plan and its writer (each in a file of its
// own) run one entry after another, or the writing spread over an ordered
// pool of threads; the report read in archive order either way.

#include "archive/Export.h"

#include "archive/EntryWriter.h"
#include "archive/ExportPlan.h"
#include "archive/OrderedPool.h"
#include "platform/Paths.h"
#include "platform/System.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

namespace qov {
namespace {

using exporting::EntryOutcome;
using exporting::Job;
using exporting::TEntryWriter;
using exporting::TExportPlan;
using exporting::TWriteBuffers;

// The two parts an export is made of: the plan, on the calling thread, in
// archive order; the writer, on any thread.
struct Exporter {
    Exporter(const TArchiveState& state, const std::string& exportDir, const TextCodec& codec,
             const ExportOptions& options)
        : landing(options.Convert ? std::make_optional<TLandingIndex>(state, codec) : std::nullopt),
          writer(state, options, landing ? &*landing : nullptr), plan(state, codec, exportDir, writer.SourceSize())
    {
    }
    // Where every entry lands, when converted files are given new names.
    const std::optional<TLandingIndex> landing;
    TEntryWriter writer;
    TExportPlan plan;
};

// Adds one entry's outcome to the report; false when it was stopped part way.
bool Record(ExportReport& report, int32_t index, std::string& name, EntryOutcome& outcome)
{
    switch (outcome.kind) {
    case EntryOutcome::Stopped: return false;
    case EntryOutcome::Written:
        ++report.Written;
        if (outcome.converted)
            ++report.Converted;
        if (outcome.notConverted) {
            ++report.NotConvertedCount;
            if (report.NotConverted.size() < ExportReport::kListedSkips)
                report.NotConverted.push_back({index, name, std::move(*outcome.notConverted)});
        }
        break;
    case EntryOutcome::Skipped:
        report.AddSkipped({index, std::move(name), outcome.reason, outcome.detail ? std::move(*outcome.detail) : TSkipDetail()});
        break;
    }
    return true;
}

// The progress so far told, and a breath.
void Breathe(const TWork& work, ExportReport& report, const TEntryWriter& writer)
{
    report.BytesWritten = writer.BytesWritten();
    work.Report(report.Handled, report.BytesWritten);
    work.Breathe();
}

void ExportSerially(Exporter& exporter, const TWork& work, ExportReport& report, const std::vector<int32_t>* only,
                    int32_t total)
{
    TWriteBuffers writer(TWriteBuffers::Share(1));
    writer.work.StopRequested = work.StopRequested;
    writer.work.Yield = [&] { Breathe(work, report, exporter.writer); };
    std::string name;
    const TExportPlan::Waits noWait;
    for (int32_t n = 0; n < total; ++n) {
        work.CheckStop();
        const int32_t index = only ? (*only)[static_cast<size_t>(n)] : n;
        auto planned = exporter.plan.Plan(index, name, noWait);
        if (auto* job = std::get_if<Job>(&planned))
            job->name = name;
        EntryOutcome outcome =
            std::holds_alternative<Job>(planned) ? exporter.writer.Write(std::get<Job>(planned), writer) : std::move(std::get<EntryOutcome>(planned));
        report.BytesWritten = exporter.writer.BytesWritten();
        if (!Record(report, index, name, outcome))
            throw WorkStopped();
        report.Handled = n + 1;
        Breathe(work, report, exporter.writer);
    }
}

// Where a file lands, as a number: the same for any two files that land on
// one name (and, seldom, for two that do not). Letter case is folded as the
// system compares names, and ASCII letter case everywhere, since a
// case-folding file system on Linux takes such names for one too.
uint64_t LandingOf(const OutputFolder& folder, std::string_view file, std::string& key)
{
    key.clear();
    AppendNameKey(key, file);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    const FileIdentity& id = folder.Identity();
    return std::hash<std::string>()(key) ^ (id.Inode * 0x9E3779B97F4A7C15ull) ^ (id.Device * 0xC2B2AE3D27D4EB4Full);
}

// The parallel export. This thread settles names and folders in archive
// order and gives the files to the pool, whose workers write them, any
// file of any folder on any of them. Of two entries landing on one name the
// later is given to run once the earlier is written, so the later still
// wins; a folder is made only once a file of its name given before is
// written. The outcomes are taken back in archive order, so the report and
// the progress read as the serial export's.
class ParallelExport {
public:
    ParallelExport(Exporter& exporter, const TWork& work, ExportReport& report, int workers)
        : exporter_(exporter), work_(work), report_(report), share_(TWriteBuffers::Share(workers)),
          pool_(size_t(workers), [this](const Job& job, const std::function<bool()>& dropped) { return Write(job, dropped); },
                [this](const std::vector<const Job*>& jobs) { exporter_.writer.ReadAhead(jobs, Buffers()); })
    {
    }

    void Run(const std::vector<int32_t>* only, int32_t total)
    {
        try {
            RunAll(only, total);
        } catch (...) {
            report_.BytesWritten = exporter_.writer.BytesWritten();
            throw;
        }
    }

private:
    void RunAll(const std::vector<int32_t>* only, int32_t total)
    {
        const auto take = [this](Outcome outcome) { return Take(std::move(outcome)); };
        TExportPlan::Waits waits;
        waits.forFile = [this](const OutputFolder& folder, std::string_view name) {
            // A file of this name in this folder, planned but not yet
            // written, is written before the folder is opened or made.
            const auto last = latest_.find(LandingOf(folder, name, key_));
            if (last != latest_.end() && !pool_.WaitFor(last->second, patience_))
                stopRequested_ = true;
        };
        // Files given let their folders go once taken back.
        bool takingForFolders = false;
        waits.forFolders = [&] {
            if (pool_.Taken() == pool_.Given() || stopRequested_)
                return false;
            takingForFolders = true;
            const bool going = pool_.TakeBack(true, take, patience_);  // may raise an earlier entry's failure
            takingForFolders = false;
            stopRequested_ = stopRequested_ || !going;
            return going;
        };
        std::string name;
        for (int32_t n = 0; n < total; ++n) {
            while (pool_.Full()) {
                if (!pool_.TakeBack(true, take, patience_))
                    return Stop();
            }
            if (work_.Stopping()) {
                stopRequested_ = true;
                return Stop();
            }
            const int32_t index = only ? (*only)[static_cast<size_t>(n)] : n;
            try {
                auto planned = exporter_.plan.Plan(index, name, waits);
                if (auto* job = std::get_if<Job>(&planned)) {
                    job->name = name;
                    const int32_t after = Landing(*job);
                    const int64_t size = job->size;
                    pool_.Give(std::move(*job), size, after);
                } else {
                    pool_.GiveDone({index, name, std::move(std::get<EntryOutcome>(planned))});
                }
            } catch (...) {
                // An earlier entry's failure, met while waiting: the pool
                // has handed back what it finished.
                if (takingForFolders)
                    throw;
                // What concerns the whole export, met here: the entries
                // before it still finish, as one after another they would.
                pool_.GiveFailed(std::current_exception());
                break;
            }
            if (stopRequested_)
                return Stop();
            if (!pool_.TakeBack(false, take, patience_))
                return Stop();
            Breathe();
        }
        pool_.Flush();
        while (pool_.Taken() < pool_.Given()) {
            if (!pool_.TakeBack(true, take, patience_))
                return Stop();
        }
        Breathe();
    }

    // Remembers where the job about to be given lands; the entry given
    // before it that lands there and is not yet written, or -1.
    int32_t Landing(const Job& job)
    {
        const int32_t n = pool_.Given();
        const auto [last, fresh] = latest_.try_emplace(LandingOf(*job.folder, job.file, key_), n);
        const int32_t earlier = fresh ? -1 : std::exchange(last->second, n);
        // Those taken back are written: only those still in the pool's
        // window are kept.
        if (latest_.size() > 2 * decltype(pool_)::kWindow)
            std::erase_if(latest_, [&](const auto& landing) { return landing.second < pool_.Taken(); });
        return earlier >= 0 && pool_.Pending(earlier) ? earlier : -1;
    }

    struct Outcome {
        int32_t index = 0;
        std::string name;
        EntryOutcome outcome;
    };

    // Each worker's own buffers, made as it starts its first items (a
    // worker's thread lives as long as this pool).
    TWriteBuffers& Buffers() const
    {
        thread_local std::optional<TWriteBuffers> buffers;
        if (!buffers)
            buffers.emplace(share_);
        return *buffers;
    }

    std::optional<Outcome> Write(const Job& job, const std::function<bool()>& dropped)
    {
        TWriteBuffers& writer = Buffers();
        writer.work.StopRequested = dropped;
        EntryOutcome outcome = exporter_.writer.Write(job, writer);
        if (outcome.kind == EntryOutcome::Stopped)
            return std::nullopt;
        return Outcome{job.index, job.name, std::move(outcome)};
    }

    bool Take(Outcome taken)
    {
        if (!Record(report_, taken.index, taken.name, taken.outcome))
            return false;
        report_.Handled = pool_.HandedBack();
        report_.BytesWritten = exporter_.writer.BytesWritten();
        work_.Report(report_.Handled, report_.BytesWritten);
        return true;
    }

    void Breathe() { qov::Breathe(work_, report_, exporter_.writer); }

    // Ends the export early: what the workers did finish, in order, goes
    // into the report, and the stop is told.
    [[noreturn]] void Stop()
    {
        pool_.Stop([this](Outcome taken) { Record(report_, taken.index, taken.name, taken.outcome); });
        report_.Handled = pool_.HandedBack();
        report_.BytesWritten = exporter_.writer.BytesWritten();
        throw WorkStopped();
    }

    Exporter& exporter_;
    const TWork& work_;
    ExportReport& report_;
    const size_t share_;  // of kWritersMemory, each worker's
    bool stopRequested_ = false;  // asked for by the caller
    // While waiting for the workers, the window breathes; a stop request
    // ends the wait.
    const std::function<bool()> patience_ = [this] {
        Breathe();
        if (work_.Stopping())
            stopRequested_ = true;
        return !stopRequested_;
    };
    // Where the files given land: the last given to land at each.
    std::unordered_map<uint64_t, int32_t> latest_;
    std::string key_;  // LandingOf's
    TOrderedPool<Job, Outcome> pool_;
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

void ExportEntries(const TArchiveState& state, const std::string& exportDir, const TextCodec& codec,
                   const TWork& work, ExportReport& report, const ExportOptions& options)
{
    report = ExportReport();
    Exporter exporter(state, exportDir, codec, options);
    const std::vector<int32_t>* only = options.Only;
    const int32_t total = only ? static_cast<int32_t>(only->size()) : static_cast<int32_t>(state.EntryList.size());
    int workers = options.Jobs > 0 ? options.Jobs : DefaultExportJobs();
    // Converting holds whole entries and their pixels: a few at a time.
    if (options.Convert)
        workers = std::min(workers, std::clamp(UsableProcessors(), 1, 4));
    if (workers <= 1 || total < 2)
        ExportSerially(exporter, work, report, only, total);
    else
        ParallelExport(exporter, work, report, std::min(workers, total)).Run(only, total);
    exporter.writer.CheckSourceUnchanged();
}

int DefaultExportJobs()
{
    // Making a file waits in the system (on the folder's lock, on the
    // journal) more than it computes, so a few threads per core keep the
    // cores busy: on two cores, eight write 20,000 small files a quarter
    // faster than two do.
    return std::clamp(UsableProcessors() * 4, 4, 32);
}

}  // namespace qov
