#include "archive/Writer.h"

#include "archive/Format.h"
#include "platform/FileStream.h"
#include "platform/OutputTree.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <cstring>

namespace qov {
namespace {

constexpr size_t kWriteBufferSize = 1 << 20;

class Sink {
public:
    virtual ~Sink() = default;
    virtual void Write(const void* data, size_t count) = 0;
};

class StringSink final : public Sink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void Write(const void* data, size_t count) override { out_.append(static_cast<const char*>(data), count); }

private:
    std::string& out_;
};

class FileSink final : public Sink {
public:
    explicit FileSink(FileStream& file) : file_(file), buffer_(new unsigned char[kWriteBufferSize]) {}
    void Write(const void* data, size_t count) override
    {
        if (used_ + count > kWriteBufferSize)
            Flush();
        if (count >= kWriteBufferSize) {
            file_.Write(data, count);
            return;
        }
        std::memcpy(buffer_.get() + used_, data, count);
        used_ += count;
    }
    void Flush()
    {
        file_.Write(buffer_.get(), used_);
        used_ = 0;
    }

private:
    FileStream& file_;
    std::unique_ptr<unsigned char[]> buffer_;
    size_t used_ = 0;
};

// Data from a file on disk, checked against the time it had.
class FileData final : public TDataStream {
public:
    FileData(const std::string& path, std::optional<int64_t> modifiedNs)
        : file_(path, FileMode::OpenRead), modifiedNs_(modifiedNs)
    {
    }
    size_t Read(void* buffer, size_t count) override { return file_.ReadSome(buffer, count); }
    void Finish() override
    {
        if (modifiedNs_ && file_.Stat().ModifiedNs != *modifiedNs_)
            throw FileReadError(FileOperation::Read, file_.Path(), ErrorKind::ChangedWhileRead);
    }
    const std::string& Path() const override { return file_.Path(); }

private:
    FileStream file_;
    std::optional<int64_t> modifiedNs_;
};

class MemoryData final : public TDataStream {
public:
    explicit MemoryData(std::string_view data) : data_(data) {}
    size_t Read(void* buffer, size_t count) override
    {
        const size_t n = std::min(count, data_.size());
        std::memcpy(buffer, data_.data(), n);
        data_.remove_prefix(n);
        return n;
    }
    const std::string& Path() const override { return path_; }

private:
    std::string_view data_;
    std::string path_ = "(memory)";
};

class EntrySource final : public TPackSource {
public:
    explicit EntrySource(const std::vector<TPackEntry>& entries) : entries_(entries) {}
    size_t Count() const override { return entries_.size(); }
    std::string_view Name(size_t i) const override { return entries_[i].Name; }
    int64_t Size(size_t i) const override
    {
        const TPackEntry& e = entries_[i];
        return e.SourcePath.empty() ? static_cast<int64_t>(e.Data.size()) : e.SourceSize;
    }
    uint8_t Key(size_t i) const override { return entries_[i].Key; }
    std::unique_ptr<TDataStream> Open(size_t i) override
    {
        const TPackEntry& e = entries_[i];
        if (e.SourcePath.empty())
            return std::make_unique<MemoryData>(e.Data);
        return OpenFileData(e.SourcePath, e.SourceModifiedNs);
    }

private:
    const std::vector<TPackEntry>& entries_;
};

// Where everything goes. Without a data order the blocks follow the entries
// and their positions are worked out as they are written, so nothing is
// kept per entry.
struct Layout {
    std::vector<size_t> dataOrder;  // empty: entry order
    std::vector<int64_t> offsets;   // per entry, only with a data order
    int64_t dataStart = 0;
    int64_t directory = 0;
};

Layout Plan(const TPackSource& source, const TWriteOptions& options)
{
    const size_t count = source.Count();
    if (count > static_cast<size_t>(INT32_MAX))
        throw ProblemError({.Reason = TReason::TooManyEntries, .Number = int64_t(count)});
    Layout layout;
    if (!options.DataOrder.empty()) {
        layout.dataOrder = options.DataOrder;
        std::vector<size_t> sorted = layout.dataOrder;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size() || i < count; ++i)
            if (i >= sorted.size() || sorted[i] != i)
                throw std::invalid_argument("the data order must name every entry once");
    }
    int64_t position = kNamesStart;
    for (size_t i = 0; i < count; ++i) {
        const size_t length = source.Name(i).size();
        if (length > kMaxNameLength)
            throw ProblemError({.Reason = TReason::NameTooLong, .Index = int64_t(i), .Number = int64_t(length)});
        if (source.Size(i) < 0)
            throw std::invalid_argument("entry " + std::to_string(i) + ": negative size");
        position += int64_t(kNameLengthFieldSize + length);
    }
    layout.dataStart = position;
    if (layout.dataOrder.empty()) {
        for (size_t i = 0; i < count; ++i)
            position += source.Size(i);
    } else {
        layout.offsets.resize(count);
        for (size_t i : layout.dataOrder) {
            layout.offsets[i] = position;
            position += source.Size(i);
        }
    }
    layout.directory = position;
    // Positions are signed 32-bit, and readers find directory records with
    // 32-bit arithmetic: the whole directory must stay below 2 GiB.
    const int64_t end = position + kDirectoryLeadSize + kDirectoryRecordSize * int64_t(count);
    if (end > kMaxPosition)
        throw ProblemError({.Reason = TReason::ArchiveTooLarge, .Number = end});
    return layout;
}

