#include "archive/EntryWriter.h"

#include "archive/Export.h"
#include "archive/Format.h"
#include "archive/Grading.h"
#include "platform/Directories.h"

#include <algorithm>

namespace qov::exporting {

TWriteBuffers::TWriteBuffers(size_t bytes)
    : bufferSize_(std::min(kCopyBufferSize, bytes)), aheadRoom_(std::min(kReadAheadBytes, bytes - bufferSize_))
{
    // Not value-initialised (new[] of unsigned char without "()"): every
    // byte is written before it is read, and a page never written is never
    // made.
    block_.reset(new unsigned char[bufferSize_ + aheadRoom_]);
}

size_t TWriteBuffers::Share(int writers)
{
    // A floor, for the many writers a caller may ask for.
    constexpr size_t kLeast = 64 * 1024;
    return std::clamp(kWritersMemory / size_t(std::max(writers, 1)), kLeast, kCopyBufferSize + kReadAheadBytes);
}

TEntryWriter::TEntryWriter(const TArchiveState& state, const ExportOptions& options, const TLandingIndex* landing)
    : state_(state), options_(options), landing_(landing), source_(OpenAnalysedArchive(state))
{
    const FileStream::Status status = source_.Stat();
    sourceId_ = status.Identity;
    sourceSize_ = status.Size;
    // The archive can only be replaced where one of its names stands: in
    // the folder that holds it, unless it has names elsewhere too.
    if (status.Links <= 1)
        archiveFolder_ = ContainingFolder(state.LoadedArchive);
}

EntryOutcome TEntryWriter::Write(const Job& job, TWriteBuffers& writer)
{
    return options_.Convert ? WriteConverted(job, writer) : WriteAsItIs(job, writer);
}

template <class Ready, class Fill>
EntryOutcome TEntryWriter::Place(const Job& job, const std::string& file, bool empty, Ready&& ready, Fill&& fill)
{
    const OutputFolderRef& folder = job.folder;
    if (options_.KeepExisting && folder->Find(file))
        return Skip(SkipReason::AlreadyExists);
    if (MayBeTheArchive(*folder) && folder->Find(file) == sourceId_)
        return Skip(SkipReason::WouldOverwriteArchive);
    if (std::optional<EntryOutcome> refused = ready())
        return std::move(*refused);
    try {
        // Nothing to be cut short: made in place when the name is free.
        if (empty && folder->CreateEmpty(file))
            return {};
        if (empty && options_.KeepExisting)
            return Skip(SkipReason::AlreadyExists);
        OutputFile out(folder, file);
        if (std::optional<EntryOutcome> ended = fill(out))
            return std::move(*ended);
        out.Commit(!options_.KeepExisting);
    } catch (const FileCreateError& error) {
        if (const auto reason = EntryProblem(error, *folder))
            return Skip(*reason, PlaceDetail(*reason, error));
        throw;
    }
    return {};
}

EntryOutcome TEntryWriter::WriteAsItIs(const Job& job, TWriteBuffers& writer)
{
    unsigned char* const buffer = writer.Buffer();
    const auto size = static_cast<size_t>(job.size);
    const size_t first = std::min(size, writer.BufferSize());
    // The first block is read before the file is made, so an entry the
    // archive cannot deliver leaves nothing behind.
    const auto readHead = [&]() -> std::optional<EntryOutcome> {
        if (!ReadHead(job, buffer, first, writer))
            return Skip(SkipReason::DataEndsEarly);
        ScrambleHead(buffer, first, job.key);
        return std::nullopt;
    };
    const auto copy = [&](OutputFile& out) -> std::optional<EntryOutcome> {
        if (size > first)
            out.Reserve(job.size);
        out.Write(buffer, first);
        bytesWritten_ += int64_t(first);
        int64_t position = int64_t(job.offset) + int64_t(first);
        size_t remaining = size - first;
        // The system's copy from a position off a page splits every page
        // between two of the file's (on ext4 with 40 % more system time than
        // whole pages), and the buffer is faster than it: the system's copy
        // only where the data can lie on pages of the file too, which file
        // systems that share blocks between files copy without moving it.
        const bool onPages = position % kPageBytes == 0;
        while (remaining > 0) {
            if (writer.work.Stopping())
                return StoppedPartWay();
            writer.work.Breathe();
            size_t step = 0;
            if (writer.systemCopy && onPages) {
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
                step = std::min(remaining, writer.BufferSize());
                if (!ReadSource(position, buffer, step))
                    return Skip(SkipReason::DataEndsEarly);
                out.Write(buffer, step);
            }
            position += int64_t(step);
            remaining -= step;
            bytesWritten_ += int64_t(step);
        }
        return std::nullopt;
    };
    return Place(job, job.file, size == 0, readHead, copy);
}

EntryOutcome TEntryWriter::WriteConverted(const Job& job, TWriteBuffers& writer)
{
    const TExportEntryConverter& converter = *options_.Convert;
    const auto size = static_cast<size_t>(job.size);
    // The start first: most entries are none the converter wants, and are
    // not held whole for nothing.
    std::string data(std::min(size, kExportedEntryHeadBytes), '\0');
    const auto read = [&] {
        if (!ReadHead(job, reinterpret_cast<unsigned char*>(data.data()), data.size(), writer))
            return false;
        ScrambleHead(reinterpret_cast<unsigned char*>(data.data()), data.size(), job.key);
        return true;
    };
    if (!read())
        return Skip(SkipReason::DataEndsEarly);
    bool whole = data.size() == size;
    TExportConversion conversion;
    try {
        if (!whole) {
            conversion = converter.Convert(job.file, data, false, writer.work);
            if (conversion.Outcome != TExportConversion::AsItIs && job.size > converter.MaxBytes()) {
                conversion.Outcome = TExportConversion::NotConverted;
                conversion.Problem = TProblem{};
                conversion.Problem.Reason = TReason::TooLargeToConvert;
                conversion.Problem.Number = converter.MaxBytes();
            } else if (conversion.Outcome != TExportConversion::AsItIs) {
                data.assign(size, '\0');
                if (!read())
                    return Skip(SkipReason::DataEndsEarly);
                whole = true;
            }
        }
        if (whole)
            conversion = converter.Convert(job.file, data, true, writer.work);
    } catch (const WorkStopped&) {
        return StoppedPartWay();
    }
    EntryOutcome outcome;
    // A converted file may not take the place of another entry's own: this
    // one is written as it is instead, and both are kept.
    if (conversion.Outcome == TExportConversion::Converted && !conversion.Suffix.empty() && landing_
        && landing_->EntryAt(job.name + conversion.Suffix)) {
        TProblem problem;
        problem.Reason = TReason::ConvertedNameTaken;
        problem.Text = job.file + conversion.Suffix;
        conversion = {};
        conversion.Outcome = TExportConversion::NotConverted;
        conversion.Problem = std::move(problem);
    }
    if (conversion.Outcome == TExportConversion::Converted) {
        outcome = WriteBytes(job, job.file + conversion.Suffix, conversion.Bytes);
        // The progress counts the entry's own bytes, as the total does.
        bytesWritten_ += job.size;
        outcome.converted = outcome.kind == EntryOutcome::Written;
        return outcome;
    }
    if (whole) {
        outcome = WriteBytes(job, job.file, data);
        bytesWritten_ += job.size;
    } else {
        std::string().swap(data);
        outcome = WriteAsItIs(job, writer);
    }
    if (conversion.Outcome == TExportConversion::NotConverted && outcome.kind == EntryOutcome::Written)
        outcome.notConverted = std::make_unique<TProblem>(std::move(conversion.Problem));
    return outcome;
}

EntryOutcome TEntryWriter::WriteBytes(const Job& job, const std::string& file, std::string_view bytes)
{
    return Place(
        job, file, bytes.empty(), [] { return std::optional<EntryOutcome>(); },
        [&](OutputFile& out) {
            out.Write(bytes.data(), bytes.size());
            return std::optional<EntryOutcome>();
        });
}

// Reads `count` bytes of the archive at `position`; false when the
// archive ends first. A read error ends the export, and so does an
// archive cut short since the analysis.
bool TEntryWriter::ReadSource(int64_t position, unsigned char* into, size_t count)
{
    if (source_.ReadAt(position, into, count) == count)
        return true;
    CheckStillAnalysed(source_, state_);
    return false;
}

void TEntryWriter::ReadAhead(const std::vector<const Job*>& jobs, TWriteBuffers& writer)
{
    writer.batch = jobs;
    writer.nextAhead = 0;
    ReadNextAhead(writer);
}

// Reads the data of the batch's next small entries that fit the room at
// once: only where at least half of what is read is entries' data. An entry
// larger than the room, or than the buffer, is left to be read alone.
void TEntryWriter::ReadNextAhead(TWriteBuffers& writer)
{
    writer.aheadSize = 0;
    const auto room = int64_t(writer.AheadRoomSize());
    const auto largest = std::min(room, int64_t(writer.BufferSize()));
    int64_t start = -1;
    int64_t end = 0;
    int64_t data = 0;
    size_t next = writer.nextAhead;
    for (; next < writer.batch.size(); ++next) {
        const Job* job = writer.batch[next];
        if (job->size <= 0 || job->size > largest)
            continue;
        const int64_t from = job->offset;
        const int64_t to = from + job->size;
        if (start < 0)
            start = from;
        if (from < start || to - start > room)
            break;
        end = std::max(end, to);
        data += job->size;
    }
    writer.nextAhead = next;
    if (start < 0 || end <= start || data * 2 < end - start)
        return;
    try {
        writer.aheadSize = source_.ReadAt(start, writer.AheadRoom(), size_t(end - start));
    } catch (const PlatformError&) {
        // Each entry asks again, and the one whose data cannot be read says so.
        writer.aheadSize = 0;
    }
    writer.aheadStart = start;
}

bool TEntryWriter::ReadHead(const Job& job, unsigned char* into, size_t count, TWriteBuffers& writer)
{
    const auto readAhead = [&] {
        const int64_t at = int64_t(job.offset) - writer.aheadStart;
        if (at < 0 || at + int64_t(count) > int64_t(writer.aheadSize))
            return false;
        std::copy_n(writer.AheadRoom() + at, count, into);
        return true;
    };
    if (readAhead())
        return true;
    // The first of the batch's entries the room did not hold: the next of
    // them are read at once from here.
    if (writer.nextAhead < writer.batch.size() && writer.batch[writer.nextAhead] == &job) {
        ReadNextAhead(writer);
        if (readAhead())
            return true;
    }
    return ReadSource(job.offset, into, count);
}

bool TEntryWriter::MayBeTheArchive(const OutputFolder& folder) const
{
    return !archiveFolder_ || folder.Identity() == *archiveFolder_;
}

}  // namespace qov::exporting
