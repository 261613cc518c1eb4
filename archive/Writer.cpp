#include "archive/Writer.h"

#include "archive/Format.h"
#include "platform/FileStream.h"
#include "platform/OutputTree.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <numeric>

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
    explicit FileSink(FileStream& file) : file_(file) { buffer_.reserve(kWriteBufferSize); }
    void Write(const void* data, size_t count) override
    {
        if (buffer_.size() + count > kWriteBufferSize)
            Flush();
        if (count >= kWriteBufferSize) {
            file_.Write(data, count);
            return;
        }
        const auto* p = static_cast<const unsigned char*>(data);
        buffer_.insert(buffer_.end(), p, p + count);
    }
    void Flush()
    {
        file_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    FileStream& file_;
    std::vector<unsigned char> buffer_;
};

int64_t DataSize(const TPackEntry& entry)
{
    return entry.SourcePath.empty() ? static_cast<int64_t>(entry.Data.size()) : entry.SourceSize;
}

struct Layout {
    std::vector<size_t> dataOrder;
    std::vector<int64_t> offsets;  // per entry
    int64_t directory = 0;
};

Layout Plan(const std::vector<TPackEntry>& entries, const TWriteOptions& options)
{
    if (entries.size() > static_cast<size_t>(INT32_MAX))
        throw ArchiveLayoutError("too many entries for one archive");
    Layout layout;
    layout.dataOrder = options.DataOrder;
    if (layout.dataOrder.empty()) {
        layout.dataOrder.resize(entries.size());
        std::iota(layout.dataOrder.begin(), layout.dataOrder.end(), size_t{0});
    }
    std::vector<size_t> sorted = layout.dataOrder;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size() || i < entries.size(); ++i)
        if (i >= sorted.size() || sorted[i] != i)
            throw std::invalid_argument("the data order must name every entry once");

    int64_t position = kNamesStart;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Name.size() > kMaxNameLength)
            throw ArchiveLayoutError("entry " + std::to_string(i) + ": name longer than 255 bytes");
        if (DataSize(entries[i]) < 0)
            throw std::invalid_argument("entry " + std::to_string(i) + ": negative size");
        position += int64_t(kNameLengthFieldSize + entries[i].Name.size());
    }
    layout.offsets.resize(entries.size());
    for (size_t i : layout.dataOrder) {
        layout.offsets[i] = position;
        position += DataSize(entries[i]);
    }
    layout.directory = position;
    // Positions are signed 32-bit, and readers find directory records with
    // 32-bit arithmetic: the whole directory must stay below 2 GiB.
    const int64_t end = position + kDirectoryLeadSize + kDirectoryRecordSize * int64_t(entries.size());
    if (end > kMaxPosition)
        throw ArchiveLayoutError("the archive would be larger than its 32-bit positions can address ("
                                 + std::to_string(end) + " bytes)");
    return layout;
}

