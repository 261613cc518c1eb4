#include "archive/Analysis.h"

#include "archive/Format.h"
#include "platform/PlatformError.h"
#include "platform/System.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qov {

// Sequential reads of one region through one buffer: a read costs a look
// into memory rather than a system call, and the bytes are used where they
// lie.
class TArchiveReader::Buffer {
public:
    Buffer(const FileStream& file, int64_t fileSize, int64_t start)
        : file_(file), fileSize_(fileSize), position_(start),
          data_(static_cast<size_t>(std::clamp<int64_t>(fileSize, 256, kSize)))
    {
    }

    // The next `count` bytes (at most 256), or nullptr when the file ends
    // first.
    const unsigned char* Take(size_t count)
    {
        if (end_ - begin_ < count && !Fill(count))
            return nullptr;
        const unsigned char* p = data_.data() + begin_;
        begin_ += count;
        return p;
    }

    void Skip(size_t count)
    {
        const size_t buffered = std::min(count, end_ - begin_);
        begin_ += buffered;
        position_ += int64_t(count - buffered);
    }

private:
    static constexpr int64_t kSize = 1 << 20;

    bool Fill(size_t count)
    {
        const size_t kept = end_ - begin_;
        std::memmove(data_.data(), data_.data() + begin_, kept);
        begin_ = 0;
        end_ = kept;
        const int64_t want = std::min<int64_t>(int64_t(data_.size() - kept), fileSize_ - position_);
        if (want > 0) {
            const size_t got = file_.ReadAt(position_, data_.data() + kept, size_t(want));
            position_ += int64_t(got);
            end_ += got;
        }
        return end_ >= count;
    }

