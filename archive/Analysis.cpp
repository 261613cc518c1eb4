#include "archive/Analysis.h"

#include "archive/Format.h"
#include "platform/FileStream.h"
#include "platform/System.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qov {
namespace {

// Sequential reads through one buffer: the names and the directory are each
// read front to back, so a read costs a copy rather than a system call.
class BufferedReader {
public:
    BufferedReader(const FileStream& file, int64_t fileSize)
        : file_(file), fileSize_(fileSize),
          buffer_(static_cast<size_t>(std::clamp<int64_t>(fileSize, 1, kBufferSize)))
    {
    }

    void Seek(int64_t position) { position_ = position; }

    // Copies `count` bytes from the current position; false when the file
    // ends first.
    bool ReadExact(void* out, size_t count)
    {
        if (position_ < 0 || position_ + int64_t(count) > fileSize_)
            return false;
        auto* dst = static_cast<unsigned char*>(out);
        while (count > 0) {
            if (position_ < start_ || position_ >= start_ + int64_t(length_)) {
                if (!Fill())
                    return false;
            }
            const size_t offset = static_cast<size_t>(position_ - start_);
            const size_t n = std::min(count, length_ - offset);
            std::memcpy(dst, buffer_.data() + offset, n);
            dst += n;
            count -= n;
            position_ += int64_t(n);
        }
        return true;
    }

private:
    static constexpr int64_t kBufferSize = 1 << 20;

    bool Fill()
    {
        start_ = position_;
        length_ = file_.ReadAt(position_, buffer_.data(), buffer_.size());
        return length_ > 0;
    }

    const FileStream& file_;
    int64_t fileSize_;
    std::vector<unsigned char> buffer_;
    int64_t start_ = 0;
    size_t length_ = 0;
    int64_t position_ = 0;
};

}  // namespace

const char* DescribeArchiveDamage(ArchiveDamage damage)
{
    switch (damage) {
    case ArchiveDamage::None: return "sound";
    case ArchiveDamage::ShortHeader: return "the file is shorter than the 16-byte header";
    case ArchiveDamage::CountTooLarge: return "the entry count is too large for the file's length";
    case ArchiveDamage::DirectoryBelowZero: return "the directory position is below zero";
    case ArchiveDamage::DirectoryPastEnd: return "the directory runs past the end of the file";
    case ArchiveDamage::NamesPastEnd: return "the name records run past the end of the file";
    case ArchiveDamage::CountBeyondMemory: return "the entry count needs more memory than this computer has";
    }
    return "damaged";
}

std::string AnalysisResult::Reason() const
{
    switch (Outcome) {
    case AnalysisOutcome::Success: return "analysed";
    case AnalysisOutcome::NotQov: return "not a QOV file (wrong signature)";
    case AnalysisOutcome::Damaged: return std::string("damaged archive: ") + DescribeArchiveDamage(Damage);
    }
    return {};
}

int64_t AnalysisLimits::DefaultRecordBudget()
{
    const int64_t memory = PhysicalMemoryBytes();
    return memory > 0 ? memory / 2 : INT64_MAX;
}

AnalysisResult AnalyseArchive(const std::string& path, TArchiveState& state, const AnalysisLimits& limits)
{
    AnalysisResult result;
    const auto reject = [&](AnalysisOutcome outcome, ArchiveDamage damage) {
        result.Outcome = outcome;
        result.Damage = damage;
        return result;
    };

    FileStream file(path, FileMode::OpenRead);
    const FileStream::Status status = file.Stat();
    const int64_t fileSize = status.Size;
    BufferedReader reader(file, fileSize);

    unsigned char header[kHeaderSize];
    if (fileSize < 4 || !reader.ReadExact(header, 4) || LoadLE32(header + kSignatureField) != kSignature)
        return reject(AnalysisOutcome::NotQov, ArchiveDamage::None);
    if (fileSize < kHeaderSize || !reader.ReadExact(header + 4, kHeaderSize - 4))
        return reject(AnalysisOutcome::Damaged, ArchiveDamage::ShortHeader);

    // The new state is built aside and replaces the old one only at the end.
    TArchiveState next;
    next.LoadedArchive = path;
    next.ArchiveSize = fileSize;
    next.Identity = {status.Identity, status.Size, status.ModifiedNs};
    next.EntryCount = static_cast<int32_t>(LoadLE32(header + kEntryCountField));
    next.NameKey = LoadLE32(header + kNameKeyField);
    next.DirectoryOffset = static_cast<int32_t>(LoadLE32(header + kDirectoryPositionField));

    const int64_t count = next.EntryCount;
    if (count > 0) {
        // Every entry needs at least its length byte and its directory record.
        if (count > fileSize - kNamesStart || kDirectoryLeadSize + kDirectoryRecordSize * count > fileSize)
            return reject(AnalysisOutcome::Damaged, ArchiveDamage::CountTooLarge);
        const int64_t directory = next.DirectoryOffset;
        if (directory < 0)
            return reject(AnalysisOutcome::Damaged, ArchiveDamage::DirectoryBelowZero);
        if (directory + kDirectoryLeadSize + kDirectoryRecordSize * count > fileSize)
            return reject(AnalysisOutcome::Damaged, ArchiveDamage::DirectoryPastEnd);
        if (count * int64_t(sizeof(TArchiveEntry)) > limits.MaxRecordBytes)
            return reject(AnalysisOutcome::Damaged, ArchiveDamage::CountBeyondMemory);

        AllocEntries(next.EntryList, next.EntryCount);

        reader.Seek(kNamesStart);
        for (TArchiveEntry& entry : next.EntryList) {
            if (!reader.ReadExact(&entry.NameLength, kNameLengthFieldSize)
                || !reader.ReadExact(entry.Name, entry.NameLength))
                return reject(AnalysisOutcome::Damaged, ArchiveDamage::NamesPastEnd);
            ScrambleName(reinterpret_cast<unsigned char*>(entry.Name), entry.NameLength, next.NameKey);
        }

        reader.Seek(directory + kDirectoryLeadSize);
        unsigned char record[kDirectoryRecordSize];
        for (TArchiveEntry& entry : next.EntryList) {
            // Checked above: the whole table lies inside the file.
            if (!reader.ReadExact(record, sizeof record))
                return reject(AnalysisOutcome::Damaged, ArchiveDamage::DirectoryPastEnd);
            entry.Offset = static_cast<int32_t>(LoadLE32(record + kDataPositionField));
            entry.Size = static_cast<int32_t>(LoadLE32(record + kDataSizeField));
            entry.Key = record[kDataKeyField];
            if (CheckEntryData(entry, fileSize) != EntryDamage::None)
                ++result.DamagedEntries;
        }
    }

    state = std::move(next);
    result.Outcome = AnalysisOutcome::Success;
    return result;
}

}  // namespace qov
