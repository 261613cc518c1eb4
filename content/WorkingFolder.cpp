#include "content/WorkingFolder.h"

#include "archive/EntryData.h"
#include "content/ExportConvert.h"
#include "content/Kind.h"
#include "content/pictures/ImageDecode.h"
#include "platform/PlatformError.h"
#include "platform/SourceTree.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace qov {
namespace {

// Stops a streamed comparison at the first difference.
struct Differs {};

// Whether the `size` bytes `readAt(at, buffer, n)` gives are entry `index`'s:
// sizes first, then both read side by side, a block at a time.
template <class Read>
bool SameBytes(const TArchiveState& archive, int32_t index, int64_t size, Read&& readAt)
{
    const TArchiveEntry& entry = archive.EntryList[size_t(index)];
    if (size != entry.Size)
        return false;
    if (CheckEntryData(entry, archive.ArchiveSize) != EntryDamage::None)
        return false;
    std::vector<unsigned char> block;
    int64_t at = 0;
    try {
        const EntryReadResult read = ReadEntryData(archive, index, entry.Size, [&](const unsigned char* data, size_t n) {
            block.resize(n);
            if (readAt(at, block.data(), n) != n || std::memcmp(block.data(), data, n) != 0)
                throw Differs{};
            at += int64_t(n);
        });
        return read.Damage == EntryDamage::None && !read.EndsEarly && at == entry.Size;
    } catch (const Differs&) {
        return false;
    }
}

bool SameBytes(const TArchiveState& archive, int32_t index, TFolderFile& file)
{
    return SameBytes(archive, index, file.Size(),
                     [&](int64_t at, void* buffer, size_t n) { return file.ReadAt(at, buffer, n); });
}

bool SameBytes(const TArchiveState& archive, int32_t index, std::string_view bytes)
{
    return SameBytes(archive, index, int64_t(bytes.size()), [&](int64_t at, void* buffer, size_t n) {
        const size_t given = std::min(n, bytes.size() - size_t(at));
        std::memcpy(buffer, bytes.data() + at, given);
        return given;
    });
}

std::string ReadAll(TFolderFile& file)
{
    std::string data(size_t(file.Size()), '\0');
    data.resize(file.ReadAt(0, data.data(), data.size()));
    return data;
}

std::string_view FileNameOf(std::string_view name)
{
    const size_t at = name.find_last_of("\\/");
    return at == std::string_view::npos ? name : name.substr(at + 1);
}

}  // namespace

TWorkingFolder::TWorkingFolder(const TextCodec& codec) : codec_(codec), converter_(codec) {}

std::string_view TWorkingFolder::ConvertedEnding() const
{
    return ".png";
}