    const FileStream& file_;
    int64_t fileSize_;
    int64_t position_;  // of the first byte past the buffer
    std::vector<unsigned char> data_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

int64_t AnalysisLimits::DefaultRecordBudget()
{
    const int64_t memory = PhysicalMemoryBytes();
    return memory > 0 ? memory / 2 : INT64_MAX;
}

TArchiveReader::TArchiveReader(const std::string& path) : file_(path, FileMode::OpenRead), status_(file_.Stat()) {}

TArchiveReader::~TArchiveReader() = default;

AnalysisResult TArchiveReader::Open(const AnalysisLimits& limits)
{
    AnalysisResult result;
    const auto reject = [&](AnalysisOutcome outcome, ArchiveDamage damage) {
        result.Outcome = outcome;
        result.Damage = damage;
        return result;
    };
    const int64_t fileSize = status_.Size;
    unsigned char header[kHeaderSize];
    if (fileSize < 4 || file_.ReadAt(0, header, 4) < 4 || LoadLE32(header + kSignatureField) != kSignature)
        return reject(AnalysisOutcome::NotQov, ArchiveDamage::None);
    if (fileSize < kHeaderSize || file_.ReadAt(4, header + 4, kHeaderSize - 4) < size_t(kHeaderSize - 4))
        return reject(AnalysisOutcome::Damaged, ArchiveDamage::ShortHeader);
    entryCount_ = static_cast<int32_t>(LoadLE32(header + kEntryCountField));
    nameKey_ = LoadLE32(header + kNameKeyField);
    directoryOffset_ = static_cast<int32_t>(LoadLE32(header + kDirectoryPositionField));

    const int64_t count = entryCount_;
    if (count > 0) {
        // Every entry needs at least its length byte and its directory record.
        if (count > fileSize - kNamesStart || kDirectoryLeadSize + kDirectoryRecordSize * count > fileSize)
            return reject(AnalysisOutcome::Damaged, ArchiveDamage::CountTooLarge);
        const int64_t directory = directoryOffset_;
        if (directory < 0)
            return reject(AnalysisOutcome::Damaged, ArchiveDamage::DirectoryBelowZero);
        if (directory + kDirectoryLeadSize + kDirectoryRecordSize * count > fileSize)
            return reject(AnalysisOutcome::Damaged, ArchiveDamage::DirectoryPastEnd);
        // Every name record inside the file, before a single entry is handed
        // out: a listing never stops halfway.
        Buffer names(file_, fileSize, kNamesStart);
        int64_t bytes = 0;
        for (int64_t i = 0; i < count; ++i) {
            const unsigned char* length = names.Take(kNameLengthFieldSize);
            if (!length)
                return reject(AnalysisOutcome::Damaged, ArchiveDamage::NamesPastEnd);
            const size_t size = *length;
            bytes += int64_t(size);
            names.Skip(size);
        }
        if (kNamesStart + int64_t(kNameLengthFieldSize) * count + bytes > fileSize)
            return reject(AnalysisOutcome::Damaged, ArchiveDamage::NamesPastEnd);
        nameBytes_ = bytes;
        if (count * int64_t(sizeof(TArchiveEntry)) + bytes > limits.MaxRecordBytes || bytes > int64_t(UINT32_MAX))
            return reject(AnalysisOutcome::Damaged, ArchiveDamage::CountBeyondMemory);
    }
    result.Outcome = AnalysisOutcome::Success;
    return result;
}

bool TArchiveReader::Unchanged() const
{
    const FileStream::Status now = file_.Stat();
    return now.Size == status_.Size && now.ModifiedNs == status_.ModifiedNs;
}

void TArchiveReader::StartEntries()
{
    names_ = std::make_unique<Buffer>(file_, status_.Size, kNamesStart);
    directory_ = std::make_unique<Buffer>(file_, status_.Size, int64_t(directoryOffset_) + kDirectoryLeadSize);
}

bool TArchiveReader::NextEntry(TEntryView& view)
{
    // A pointer from Take is good until the next Take of the same buffer.
    const unsigned char* length = names_->Take(kNameLengthFieldSize);
    const size_t size = length ? *length : 0;
    const unsigned char* bytes = length ? names_->Take(size) : nullptr;
    const unsigned char* record = directory_->Take(kDirectoryRecordSize);
    if (!bytes || !record)
        throw FileReadError(FileOperation::Read, file_.Path(), ErrorKind::ChangedWhileRead);
    std::memcpy(name_, bytes, size);
    ScrambleName(name_, size, nameKey_);
    const auto* zero = static_cast<const unsigned char*>(std::memchr(name_, 0, size));
    view.Name = std::string_view(reinterpret_cast<const char*>(name_), zero ? size_t(zero - name_) : size);
    view.StoredName = std::string_view(reinterpret_cast<const char*>(name_), size);
    view.NameLength = static_cast<uint8_t>(size);
    view.Offset = static_cast<int32_t>(LoadLE32(record + kDataPositionField));
    view.Size = static_cast<int32_t>(LoadLE32(record + kDataSizeField));
    view.Key = record[kDataKeyField];
    return true;
}

ArchiveChangedError::ArchiveChangedError(const std::string& path) : ProblemError({.Reason = TReason::ArchiveChanged, .Path = path})
{
}

NotAnArchiveError::NotAnArchiveError(const std::string& path, const AnalysisResult& result)
    : ProblemError({.Reason = TReason::NotAnArchive,
                    .Path = path,
                    .Detail = result.Outcome == AnalysisOutcome::Damaged ? int(result.Damage) : 0})
{
}

FileStream OpenAnalysedArchive(const TArchiveState& state)
{
    FileStream file(state.LoadedArchive, FileMode::OpenRead);
    CheckStillAnalysed(file, state);
    return file;
}

void CheckStillAnalysed(const FileStream& archive, const TArchiveState& state)
{
    if (archive.Stat().Version() != state.Identity)
        throw ArchiveChangedError(state.LoadedArchive);
}

AnalysisResult AnalyseArchive(const std::string& path, TArchiveState& state, const AnalysisLimits& limits)
{
    TArchiveReader reader(path);
    AnalysisResult result = reader.Open(limits);
    if (!result.Succeeded())
        return result;

    // The new state is built aside and replaces the old one only at the end.
    TArchiveState next;
    next.LoadedArchive = path;
    next.ArchiveSize = reader.FileSize();
    next.Identity = reader.Status().Version();
    next.EntryCount = reader.EntryCount();
    next.NameKey = reader.NameKey();
    next.DirectoryOffset = reader.DirectoryOffset();
    AllocEntries(next.EntryList, next.EntryCount);
    next.EntryList.ReserveNames(size_t(reader.NameBytes()));
    result.DamagedEntries = reader.ForEach([&](const TEntryView& view) {
        const auto i = static_cast<size_t>(view.Index);
        TArchiveEntry& entry = next.EntryList.Record(i);
        entry.NameLength = view.NameLength;
        entry.Offset = view.Offset;
        entry.Size = view.Size;
        entry.Key = view.Key;
        next.EntryList.SetName(i, view.Name);
    });
    state = std::move(next);
    return result;
}

}  // namespace qov
