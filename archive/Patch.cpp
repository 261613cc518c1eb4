#include "archive/Patch.h"

#include "archive/Analysis.h"
#include "archive/Compare.h"
#include "archive/Edit.h"
#include "archive/EntryData.h"
#include "archive/EntryPath.h"
#include "archive/Format.h"
#include "archive/Writer.h"
#include "platform/Digest.h"
#include "platform/Directories.h"
#include "platform/FileStream.h"
#include "platform/OutputTree.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/SourceTree.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace qov {
namespace {

// The layout (docs/patch-format.md). Little-endian throughout.
//
//   header       kHeaderBytes
//   made against MadeAgainst bytes (UTF-8)
//   code page    Encoding bytes (ASCII)
//   records      RecordsBytes: one record per change
//   data         DataBytes: the data of each added or changed entry, as
//                stored in the modified archive, in record order
//   digest       SHA-256 of every byte before it
constexpr char kMagic[8] = {'Q', 'O', 'V', 'P', 'A', 'T', 'C', 'H'};
constexpr uint32_t kVersion = 1;

constexpr size_t kMagicField = 0;            // 8 bytes
constexpr size_t kVersionField = 8;          // u32
constexpr size_t kChangeCountField = 12;     // u32
constexpr size_t kOriginalSizeField = 16;    // i64
constexpr size_t kOriginalEntriesField = 24; // i32
constexpr size_t kResultEntriesField = 28;   // i32
constexpr size_t kRecordsBytesField = 32;    // i64
constexpr size_t kDataBytesField = 40;       // i64
constexpr size_t kMadeAgainstField = 48;     // u16: its length
constexpr size_t kEncodingField = 50;        // u8: its length
constexpr size_t kReservedField = 51;        // 5 bytes of zero
constexpr size_t kHeaderBytes = 56;

// A record: its fixed part, then the name, then the anchor's name.
constexpr size_t kKindField = 0;              // u8: 1 added, 2 changed, 3 removed
constexpr size_t kRecordKeyField = 1;               // u8: the data's key (added, changed)
constexpr size_t kFlagsField = 2;             // u8: kHasAnchor
constexpr size_t kNameLengthField = 3;        // u8: 1 to 255
constexpr size_t kOccurrenceField = 4;        // u32
constexpr size_t kRecordDataSizeField = 8;          // u32, at most kMaxPosition (added, changed)
constexpr size_t kAnchorOccurrenceField = 12; // u32 (with kHasAnchor)
constexpr size_t kAnchorLengthField = 16;     // u8 (with kHasAnchor: 1 to 255)
constexpr size_t kRecordReservedField = 17;   // 3 bytes of zero
constexpr size_t kOriginalDigestField = 20;   // 32 bytes (changed, removed; zeros for added)
constexpr size_t kNewDigestField = 52;        // 32 bytes (added, changed; zeros for removed)
constexpr size_t kRecordFixedBytes = 84;
constexpr uint8_t kHasAnchor = 1;

constexpr size_t kDigestBytes = 32;
constexpr int64_t kSmallestPatch = int64_t(kHeaderBytes + kDigestBytes);
constexpr size_t kBlock = 1 << 20;

enum class RecordKind : uint8_t { Added = 1, Changed = 2, Removed = 3 };

bool IsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        if (uint8_t(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const size_t n = Utf8SequenceAt(text.substr(i), c);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

uint64_t Load64(const unsigned char* p)
{
    return uint64_t(LoadLE32(p)) | (uint64_t(LoadLE32(p + 4)) << 32);
}
void Store64(unsigned char* p, uint64_t value)
{
    StoreLE32(p, uint32_t(value));
    StoreLE32(p + 4, uint32_t(value >> 32));
}

struct Record {
    RecordKind Kind = RecordKind::Changed;
    uint8_t Key = 0;
    std::string Name;  // bytes in the patch's code page
    uint32_t Occurrence = 0;
    int64_t Size = 0;
    int64_t DataAt = 0;  // where its data starts in the patch's file
    TDigest Original{};
    TDigest New{};
    bool HasAnchor = false;
    std::string Anchor;
    uint32_t AnchorOccurrence = 0;
};

struct ParsedPatch {
    TPatchSummary Summary;
    std::vector<Record> Records;
};

[[noreturn]] void Damaged(const std::string& path, TPatchDamage damage, std::string name = {})
{
    throw ProblemError({.Reason = TReason::PatchDamaged, .Path = path, .Name = std::move(name), .Detail = int(damage)});
}

// The patch's bytes, read front to back a block at a time.
class PatchStream {
public:
    PatchStream(const TPatchSource& source) : file_(source.Path, FileMode::OpenRead), path_(source.Path)
    {
        const int64_t fileSize = file_.Size();
        if (source.Offset < 0 || source.Offset > fileSize)
            Damaged(path_, TPatchDamage::CutShort);
        begin_ = source.Offset;
        size_ = source.Size < 0 ? fileSize - source.Offset : source.Size;
        if (size_ > fileSize - source.Offset)
            Damaged(path_, TPatchDamage::CutShort);
        version_ = file_.Stat().Version();
    }
    int64_t Size() const { return size_; }
    int64_t Begin() const { return begin_; }
    const FileStream& File() const { return file_; }
    const std::string& Path() const { return path_; }
    // Exactly `count` bytes at `at` (from the patch's start), or CutShort.
    void ReadAt(int64_t at, void* buffer, size_t count) const
    {
        if (at < 0 || at > size_ || int64_t(count) > size_ - at)
            Damaged(path_, TPatchDamage::CutShort);
        if (file_.ReadAt(begin_ + at, buffer, count) != count)
            Damaged(path_, TPatchDamage::DataChanged);
    }
    void CheckUnchanged() const
    {
        if (file_.Stat().Version() != version_)
            Damaged(path_, TPatchDamage::DataChanged);
    }

private:
    FileStream file_;
    std::string path_;
    int64_t begin_ = 0;
    int64_t size_ = 0;
    FileVersion version_;
};

// Reads the records one after another out of a bounded window of the file.
class RecordReader {
public:
    RecordReader(const PatchStream& patch, int64_t at, int64_t end) : patch_(patch), at_(at), end_(end) {}
    void Take(void* out, size_t count)
    {
        if (int64_t(count) > end_ - at_)
            Damaged(patch_.Path(), TPatchDamage::SizePastEnd);
        auto* bytes = static_cast<unsigned char*>(out);
        while (count > 0) {
            if (used_ == filled_) {
                const size_t want = size_t(std::min<int64_t>(int64_t(buffer_.size()), end_ - at_));
                patch_.ReadAt(at_, buffer_.data(), want);
                used_ = 0;
                filled_ = want;
            }
            const size_t n = std::min(count, filled_ - used_);
            std::memcpy(bytes, buffer_.data() + used_, n);
            used_ += n;
            at_ += int64_t(n);
            bytes += n;
            count -= n;
        }
    }
    bool AtEnd() const { return at_ == end_; }

private:
    const PatchStream& patch_;
    int64_t at_;
    int64_t end_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(64 * 1024);
    size_t used_ = 0;
    size_t filled_ = 0;
};

// Where a name lands, as the entries of an archive are matched.
std::optional<std::string> LandingOf(const TextCodec& codec, std::string_view name)
{
    const std::string decoded = codec.ToUtf8(name);  // the path's components are views into it
    const TEntryPath path = ParseEntryPath(decoded);
    if (!path.Lands())
        return std::nullopt;
    return LandingKey(path);
}

// The whole patch checked: its digest first (nothing else of it is believed
// before), then every count, size and name.
ParsedPatch ReadPatch(const PatchStream& patch, const TWork& work)
{
    const std::string& path = patch.Path();
    if (patch.Size() < int64_t(sizeof kMagic)) {
        Damaged(path, patch.Size() == 0 ? TPatchDamage::NotAPatch : TPatchDamage::CutShort);
    }
    unsigned char header[kHeaderBytes] = {};
    patch.ReadAt(0, header, size_t(std::min<int64_t>(patch.Size(), int64_t(kHeaderBytes))));
    if (std::memcmp(header + kMagicField, kMagic, sizeof kMagic) != 0)
        Damaged(path, TPatchDamage::NotAPatch);
    if (patch.Size() < kSmallestPatch)
        Damaged(path, TPatchDamage::CutShort);
    const uint32_t version = LoadLE32(header + kVersionField);
    if (version != kVersion)
        Damaged(path, version > kVersion ? TPatchDamage::NewerVersion : TPatchDamage::RecordInvalid);

    // Its own digest, over every byte before it.
    {
        Sha256 hash;
        std::vector<unsigned char> block(kBlock);
        const int64_t body = patch.Size() - int64_t(kDigestBytes);
        for (int64_t at = 0; at < body;) {
            work.CheckStop();
            const size_t n = size_t(std::min<int64_t>(body - at, int64_t(block.size())));
            patch.ReadAt(at, block.data(), n);
            hash.Update(block.data(), n);
            at += int64_t(n);
            work.Breathe();
        }
        unsigned char stored[kDigestBytes];
        patch.ReadAt(body, stored, kDigestBytes);
        const TDigest digest = hash.Final();
        if (std::memcmp(digest.data(), stored, kDigestBytes) != 0)
            Damaged(path, TPatchDamage::DigestDiffers);
    }

    ParsedPatch parsed;
    TPatchSummary& summary = parsed.Summary;
    summary.Version = int32_t(version);
    summary.PatchBytes = patch.Size();
    const uint32_t changes = LoadLE32(header + kChangeCountField);
    const auto originalSize = int64_t(Load64(header + kOriginalSizeField));
    const auto originalEntries = int32_t(LoadLE32(header + kOriginalEntriesField));
    const auto resultEntries = int32_t(LoadLE32(header + kResultEntriesField));
    const auto recordsBytes = int64_t(Load64(header + kRecordsBytesField));
    const auto dataBytes = int64_t(Load64(header + kDataBytesField));
    const size_t madeAgainstLength = size_t(header[kMadeAgainstField]) | (size_t(header[kMadeAgainstField + 1]) << 8);
    const size_t encodingLength = header[kEncodingField];
    for (size_t i = kReservedField; i < kHeaderBytes; ++i)
        if (header[i] != 0)
            Damaged(path, TPatchDamage::RecordInvalid);
    if (originalSize < 0 || originalEntries < 0 || resultEntries < 0)
        Damaged(path, TPatchDamage::RecordInvalid);
    // The parts, each checked against what is left of the patch before it
    // is added up.
    const int64_t room = patch.Size() - kSmallestPatch;
    if (recordsBytes < 0 || dataBytes < 0 || recordsBytes > room || dataBytes > room
        || int64_t(madeAgainstLength + encodingLength) + recordsBytes + dataBytes != room)
        Damaged(path, TPatchDamage::SizePastEnd);
    if (uint64_t(changes) > uint64_t(recordsBytes) / kRecordFixedBytes)
        Damaged(path, TPatchDamage::CountTooLarge);

    std::string madeAgainst(madeAgainstLength, '\0');
    patch.ReadAt(int64_t(kHeaderBytes), madeAgainst.data(), madeAgainstLength);
    std::string encoding(encodingLength, '\0');
    patch.ReadAt(int64_t(kHeaderBytes + madeAgainstLength), encoding.data(), encodingLength);
    summary.MadeAgainst = IsUtf8(madeAgainst) ? madeAgainst : std::string();
    summary.OriginalSize = originalSize;
    summary.OriginalEntries = originalEntries;
    summary.ResultEntries = resultEntries;
    summary.DataBytes = dataBytes;
    // A code page is named in printable ASCII, and must be one this system has.
    const bool named = !encoding.empty() && std::all_of(encoding.begin(), encoding.end(), [](char c) {
        return c > ' ' && c < 0x7F;
    });
    std::optional<TextCodec> codecMade;
    try {
        if (named)
            codecMade.emplace(encoding);
    } catch (const std::invalid_argument&) {
    }
    if (!codecMade)
        Damaged(path, TPatchDamage::UnknownCodePage, named ? encoding : "");
    summary.Encoding = encoding;
    const TextCodec& codec = *codecMade;

    const int64_t recordsAt = int64_t(kHeaderBytes + madeAgainstLength + encodingLength);
    int64_t dataAt = recordsAt + recordsBytes;
    const int64_t dataEnd = dataAt + dataBytes;
    RecordReader reader(patch, recordsAt, dataAt);
    parsed.Records.reserve(changes);
    int64_t added = 0;
    int64_t removed = 0;
    bool removedSeen = false;
    for (uint32_t i = 0; i < changes; ++i) {
        if ((i & 1023) == 0)
            work.CheckStop();
        unsigned char fixed[kRecordFixedBytes];
        reader.Take(fixed, sizeof fixed);
        Record r;
        const uint8_t kind = fixed[kKindField];
        if (kind < uint8_t(RecordKind::Added) || kind > uint8_t(RecordKind::Removed))
            Damaged(path, TPatchDamage::RecordInvalid);
        r.Kind = RecordKind(kind);
        r.Key = fixed[kRecordKeyField];
        const uint8_t flags = fixed[kFlagsField];
        r.HasAnchor = (flags & kHasAnchor) != 0;
        r.Occurrence = LoadLE32(fixed + kOccurrenceField);
        const uint32_t size = LoadLE32(fixed + kRecordDataSizeField);
        r.AnchorOccurrence = LoadLE32(fixed + kAnchorOccurrenceField);
        const size_t anchorLength = fixed[kAnchorLengthField];
        const bool carriesData = r.Kind != RecordKind::Removed;
        // Removed entries come after the others; only added ones have an
        // anchor; nothing unused is set.
        if ((flags & ~kHasAnchor) != 0 || fixed[kNameLengthField] == 0 || size > uint32_t(kMaxPosition)
            || (r.HasAnchor != (anchorLength != 0)) || (r.HasAnchor && r.Kind != RecordKind::Added)
            || (!r.HasAnchor && r.AnchorOccurrence != 0) || (!carriesData && (size != 0 || r.Key != 0))
            || (removedSeen && r.Kind != RecordKind::Removed) || fixed[kRecordReservedField] != 0
            || fixed[kRecordReservedField + 1] != 0 || fixed[kRecordReservedField + 2] != 0)
            Damaged(path, TPatchDamage::RecordInvalid);
        removedSeen = r.Kind == RecordKind::Removed;
        std::memcpy(r.Original.data(), fixed + kOriginalDigestField, kDigestBytes);
        std::memcpy(r.New.data(), fixed + kNewDigestField, kDigestBytes);
        const TDigest none{};
        if ((r.Kind == RecordKind::Added && r.Original != none) || (r.Kind == RecordKind::Removed && r.New != none))
            Damaged(path, TPatchDamage::RecordInvalid);
        r.Name.resize(fixed[kNameLengthField]);
        reader.Take(r.Name.data(), r.Name.size());
        r.Anchor.resize(anchorLength);
        reader.Take(r.Anchor.data(), r.Anchor.size());
        if (!LandingOf(codec, r.Name))
            Damaged(path, TPatchDamage::NameLandsNowhere, codec.ToUtf8(r.Name));
        if (r.HasAnchor && !LandingOf(codec, r.Anchor))
            Damaged(path, TPatchDamage::NameLandsNowhere, codec.ToUtf8(r.Anchor));
        if (carriesData) {
            if (int64_t(size) > dataEnd - dataAt)
                Damaged(path, TPatchDamage::SizePastEnd);
            r.Size = size;
            r.DataAt = dataAt;
            dataAt += size;
        }
        added += r.Kind == RecordKind::Added;
        removed += r.Kind == RecordKind::Removed;
        summary.Changes.push_back({r.Kind == RecordKind::Added     ? TPatchSummary::TChange::TKind::Added
                                   : r.Kind == RecordKind::Changed ? TPatchSummary::TChange::TKind::Changed
                                                                   : TPatchSummary::TChange::TKind::Removed,
                                   codec.ToUtf8(r.Name), r.Size});
        parsed.Records.push_back(std::move(r));
    }
    if (!reader.AtEnd() || dataAt != dataEnd)
        Damaged(path, TPatchDamage::SizePastEnd);
    // One change for each entry: a second for the same one (its name's
    // place and occurrence) would undo or hide the first. Letter case
    // counts here, as where the patch was made: names that are one only
    // where case is not told apart are two entries, which may conflict there.
    {
        std::unordered_set<std::string> seen;
        seen.reserve(parsed.Records.size());
        for (const Record& r : parsed.Records) {
            const std::string decoded = codec.ToUtf8(r.Name);
            std::string key;
            for (std::string_view part : ParseEntryPath(decoded).Components)
                key.append(part).push_back('/');
            key.push_back('\0');
            key.append(std::to_string(r.Occurrence));
            if (!seen.insert(std::move(key)).second)
                Damaged(path, TPatchDamage::ChangedTwice, decoded);
        }
    }
    if (int64_t(originalEntries) + added - removed != int64_t(resultEntries) || removed > originalEntries)
        Damaged(path, TPatchDamage::CountsDisagree);
    // Each entry's data is what its record says it brings: a maker could
    // give the patch a digest of its own over anything.
    std::vector<unsigned char> block(kBlock);
    for (const Record& r : parsed.Records) {
        if (r.Kind == RecordKind::Removed)
            continue;
        Sha256 content;
        for (int64_t at = 0; at < r.Size;) {
            work.CheckStop();
            const size_t n = size_t(std::min<int64_t>(r.Size - at, int64_t(block.size())));
            patch.ReadAt(r.DataAt + at, block.data(), n);
            if (at < kHeadSize)
                ScrambleHead(block.data(), std::min<size_t>(n, size_t(kHeadSize - at)), r.Key);
            content.Update(block.data(), n);
            at += int64_t(n);
        }
        if (content.Final() != r.New)
            Damaged(path, TPatchDamage::DataDiffers, codec.ToUtf8(r.Name));
        work.Breathe();
    }
    return parsed;
}

// The digest of entry `index`'s content, as `extract` writes it; nothing
// when its data lies outside the archive.
std::optional<TDigest> ContentDigest(const TArchiveState& state, int32_t index, const TWork& work)
{
    Sha256 hash;
    const EntryReadResult read =
        ReadEntryData(state, index, INT64_MAX, [&](const unsigned char* data, size_t count) {
            work.CheckStop();
            hash.Update(data, count);
        });
    if (read.Damage != EntryDamage::None || read.EndsEarly)
        return std::nullopt;
    return hash.Final();
}

// The digest of one entry's content, to be taken with others.
struct DigestJob {
    const TArchiveState* State = nullptr;
    int32_t Index = -1;
    std::optional<TDigest> Digest{};  // nothing when its data lies outside the archive
};

// Every job's digest, a few entries at a time on threads of their own (the
// hashing is what costs); a stop or a failure of any ends them all.
void DigestAll(std::vector<DigestJob>& jobs, const TWork& work)
{
    const size_t threads = std::min<size_t>(jobs.size(), size_t(std::clamp(UsableProcessors(), 1, 4)));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex lock;
    TWork quiet;
    quiet.StopRequested = [&] { return failed.load() || work.Stopping(); };
    const auto run = [&] {
        try {
            for (size_t job; !failed && (job = next++) < jobs.size();)
                jobs[job].Digest = ContentDigest(*jobs[job].State, jobs[job].Index, quiet);
        } catch (...) {
            const std::lock_guard<std::mutex> held(lock);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread& t : pool)
        t.join();
    if (failure) {
        work.CheckStop();  // a stop is told as one, not as what it cut short
        std::rethrow_exception(failure);
    }
    work.CheckStop();
}

TArchiveState Analysed(const std::string& path)
{
    TArchiveState state;
    const AnalysisResult result = AnalyseArchive(path, state);
    if (!result.Succeeded())
        throw NotAnArchiveError(path, result);
    return state;
}

// Which occurrence of its landing place each entry is: 0 for the first
// entry landing there, 1 for the second... Entries that land nowhere are
// never carried.
std::vector<uint32_t> Occurrences(const TArchiveState& state, const TextCodec& codec,
                                  std::vector<std::string>* keys = nullptr)
{
    std::vector<uint32_t> occurrences(state.EntryList.size());
    std::unordered_map<std::string, uint32_t> seen;
    if (keys)
        keys->resize(state.EntryList.size());
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        const std::optional<std::string> key = LandingOf(codec, state.EntryList.NameText(i));
        if (!key)
            continue;
        occurrences[i] = seen[*key]++;
        if (keys)
            (*keys)[i] = *key;
    }
    return occurrences;
}

// What is written is never a file it is made from: nothing of it would be
// left to make it.
void RefuseToWriteOver(const std::string& output, const FileIdentity& input, const std::string& inputPath)
{
    const std::optional<ExistingFileInfo> there = ExistingFile(output);
    if (there && there->Identity == input)
        throw ProblemError({.Reason = TReason::OutputIsInput, .Path = output, .Text = inputPath});
}

std::string FileNameOnly(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The writer of a patch: every byte through the digest on its way out.
class PatchWriter {
public:
    explicit PatchWriter(FileStream& file) : file_(file) {}
    void Write(const void* data, size_t count)
    {
        hash_.Update(data, count);
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (used_ + count > buffer_.size())
            Flush();
        if (count >= buffer_.size()) {
            file_.Write(bytes, count);
            return;
        }
        std::memcpy(buffer_.data() + used_, bytes, count);
        used_ += count;
    }
    void Finish()
    {
        const TDigest digest = hash_.Final();
        if (used_ + digest.size() > buffer_.size())
            Flush();
        std::memcpy(buffer_.data() + used_, digest.data(), digest.size());
        used_ += digest.size();
        Flush();
    }

private:
    void Flush()
    {
        file_.Write(buffer_.data(), used_);
        used_ = 0;
    }
    FileStream& file_;
    Sha256 hash_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kBlock);
    size_t used_ = 0;
};

}  // namespace

TPatchSummary ReadPatchSummary(const TPatchSource& patch, const TWork& work)
{
    const PatchStream stream(patch);
    ParsedPatch parsed = ReadPatch(stream, work);
    stream.CheckUnchanged();
    return std::move(parsed.Summary);
}

bool BeginsAsPatch(const std::string& path)
{
    try {
        const FileStream file(path, FileMode::OpenRead);
        char begin[sizeof kMagic] = {};
        return file.ReadAt(0, begin, sizeof begin) == sizeof begin && std::memcmp(begin, kMagic, sizeof kMagic) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// A modified archive as the patch's maker takes it: its entries' content,
// names and keys, read from the archive.
class ArchiveEntries final : public TPackSource {
public:
    explicit ArchiveEntries(const TArchiveState& state) : state_(state), archive_(OpenAnalysedArchive(state)) {}
    size_t Count() const override { return state_.EntryList.size(); }
    std::string_view Name(size_t i) const override { return state_.EntryList.NameText(i); }
    int64_t Size(size_t i) const override { return state_.EntryList[i].Size; }
    uint8_t Key(size_t i) const override { return state_.EntryList[i].Key; }
    std::unique_ptr<TDataStream> Open(size_t i) override { return OpenStoredEntry(archive_, state_, int32_t(i)); }
    // Rewritten since its digests were taken, it would not be what they say.
    void Finish() override { CheckStillAnalysed(archive_, state_); }

private:
    const TArchiveState& state_;
    FileStream archive_;
};

// The digest of the content `stream` gives, `size` bytes of it; nothing
// when it gives another count.
std::optional<TDigest> StreamDigest(TDataStream& stream, int64_t size, std::vector<unsigned char>& block,
                                    const TWork& work)
{
    Sha256 hash;
    int64_t done = 0;
    for (size_t n; (n = stream.Read(block.data(), block.size())) > 0;) {
        work.CheckStop();
        hash.Update(block.data(), n);
        done += int64_t(n);
        if (done > size)
            return std::nullopt;
    }
    stream.Finish();
    if (done != size)
        return std::nullopt;
    return hash.Final();
}

}  // namespace

TPatchSummary CreatePatch(const std::string& original, const std::string& modified, const std::string& output,
                          const TPatchCreateOptions& options, const TWork& work)
{
    const TArchiveState older = Analysed(original);
    const TArchiveState newer = Analysed(modified);
    const TextCodec codec(options.Encoding.empty() ? std::string_view("GBK") : std::string_view(options.Encoding));
    for (const TArchiveState* state : {&older, &newer})
        if (state->EntryCount < 0)
            throw NotAnArchiveError(state->LoadedArchive, {AnalysisOutcome::Damaged, ArchiveDamage::CountBelowZero});
    const TComparison comparison = CompareArchives(older, newer, codec, work);
    // What could not be compared is carried as changed; data that lies
    // outside its archive cannot be carried at all.
    TPatchModified changes;
    for (const TEntryChange& change : comparison.Changes)
        changes.Edits.push_back({change.Kind == TChangeKind::Added     ? TPatchModified::TKind::Added
                                 : change.Kind == TChangeKind::Changed ? TPatchModified::TKind::Changed
                                                                       : TPatchModified::TKind::Removed,
                                 change.OldIndex, change.NewIndex});
    for (const TUncompared& pair : comparison.Uncompared) {
        if (pair.OldDamage != EntryDamage::None)
            throw ProblemError({.Reason = TReason::EntryDamaged, .Path = older.LoadedArchive, .Index = pair.OldIndex,
                                .Detail = int(pair.OldDamage)});
        if (pair.NewDamage != EntryDamage::None)
            throw ProblemError({.Reason = TReason::EntryDamaged, .Path = newer.LoadedArchive, .Index = pair.NewIndex,
                                .Detail = int(pair.NewDamage)});
        changes.Edits.push_back({TPatchModified::TKind::Changed, pair.OldIndex, pair.NewIndex});
    }
    ArchiveEntries source(newer);
    changes.Source = &source;
    changes.Archive = &newer;
    changes.Path = newer.LoadedArchive;
    return CreatePatch(older, changes, output, codec, work);
}

TPatchSummary CreatePatch(const TArchiveState& older, const TPatchModified& modified, const std::string& output,
                          const TextCodec& codec, const TWork& work)
{
    TPackSource& source = *modified.Source;
    RefuseToWriteOver(output, older.Identity.File, older.LoadedArchive);
    if (modified.Archive)
        RefuseToWriteOver(output, modified.Archive->Identity.File, modified.Archive->LoadedArchive);
    // The added and changed in the modified archive's order, the removed after.
    std::vector<TPatchModified::TEdit> changes = modified.Edits;
    std::stable_sort(changes.begin(), changes.end(), [](const TPatchModified::TEdit& a, const TPatchModified::TEdit& b) {
        const bool aRemoved = a.Kind == TPatchModified::TKind::Removed;
        const bool bRemoved = b.Kind == TPatchModified::TKind::Removed;
        if (aRemoved != bRemoved)
            return bRemoved;
        return aRemoved ? a.Original < b.Original : a.Place < b.Place;
    });
    const std::vector<uint32_t> olderOccurrences = Occurrences(older, codec);
    // Which occurrence of its landing place each of the modified entries is.
    std::vector<uint32_t> newerOccurrences(source.Count());
    {
        std::unordered_map<std::string, uint32_t> seen;
        for (size_t i = 0; i < source.Count(); ++i)
            if (const std::optional<std::string> key = LandingOf(codec, source.Name(i)))
                newerOccurrences[i] = seen[*key]++;
    }

    std::vector<Record> records;
    records.reserve(changes.size());
    std::vector<DigestJob> digests;
    std::vector<size_t> places;  // of each record carrying data, in Source
    int64_t dataBytes = 0;
    int64_t recordsBytes = 0;
    for (const TPatchModified::TEdit& change : changes) {
        Record r;
        r.Kind = change.Kind == TPatchModified::TKind::Added     ? RecordKind::Added
                 : change.Kind == TPatchModified::TKind::Changed ? RecordKind::Changed
                                                                 : RecordKind::Removed;
        const bool removed = r.Kind == RecordKind::Removed;
        const size_t place = removed ? 0 : size_t(change.Place);
        r.Name = std::string(removed ? older.EntryList.NameText(size_t(change.Original)) : source.Name(place));
        if (r.Name.empty() || r.Name.size() > kMaxNameLength || !LandingOf(codec, r.Name))
            throw ProblemError({.Reason = TReason::PatchEntryLandsNowhere,
                                .Path = removed ? older.LoadedArchive : modified.Path, .Name = codec.ToUtf8(r.Name)});
        r.Occurrence = r.Kind == RecordKind::Added ? newerOccurrences[place]
                                                   : olderOccurrences[size_t(change.Original)];
        if (r.Kind != RecordKind::Added)
            digests.push_back({&older, change.Original});
        if (!removed) {
            r.Key = source.Key(place);
            r.Size = source.Size(place);
            if (r.Size > kMaxPosition)
                throw ProblemError({.Reason = TReason::ArchiveTooLarge, .Number = r.Size});
            places.push_back(place);
            dataBytes += r.Size;
        }
        if (r.Kind == RecordKind::Added && place > 0) {
            const std::string_view anchor = source.Name(place - 1);
            if (!anchor.empty() && LandingOf(codec, anchor)) {
                r.HasAnchor = true;
                r.Anchor = std::string(anchor);
                r.AnchorOccurrence = newerOccurrences[place - 1];
            }
        }
        recordsBytes += int64_t(kRecordFixedBytes + r.Name.size() + r.Anchor.size());
        records.push_back(std::move(r));
    }
    if (records.size() > UINT32_MAX)
        throw ProblemError({.Reason = TReason::TooManyEntries, .Number = int64_t(records.size())});
    // What each changed or removed entry held, several entries at once; and
    // what each carried one holds: several at once from an archive, one
    // after another from anything else.
    std::vector<DigestJob> carried;
    if (modified.Archive)
        for (size_t place : places)
            carried.push_back({modified.Archive, int32_t(place)});
    const size_t originals = digests.size();
    digests.insert(digests.end(), carried.begin(), carried.end());
    DigestAll(digests, work);
    std::vector<unsigned char> block(kBlock);
    for (size_t job = 0, data = 0; Record& r : records) {
        if (r.Kind != RecordKind::Added) {
            if (!digests[job].Digest)
                throw ArchiveChangedError(older.LoadedArchive);
            r.Original = *digests[job++].Digest;
        }
        if (r.Kind == RecordKind::Removed)
            continue;
        std::optional<TDigest> digest;
        if (modified.Archive) {
            digest = digests[originals + data].Digest;
        } else {
            const std::unique_ptr<TDataStream> in = source.Open(places[data]);
            digest = StreamDigest(*in, r.Size, block, work);
        }
        if (!digest)
            throw FileReadError(FileOperation::Read, source.Open(places[data])->Path(), ErrorKind::ChangedWhileRead);
        r.New = *digest;
        ++data;
    }

    std::string madeAgainst = FileNameOnly(older.LoadedArchive);
    if (madeAgainst.size() > 0xFFFF || !IsUtf8(madeAgainst))
        madeAgainst.clear();
    const std::string& encoding = codec.Name();

    ReplacementFile file(output);
    PatchWriter out(file.Stream());
    unsigned char header[kHeaderBytes] = {};
    std::memcpy(header + kMagicField, kMagic, sizeof kMagic);
    StoreLE32(header + kVersionField, kVersion);
    StoreLE32(header + kChangeCountField, uint32_t(records.size()));
    Store64(header + kOriginalSizeField, uint64_t(older.ArchiveSize));
    StoreLE32(header + kOriginalEntriesField, uint32_t(older.EntryCount));
    StoreLE32(header + kResultEntriesField, uint32_t(source.Count()));
    Store64(header + kRecordsBytesField, uint64_t(recordsBytes));
    Store64(header + kDataBytesField, uint64_t(dataBytes));
    header[kMadeAgainstField] = uint8_t(madeAgainst.size());
    header[kMadeAgainstField + 1] = uint8_t(madeAgainst.size() >> 8);
    header[kEncodingField] = uint8_t(encoding.size());
    out.Write(header, sizeof header);
    out.Write(madeAgainst.data(), madeAgainst.size());
    out.Write(encoding.data(), encoding.size());
    for (const Record& r : records) {
        unsigned char fixed[kRecordFixedBytes] = {};
        fixed[kKindField] = uint8_t(r.Kind);
        fixed[kRecordKeyField] = r.Key;
        fixed[kFlagsField] = r.HasAnchor ? kHasAnchor : 0;
        fixed[kNameLengthField] = uint8_t(r.Name.size());
        StoreLE32(fixed + kOccurrenceField, r.Occurrence);
        StoreLE32(fixed + kRecordDataSizeField, uint32_t(r.Size));
        StoreLE32(fixed + kAnchorOccurrenceField, r.AnchorOccurrence);
        fixed[kAnchorLengthField] = uint8_t(r.Anchor.size());
        if (r.Kind != RecordKind::Added)
            std::memcpy(fixed + kOriginalDigestField, r.Original.data(), kDigestBytes);
        if (r.Kind != RecordKind::Removed)
            std::memcpy(fixed + kNewDigestField, r.New.data(), kDigestBytes);
        out.Write(fixed, sizeof fixed);
        out.Write(r.Name.data(), r.Name.size());
        out.Write(r.Anchor.data(), r.Anchor.size());
    }
    // The data as an archive stores them: each entry's head scrambled with
    // its key.
    int64_t done = 0;
    int64_t entriesDone = 0;
    for (size_t data = 0; const Record& r : records) {
        ++entriesDone;
        if (r.Kind == RecordKind::Removed)
            continue;
        const std::unique_ptr<TDataStream> in = source.Open(places[data++]);
        int64_t at = 0;
        for (size_t n; at < r.Size && (n = in->Read(block.data(), size_t(std::min<int64_t>(r.Size - at, int64_t(block.size()))))) > 0;) {
            work.CheckStop();
            if (at < kHeadSize)
                ScrambleHead(block.data(), std::min<size_t>(n, size_t(kHeadSize - at)), r.Key);
            out.Write(block.data(), n);
            at += int64_t(n);
            done += int64_t(n);
            work.Report(entriesDone - 1, done);
            work.Breathe();
        }
        in->Finish();
        if (at != r.Size)
            throw FileReadError(FileOperation::Read, in->Path(), ErrorKind::ChangedWhileRead);
        work.Report(entriesDone, done);
    }
    source.Finish();
    out.Finish();
    work.CheckStop();
    file.Commit();

    // What it holds, as a reader of it sees it.
    TPatchSummary summary;
    summary.Version = int32_t(kVersion);
    summary.MadeAgainst = madeAgainst;
    summary.OriginalSize = older.ArchiveSize;
    summary.OriginalEntries = older.EntryCount;
    summary.ResultEntries = int32_t(source.Count());
    summary.DataBytes = dataBytes;
    summary.Encoding = encoding;
    summary.PatchBytes =
        int64_t(kSmallestPatch) + int64_t(madeAgainst.size() + encoding.size()) + recordsBytes + dataBytes;
    for (const Record& r : records)
        summary.Changes.push_back({r.Kind == RecordKind::Added     ? TPatchSummary::TChange::TKind::Added
                                   : r.Kind == RecordKind::Changed ? TPatchSummary::TChange::TKind::Changed
                                                                   : TPatchSummary::TChange::TKind::Removed,
                                   codec.ToUtf8(r.Name), r.Size});
    return summary;
}

namespace {

// A patched archive's entry: one the archive keeps, or one of the patch's.
struct ResultEntry {
    int32_t Kept = -1;          // the archive's entry, or -1
    const Record* From = nullptr;  // the patch's record
    std::string Key;            // where it lands
};

// The data of an entry from the patch, as the writer takes it (its head
// unscrambled), checked against its digest once read.
class PatchData final : public TDataStream {
public:
    PatchData(const PatchStream& patch, const Record& record) : patch_(patch), record_(record) {}
    size_t Read(void* buffer, size_t count) override
    {
        const size_t n = size_t(std::min<int64_t>(int64_t(count), record_.Size - done_));
        if (n == 0)
            return 0;
        patch_.ReadAt(record_.DataAt + done_, buffer, n);
        if (done_ < kHeadSize)
            ScrambleHead(static_cast<unsigned char*>(buffer), std::min<size_t>(n, size_t(kHeadSize - done_)),
                         record_.Key);
        hash_.Update(buffer, n);
        done_ += int64_t(n);
        return n;
    }
    void Finish() override
    {
        if (hash_.Final() != record_.New)
            Damaged(patch_.Path(), TPatchDamage::DataChanged);
    }
    const std::string& Path() const override { return patch_.Path(); }

private:
    const PatchStream& patch_;
    const Record& record_;
    Sha256 hash_;
    int64_t done_ = 0;
};

class PatchedSource final : public TPackSource {
public:
    PatchedSource(const TArchiveState& state, FileStream& archive, const PatchStream& patch, TStoredNames names,
                  std::vector<ResultEntry> entries)
        : state_(state), archive_(archive), patch_(patch), names_(std::move(names)), entries_(std::move(entries))
    {
    }
    size_t Count() const override { return entries_.size(); }
    std::string_view Name(size_t i) const override
    {
        const ResultEntry& e = entries_[i];
        return e.From ? std::string_view(e.From->Name) : names_.Name(size_t(e.Kept));
    }
    int64_t Size(size_t i) const override
    {
        const ResultEntry& e = entries_[i];
        return e.From ? e.From->Size : state_.EntryList[size_t(e.Kept)].Size;
    }
    uint8_t Key(size_t i) const override
    {
        const ResultEntry& e = entries_[i];
        return e.From ? e.From->Key : state_.EntryList[size_t(e.Kept)].Key;
    }
    std::unique_ptr<TDataStream> Open(size_t i) override
    {
        const ResultEntry& e = entries_[i];
        if (e.From)
            return std::make_unique<PatchData>(patch_, *e.From);
        return OpenStoredEntry(archive_, state_, e.Kept);
    }
    void Finish() override
    {
        CheckStillAnalysed(archive_, state_);
        patch_.CheckUnchanged();
        archive_.Close();
    }

private:
    const TArchiveState& state_;
    FileStream& archive_;
    const PatchStream& patch_;
    TStoredNames names_;
    std::vector<ResultEntry> entries_;
};

std::string BackupName(const std::string& archive, int number)
{
    return archive + ".bak" + (number <= 1 ? std::string() : std::to_string(number));
}

// The highest number a backup takes: a name past it is none of ours, and an
// archive whose backups reached it is not written in place.
constexpr int kLastBackupNumber = 999999;

// Which backup of the file named `file` the name `name` beside it is: 1 for
// FILE.bak, N for FILE.bakN as BackupName writes it (N from 2 to
// kLastBackupNumber, no leading zero); nothing for any other name.
std::optional<int> BackupNumber(std::string_view name, std::string_view file)
{
    const std::string stem = std::string(file) + ".bak";
    if (name.size() < stem.size() || !SameName(name.substr(0, stem.size()), stem))
        return std::nullopt;
    const std::string_view digits = name.substr(stem.size());
    if (digits.empty())
        return 1;
    if (digits[0] == '0')
        return std::nullopt;
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
        if (number > kLastBackupNumber)
            return std::nullopt;
    }
    if (number < 2)
        return std::nullopt;
    return number;
}

// The numbers of every backup name of `replaced` that anything stands at
// (a file, a folder, a link), from the folder's one listing, lowest first.
std::vector<int> BackupNumbers(const std::string& replaced)
{
    const std::string_view file = FileNameOf(replaced);
    const std::string folder = replaced.substr(0, replaced.size() - file.size());
    std::vector<int> numbers;
    for (const SourceItem& item : SourceFolder::Open(folder.empty() ? std::string(".") : folder)->List())
        if (const std::optional<int> number = BackupNumber(item.Name, file))
            numbers.push_back(*number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// The archive's backups stand beside the file it is: where a link at its
// name leads, as the writer replaces that file and keeps the link.
std::string BackedUpFile(const std::string& archive)
{
    try {
        return ReplacedFilePath(archive);
    } catch (const PlatformError&) {
        return archive;
    }
}

}  // namespace

TPatchApplyResult ApplyPatch(const std::string& archivePath, const TPatchSource& patchSource,
                             const TPatchApplyOptions& options, const TWork& work)
{
    const PatchStream patch(patchSource);
    if (!options.Output.empty())
        if (const std::optional<ExistingFileInfo> read = ExistingFile(patchSource.Path))
            RefuseToWriteOver(options.Output, read->Identity, patchSource.Path);
    const ParsedPatch parsed = ReadPatch(patch, work);
    const TArchiveState state = Analysed(archivePath);
    if (state.EntryCount < 0)
        throw NotAnArchiveError(archivePath, {AnalysisOutcome::Damaged, ArchiveDamage::CountBelowZero});
    const TextCodec codec(parsed.Summary.Encoding);

    // Where each of the archive's entries lands, and which occurrence there.
    std::vector<std::string> keys;
    const std::vector<uint32_t> occurrences = Occurrences(state, codec, &keys);
    std::unordered_map<std::string, std::vector<int32_t>> at;
    for (size_t i = 0; i < keys.size(); ++i)
        if (!keys[i].empty())
            at[keys[i]].push_back(int32_t(i));
    const auto find = [&](const std::string& key, uint32_t occurrence) -> int32_t {
        const auto found = at.find(key);
        if (found == at.end() || occurrence >= found->second.size())
            return -1;
        return found->second[occurrence];
    };

    // What each record finds in the archive.
    enum class Action { Nothing, Replace, Remove, Add };
    TPatchApplyResult result;
    std::vector<Action> actions(parsed.Records.size(), Action::Nothing);
    std::vector<int32_t> targets(parsed.Records.size(), -1);
    std::vector<std::string> recordKeys(parsed.Records.size());
    std::vector<DigestJob> digests;
    for (size_t i = 0; i < parsed.Records.size(); ++i) {
        const Record& r = parsed.Records[i];
        recordKeys[i] = *LandingOf(codec, r.Name);
        targets[i] = find(recordKeys[i], r.Occurrence);
        if (targets[i] >= 0)
            digests.push_back({&state, targets[i]});
    }
    DigestAll(digests, work);
    int64_t checked = 0;
    for (size_t i = 0, job = 0; i < parsed.Records.size(); ++i) {
        const Record& r = parsed.Records[i];
        const int32_t target = targets[i];
        const std::optional<TDigest> digest = target >= 0 ? digests[job++].Digest : std::optional<TDigest>();
        const auto conflict = [&](TPatchConflict::TKind kind) {
            result.Conflicts.push_back({codec.ToUtf8(r.Name), kind});
        };
        switch (r.Kind) {
        case RecordKind::Changed:
            if (target < 0)
                conflict(TPatchConflict::TKind::Missing);
            else if (digest && *digest == r.Original)
                actions[i] = Action::Replace;
            else if (!digest || *digest != r.New)
                conflict(TPatchConflict::TKind::Differs);
            break;
        case RecordKind::Removed:
            if (target >= 0 && digest && *digest == r.Original)
                actions[i] = Action::Remove;
            else if (target >= 0)
                conflict(TPatchConflict::TKind::Differs);
            break;
        case RecordKind::Added:
            if (target < 0)
                actions[i] = Action::Add;
            else if (!digest || *digest != r.New)
                conflict(TPatchConflict::TKind::Differs);
            break;
        }
        work.Report(++checked, 0);
        work.Breathe();
    }
    const bool anything = std::any_of(actions.begin(), actions.end(), [](Action a) { return a != Action::Nothing; });
    if (!result.Conflicts.empty() && !options.SkipConflicts) {
        result.Outcome = TPatchApplyResult::TOutcome::Conflicts;
        return result;
    }
    if (!anything) {
        result.Outcome = result.Conflicts.empty() ? TPatchApplyResult::TOutcome::AlreadyApplied
                                                  : TPatchApplyResult::TOutcome::AppliedSkipping;
        return result;
    }
    for (size_t i = 0; i < state.EntryList.size(); ++i)
        if (CheckEntryData(state.EntryList[i], state.ArchiveSize) != EntryDamage::None)
            throw ProblemError({.Reason = TReason::EntryDamaged, .Path = archivePath, .Index = int64_t(i),
                                .Detail = int(CheckEntryData(state.EntryList[i], state.ArchiveSize))});

    // The archive's order, its entries changed in place and removed ones
    // left out; then each added one after the entry it followed.
    std::vector<const Record*> replacing(state.EntryList.size(), nullptr);
    std::vector<bool> dropped(state.EntryList.size(), false);
    for (size_t i = 0; i < parsed.Records.size(); ++i) {
        if (actions[i] == Action::Replace)
            replacing[size_t(targets[i])] = &parsed.Records[i];
        if (actions[i] == Action::Remove)
            dropped[size_t(targets[i])] = true;
    }
    std::vector<ResultEntry> entries;
    entries.reserve(state.EntryList.size() + parsed.Records.size());
    for (size_t i = 0; i < state.EntryList.size(); ++i)
        if (!dropped[i])
            entries.push_back({int32_t(i), replacing[i], keys[i]});
    for (size_t i = 0; i < parsed.Records.size(); ++i) {
        if (actions[i] != Action::Add)
            continue;
        const Record& r = parsed.Records[i];
        size_t place = 0;
        if (r.HasAnchor) {
            const std::string anchor = *LandingOf(codec, r.Anchor);
            // The anchor's occurrence, or the last entry landing there; at the end when none does.
            std::optional<size_t> found;
            uint32_t seen = 0;
            for (size_t e = 0; e < entries.size(); ++e) {
                if (entries[e].Key != anchor)
                    continue;
                found = e;
                if (seen++ == r.AnchorOccurrence)
                    break;
            }
            place = found ? *found + 1 : entries.size();
        }
        entries.insert(entries.begin() + ptrdiff_t(place), ResultEntry{-1, &r, recordKeys[i]});
    }

    // In place, the archive replaced keeps its name only while it is the
    // one read, and stays beside it under the number after the highest
    // backup name taken: the newest backup is always the highest, whatever
    // went from below it.
    // An output that is the archive itself (another name of it) is in place too.
    const std::optional<ExistingFileInfo> named = options.Output.empty() ? std::nullopt : ExistingFile(options.Output);
    const bool inPlace = options.Output.empty() || (named && named->Identity == state.Identity.File);
    const std::string output = inPlace ? archivePath : options.Output;
    TWriteOptions write;
    const std::optional<ExistingFileInfo> there = ExistingFile(output);
    if (there && there->Identity == state.Identity.File)
        write.Replaces = state.Identity;
    std::string backup;
    if (inPlace) {
        const std::string replaced = BackedUpFile(archivePath);
        const std::vector<int> taken = BackupNumbers(replaced);
        const int number = taken.empty() ? 1 : taken.back() + 1;
        if (number > kLastBackupNumber)
            throw PlatformError(FileOperation::Create, BackupName(replaced, kLastBackupNumber), ErrorKind::Exists);
        backup = BackupName(replaced, number);
        write.KeepReplacedAs = FileNameOnly(backup);
    }
    FileStream archive = OpenAnalysedArchive(state);
    TStoredNames names = ReadStoredNames(state);
    PatchedSource source(state, archive, patch, std::move(names), std::move(entries));
    WriteFromAnalysed(state, output, source, write, work);
    result.Outcome = result.Conflicts.empty() ? TPatchApplyResult::TOutcome::Applied
                                              : TPatchApplyResult::TOutcome::AppliedSkipping;
    result.Written = output;
    result.Backup = backup;
    return result;
}

void RestoreBackup(const std::string& archive, const std::string& backup)
{
    // A backup that went, or that something else took the place of, is not put back.
    switch (StandingAt(backup)) {
    case TStanding::File:
        break;
    case TStanding::Nothing:
        throw PlatformError(FileOperation::Rename, backup, ErrorKind::NotFound);
    case TStanding::Link:
        throw PlatformError(FileOperation::Rename, backup, ErrorKind::SymbolicLink);
    case TStanding::Other:
        throw PlatformError(FileOperation::Rename, backup, ErrorKind::NotRegularFile);
    }
    MoveFileOver(backup, BackedUpFile(archive));
}

std::string FindBackup(const std::string& archive)
{
    // The highest-numbered that is a file of its own: a link or a folder
    // there is none of ours.
    const std::string replaced = BackedUpFile(archive);
    const std::vector<int> numbers = BackupNumbers(replaced);
    for (auto number = numbers.rbegin(); number != numbers.rend(); ++number)
        if (StandingAt(BackupName(replaced, *number)) == TStanding::File)
            return BackupName(replaced, *number);
    return std::string();
}

}  // namespace qov