TFolderVerdict TWorkingFolder::Judge(const TArchiveState& archive, int32_t index, TFolderFile* raw,
                                     TFolderFile* converted, const TWork& work) const
{
    const TArchiveEntry& entry = archive.EntryList[size_t(index)];
    const std::string_view name = archive.EntryList.NameText(size_t(index));
    const bool rawSame = raw && SameBytes(archive, index, *raw);
    TFolderVerdict verdict;
    if (rawSame && !converted)
        return verdict;

    // What the export makes of the entry, from its start, then all of it
    // when it converts it (up to what an export converts).
    const bool damaged = CheckEntryData(entry, archive.ArchiveSize) != EntryDamage::None;
    const std::string shown = raw ? raw->Path() : converted->Path();
    TExportForm form;
    std::string data;
    if (!damaged && entry.Size <= kMaxExportedEntry) {
        // A small entry is read whole at once; a larger one's start tells first.
        const int64_t first = entry.Size <= 4 * int64_t(kExportedEntryHeadBytes) ? entry.Size
                                                                                 : int64_t(kExportedEntryHeadBytes);
        data = ReadEntryToConvert(archive, index, first, shown);
        form = ExportFormOf(FileNameOf(name), data, codec_.Name(), int64_t(data.size()) < entry.Size);
        if (form.Kind != TExportForm::TKind::AsItIs && int64_t(data.size()) < entry.Size)
            data = ReadEntryToConvert(archive, index, entry.Size, shown);
        if (form.Kind != TExportForm::TKind::AsItIs)
            form = ExportFormOf(FileNameOf(name), data, codec_.Name(), false);
    }
    const bool picture = form.Kind == TExportForm::TKind::Picture;
    // An entry whose data lies outside its archive cannot tell whether it has
    // a converted form: the file is taken for one, which its conversion then refuses.
    if (converted && !picture && !damaged) {
        verdict.ConvertedIsNew = true;
        converted = nullptr;
        if (!raw || rawSame)
            return verdict;
    }

    // The raw form as the converted form of a text: the UTF-8 text at NAME.
    bool rawUntouched = rawSame;
    if (raw && !rawSame && form.Kind == TExportForm::TKind::Text && raw->Size() <= kMaxGivenFile) {
        const TextCodec& textCodec = SharedCodec(form.Format);
        rawUntouched = DecodesIn(textCodec, data, false) && ReadAll(*raw) == textCodec.TextToUtf8(data);
    }

    bool convertedUntouched = false;
    if (converted) {
        if (converted->Size() <= kMaxGivenFile) {
            const std::string file = ReadAll(*converted);
            const std::string format = PictureFormatOf(file);
            if (SystemDecodesImage(format)) {
                // Row by row as the file is decoded, the entry's rows made
                // as they are compared: neither picture held whole.
                ImageProblem problem = ImageProblem::None;
                const std::unique_ptr<TImageRows> original = ImageRows(data, form.Format, problem, work);
                convertedUntouched = original && SameSystemImage(file, format, *original, work);
            }
        }
    }

    const bool rawEdited = raw && !rawUntouched;
    const bool convertedEdited = converted && !convertedUntouched;
    if (!rawEdited && !convertedEdited)
        return verdict;
    if (rawEdited && convertedEdited) {
        verdict.Fate = TFolderVerdict::TFate::Refused;
        verdict.Problem = {.Reason = TReason::BothFormsEdited, .Path = raw->Path(), .Name = codec_.ToUtf8(name),
                           .Index = index, .Text = converted->Path()};
        return verdict;
    }
    // The one that differs, made into the entry's format as `replace` makes a file.
    TFolderFile& winner = rawEdited ? *raw : *converted;
    verdict.Fate = TFolderVerdict::TFate::Edited;
    verdict.FromConverted = !rawEdited;
    if (winner.Size() > kMaxGivenFile)
        return verdict;
    std::string head(size_t(std::min<int64_t>(winner.Size(), int64_t(kGivenFileHeadBytes))), '\0');
    head.resize(winner.ReadAt(0, head.data(), head.size()));
    if (!converter_.MayConvert(head))
        return verdict;
    const auto original = [&](int64_t most) {
        return ReadEntryToConvert(archive, index, most, winner.Path(), codec_.ToUtf8(name));
    };
    try {
        verdict.Made = converter_.Convert(name, ReadAll(winner), winner.Path(), original, work);
        // A text made back into the very bytes the entry holds (saved with a
        // byte order mark, or other line ends): nothing was edited. (A
        // picture is judged by its pixels alone, above.)
        if (form.Kind == TExportForm::TKind::Text && verdict.Made && SameBytes(archive, index, verdict.Made->Data))
            return {};
    } catch (const ProblemError& e) {
        verdict.Fate = TFolderVerdict::TFate::Refused;
        verdict.Problem = e.Problem();
    }
    return verdict;
}

std::unique_ptr<TPackPlan> ReadWorkingFolder(const TArchiveState& archive, const SourceFolder& folder,
                                             const TextCodec& codec, const TWorkingFolder& rule, const TWork& work)
{
    TPackPlanOptions options;
    options.Like = &archive;
    options.Rule = &rule;
    return std::make_unique<TPackPlan>(folder, codec, options, work);
}

}  // namespace qov
