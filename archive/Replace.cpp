/*
 * Checks the replacement list, measures each named file, converts those the converter takes, and
 * hands them all to RewriteArchive for writing. The data travels in one map from entry index to
 * TMeasuredFile: a conversion puts its result into the record already there, so the rewrite gets
 * the same map whether a file was converted or not. Measuring comes first because a conversion
 * compares what it reads with the measured size.
 */
#include "archive/Replace.h"

#include "archive/Analysis.h"
#include "archive/Edit.h"
#include "archive/EntryData.h"
#include "archive/Format.h"
#include "platform/Directories.h"
#include "platform/FileStream.h"
#include "platform/PlatformError.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace qov {
namespace {

// The file for entry `index` converted into the entry's format, when it is
// not in it.
std::optional<TConverted> ConvertFor(const TArchiveState& state, int32_t index, const TMeasuredFile& measured,
                                     const TEntryConverter& converter, const TWork& work)
{
    std::string head;
    std::optional<FileStream> opened;
    if (measured.Read) {
        head = measured.Read->substr(0, kGivenFileHeadBytes);
    } else {
        // Opened once, as the regular file measured: one put at its name
        // since is not read (a pipe there would be waited for).
        opened.emplace(measured.Path, FileMode::OpenRead);
        // Cut to what was really read, so MayConvert sees no padding zeros when the file has
        // shrunk since it was measured.
        head.resize(size_t(std::min<int64_t>(measured.Size, int64_t(kGivenFileHeadBytes))));
        head.resize(opened->ReadAt(0, head.data(), head.size()));
    }
    // Returning nothing is no error: the caller then leaves the measured file as it is, to be
    // stored unconverted.
    if (measured.Size > kMaxGivenFile || !converter.MayConvert(head))
        return std::nullopt;
    std::optional<std::string> read;
    if (!measured.Read) {
        // One byte more than measured tells a file that grew.
        read.emplace(size_t(measured.Size) + 1, '\0');
        read->resize(opened->ReadAt(0, read->data(), read->size()));
        // With 10 bytes measured, 11 are asked for: 11 back means the file grew, 9 that it shrank,
        // and either is refused.
        if (int64_t(read->size()) != measured.Size)
            throw FileReadError(FileOperation::Read, measured.Path, ErrorKind::ChangedWhileRead);
    }
    const std::string& file = measured.Read ? *measured.Read : *read;
    // The entry's present data is read only if the converter calls this, with the limit it passes.
    const auto original = [&](int64_t most) { return ReadEntryToConvert(state, index, most, measured.Path); };
    return converter.Convert(state.EntryList.NameText(size_t(index)), file, measured.Path, original, work);
}

}  // namespace

std::vector<TConvertedFile> ReplaceEntries(const TArchiveState& state, const std::vector<TReplacement>& replacements,
                                           const std::string& output, const TWork& work,
                                           const TEntryConverter* converter, TSizeless sizeless)
{
    if (replacements.empty())
        throw ProblemError({.Reason = TReason::NothingToReplace});
    std::unordered_map<int32_t, TMeasuredFile> replaced;
    for (const TReplacement& r : replacements) {
        if (r.Index < 0 || size_t(r.Index) >= state.EntryList.size())
            throw ProblemError({.Reason = TReason::EntryNotInArchive, .Index = r.Index});
        // Checked first because emplace would silently keep the earlier file and drop this one.
        if (replaced.count(r.Index))
            throw ProblemError({.Reason = TReason::ReplacedTwice, .Index = r.Index});
        replaced.emplace(r.Index, MeasureFile(r.Path, sizeless));
    }
    // Every conversion done, and each checked, before anything is written.
    std::vector<TConvertedFile> converted;
    for (const TReplacement& r : replacements) {
        // A reference into the map, so the changes made below reach the rewrite.
        TMeasuredFile& data = replaced.at(r.Index);
        std::optional<TConverted> made = converter ? ConvertFor(state, r.Index, data, *converter, work)
                                                   : std::nullopt;
        if (!made)
            continue;
        if (int64_t(made->Data.size()) > kMaxPosition)
            throw ProblemError({.Reason = TReason::FileTooLarge, .Path = r.Path});
        // The size is taken before the move, after which the string's length can no longer be
        // relied on.
        data.Size = int64_t(made->Data.size());
        data.Read = std::move(made->Data);
        converted.push_back({r.Path, std::move(made->What)});
    }

    TRewrite rewrite;
    rewrite.Replaced = std::move(replaced);
    RewriteArchive(state, rewrite, output, work);
    return converted;
}

}  // namespace qov
