#pragma once
// The working folder: a folder made from an archive by `qov extract`,
// `qov extract --convert`, or both into the same folder, stands for the
// archive. The one rule that says what it holds, used by `qov pack --like`,
// `qov diff ARCHIVE FOLDER`, `qov patch create` and the window's 按原样打包….
//
// An entry's files are its raw form, at its own name, and its converted
// form: NAME.png beside a texture (DDS, TGA), or the UTF-8 text at NAME
// itself for a text in a code page. A form is untouched when it is what the
// export makes of the entry: the raw form byte for byte, a picture's pixels
// equal once decoded, a text equal. Then the entry
//   - is kept byte for byte when every form present is untouched (nothing
//     is converted back: an untouched converted export packs back to the
//     very entries);
//   - is edited when one form differs: that one wins, made into the entry's
//     own format as `qov replace` makes a file (TFileConverter);
//   - is refused (BothFormsEdited, nothing written) when both differ;
//   - is missing when none of its files is there.
// Every other file is a new entry; a converted form is never one of its
// own, but a file named like the converted form of an entry that has none
// (`notes.txt.png` beside a text) is.
//
// Cheap first: sizes, then the raw form's bytes, streamed, before anything
// is decoded; the entry and the converted form are each decoded at most
// once, within the limits of archive/Conversion.h.

#include "archive/Conversion.h"
#include "archive/PackPlan.h"
#include "content/EntryConvert.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qov {

class SourceFolder;
class TextCodec;

class TWorkingFolder final : public TFolderRule {
public:
    // `codec`: the archive's code page, which outlives the rule.
    explicit TWorkingFolder(const TextCodec& codec);

    std::string_view ConvertedEnding() const override;
    TFolderVerdict Judge(const TArchiveState& archive, int32_t index, TFolderFile* raw, TFolderFile* converted,
                         const TWork& work) const override;

private:
    const TextCodec& codec_;
    TFileConverter converter_;
};

// A folder read against the archive it was made from, for `qov diff` and
// `qov patch create`:
//   - Plan: the pack of the folder like the archive; its Source() gives, at
//     each Output below, the data the entry is to have (Open(Output)), with
//     its name and key; every edited entry's already made into its format.
//   - Plan->FolderEntries(): in the archive's order, each entry's fate
//     (Kept, Edited, Refused, Missing) and its Output in Source();
//   - Plan->NewEntries(): the files that are new entries, in the order the
//     pack puts them (after the archive's), as places in Source().
// Refusals (both forms edited, a conversion refused, a name the archive
// cannot hold) are Plan->Problems(); nothing may be written when
// Plan->Refused() is not 0. `rule` and `archive` must outlive the plan.
// Raises as TPackPlan does.
std::unique_ptr<TPackPlan> ReadWorkingFolder(const TArchiveState& archive, const SourceFolder& folder,
                                             const TextCodec& codec, const TWorkingFolder& rule,
                                             const TWork& work = {});

}  // namespace qov