void WriteData(Sink& sink, TPackSource& source, size_t i, std::vector<unsigned char>& buffer, int64_t entriesDone,
               int64_t& written, const TWork& work)
{
    const int64_t size = source.Size(i);
    if (size == 0) {
        work.Report(entriesDone + 1, written);
        work.Breathe();
        return;
    }
    const std::unique_ptr<TDataStream> in = source.Open(i);
    int64_t remaining = size;
    bool first = true;
    bool checkedEnd = false;
    // The last read asks for one byte more than is left, which shows a file
    // that grew since it was measured without asking the system its size.
    do {
        work.CheckStop();
        const bool last = remaining < int64_t(buffer.size());
        checkedEnd = last;
        const size_t want = last ? size_t(remaining) + 1 : buffer.size();
        // One request is enough for a file read to its end; another is made
        // only when the system delivered less without reaching it.
        const size_t enough = last ? want - 1 : want;
        size_t got = 0;
        do {
            const size_t n = in->Read(buffer.data() + got, want - got);
            if (n == 0)
                break;
            got += n;
        } while (got < enough);
        if (got < (last ? want - 1 : want))
            throw FileReadError(FileOperation::Read, in->Path(), ErrorKind::ChangedWhileRead);
        if (last && got == want)
            throw FileReadError(FileOperation::Read, in->Path(), ErrorKind::ChangedWhileRead);
        const size_t data = last ? got : want;
        if (first)
            ScrambleHead(buffer.data(), data, source.Key(i));
        first = false;
        sink.Write(buffer.data(), data);
        remaining -= int64_t(data);
        written += int64_t(data);
        if (data > 0) {
            work.Report(entriesDone + (remaining == 0 ? 1 : 0), written);
            work.Breathe();
        }
    } while (remaining > 0 || !checkedEnd);
    in->Finish();
}

void Emit(Sink& sink, uint32_t nameKey, TPackSource& source, const Layout& layout, const TWork& work)
{
    const size_t count = source.Count();
    unsigned char header[kHeaderSize] = {};
    StoreLE32(header + kSignatureField, kSignature);
    StoreLE32(header + kEntryCountField, static_cast<uint32_t>(count));
    StoreLE32(header + kNameKeyField, nameKey);
    StoreLE32(header + kDirectoryPositionField, static_cast<uint32_t>(layout.directory));
    sink.Write(header, sizeof header);

    unsigned char name[1 + kMaxNameLength];
    for (size_t i = 0; i < count; ++i) {
        const std::string_view text = source.Name(i);
        name[0] = static_cast<unsigned char>(text.size());
        std::copy(text.begin(), text.end(), name + 1);
        ScrambleName(name + 1, text.size(), nameKey);
        sink.Write(name, 1 + text.size());
    }

    std::vector<unsigned char> buffer(kWriteBufferSize);
    int64_t written = 0;
    for (size_t n = 0; n < count; ++n)
        WriteData(sink, source, layout.dataOrder.empty() ? n : layout.dataOrder[n], buffer, int64_t(n), written, work);

    const unsigned char lead[kDirectoryLeadSize] = {};
    sink.Write(lead, sizeof lead);
    int64_t position = layout.dataStart;
    for (size_t i = 0; i < count; ++i) {
        unsigned char record[kDirectoryRecordSize] = {};
        const int64_t offset = layout.dataOrder.empty() ? position : layout.offsets[i];
        position += source.Size(i);
        StoreLE32(record + kDataPositionField, static_cast<uint32_t>(offset));
        StoreLE32(record + kDataSizeField, static_cast<uint32_t>(source.Size(i)));
        record[kDataKeyField] = source.Key(i);
        sink.Write(record, sizeof record);
    }
}

}  // namespace

std::unique_ptr<TDataStream> OpenFileData(const std::string& path, std::optional<int64_t> modifiedNs)
{
    return std::make_unique<FileData>(path, modifiedNs);
}

std::unique_ptr<TDataStream> OpenMemoryData(std::string_view data)
{
    return std::make_unique<MemoryData>(data);
}

void WriteArchive(const std::string& path, uint32_t nameKey, TPackSource& source, const TWriteOptions& options,
                  const TWork& work)
{
    const Layout layout = Plan(source, options);
    ReplacementFile file(path);
    file.Stream().Reserve(layout.directory + kDirectoryLeadSize + kDirectoryRecordSize * int64_t(source.Count()));
    FileSink sink(file.Stream());
    Emit(sink, nameKey, source, layout, work);
    sink.Flush();
    // A stop asked for as the last bytes went out still leaves things as
    // they were.
    work.CheckStop();
    source.Finish();
    file.Commit(options.Replaces, options.KeepReplacedAs);
}

void WriteArchive(const std::string& path, uint32_t nameKey, const std::vector<TPackEntry>& entries,
                  const TWriteOptions& options, const TWork& work)
{
    EntrySource source(entries);
    WriteArchive(path, nameKey, source, options, work);
}

std::string BuildArchive(uint32_t nameKey, const std::vector<TPackEntry>& entries, const TWriteOptions& options)
{
    EntrySource source(entries);
    const Layout layout = Plan(source, options);
    std::string out;
    StringSink sink(out);
    Emit(sink, nameKey, source, layout, TWork());
    return out;
}

}  // namespace qov