void WriteData(Sink& sink, const TPackEntry& entry, std::vector<unsigned char>& buffer, int64_t entriesDone,
               int64_t& written, const TWriteOptions& options)
{
    if (entry.SourcePath.empty()) {
        const size_t head = std::min(entry.Data.size(), static_cast<size_t>(kHeadSize));
        unsigned char scrambled[kHeadSize];
        std::copy_n(entry.Data.data(), head, scrambled);
        ScrambleHead(scrambled, head, entry.Key);
        sink.Write(scrambled, head);
        sink.Write(entry.Data.data() + head, entry.Data.size() - head);
        written += int64_t(entry.Data.size());
        if (options.Progress)
            options.Progress(entriesDone + 1, written);
        return;
    }
    FileStream in(entry.SourcePath, FileMode::OpenRead);
    int64_t remaining = entry.SourceSize;
    bool first = true;
    bool checkedEnd = false;
    // The last read asks for one byte more than is left, which shows a file
    // that grew since it was measured without asking the system its size.
    do {
        if (options.StopRequested && options.StopRequested())
            throw WriteStopped();
        const bool last = remaining < int64_t(buffer.size());
        checkedEnd = last;
        const size_t want = last ? size_t(remaining) + 1 : buffer.size();
        // One request is enough for a file read to its end; another is made
        // only when the system delivered less without reaching it.
        size_t got = in.ReadSome(buffer.data(), want);
        if (got > 0 && got < (last ? want - 1 : want))
            got += in.Read(buffer.data() + got, want - got);
        if (got < (last ? want - 1 : want))
            throw FileReadError(FileOperation::Read, entry.SourcePath, std::string("the file shrank while it was packed"));
        if (last && got == want)
            throw FileReadError(FileOperation::Read, entry.SourcePath, std::string("the file grew while it was packed"));
        const size_t data = last ? got : want;
        if (first)
            ScrambleHead(buffer.data(), data, entry.Key);
        first = false;
        sink.Write(buffer.data(), data);
        remaining -= int64_t(data);
        written += int64_t(data);
        if (options.Progress && data > 0)
            options.Progress(entriesDone + (remaining == 0 ? 1 : 0), written);
    } while (remaining > 0 || !checkedEnd);
    // A file rewritten in place keeps its size; its time tells.
    if (entry.SourceModifiedNs && in.Stat().ModifiedNs != *entry.SourceModifiedNs)
        throw FileReadError(FileOperation::Read, entry.SourcePath, std::string("the file changed while it was packed"));
    if (entry.SourceSize == 0 && options.Progress)
        options.Progress(entriesDone + 1, written);
}

void Emit(Sink& sink, uint32_t nameKey, const std::vector<TPackEntry>& entries, const Layout& layout,
          const TWriteOptions& options)
{
    unsigned char header[kHeaderSize] = {};
    StoreLE32(header + kSignatureField, kSignature);
    StoreLE32(header + kEntryCountField, static_cast<uint32_t>(entries.size()));
    StoreLE32(header + kNameKeyField, nameKey);
    StoreLE32(header + kDirectoryPositionField, static_cast<uint32_t>(layout.directory));
    sink.Write(header, sizeof header);

    unsigned char name[1 + kMaxNameLength];
    for (const TPackEntry& entry : entries) {
        name[0] = static_cast<unsigned char>(entry.Name.size());
        std::copy(entry.Name.begin(), entry.Name.end(), name + 1);
        ScrambleName(name + 1, entry.Name.size(), nameKey);
        sink.Write(name, 1 + entry.Name.size());
    }

    std::vector<unsigned char> buffer(kWriteBufferSize);
    int64_t written = 0;
    int64_t done = 0;
    for (size_t i : layout.dataOrder)
        WriteData(sink, entries[i], buffer, done++, written, options);

    const unsigned char lead[kDirectoryLeadSize] = {};
    sink.Write(lead, sizeof lead);
    for (size_t i = 0; i < entries.size(); ++i) {
        unsigned char record[kDirectoryRecordSize] = {};
        StoreLE32(record + kDataPositionField, static_cast<uint32_t>(layout.offsets[i]));
        StoreLE32(record + kDataSizeField, static_cast<uint32_t>(DataSize(entries[i])));
        record[kDataKeyField] = entries[i].Key;
        sink.Write(record, sizeof record);
    }
}

}  // namespace

void WriteArchive(const std::string& path, uint32_t nameKey, const std::vector<TPackEntry>& entries,
                  const TWriteOptions& options)
{
    const Layout layout = Plan(entries, options);
    ReplacementFile file(path);
    FileSink sink(file.Stream());
    Emit(sink, nameKey, entries, layout, options);
    sink.Flush();
    file.Commit();
}

std::string BuildArchive(uint32_t nameKey, const std::vector<TPackEntry>& entries, const TWriteOptions& options)
{
    const Layout layout = Plan(entries, options);
    std::string out;
    StringSink sink(out);
    Emit(sink, nameKey, entries, layout, options);
    return out;
}

}  // namespace qov
