#pragma once
// The plan of a pack: which files below a folder become which entries, in
// which order and with which keys, and what is left out or refused and why.
// The command that packs only prints the problems and writes the plan.
//
// Folders are walked from the source folder one name at a time; symbolic
// links are left out unless followed (and then only those that lead inside
// the folder, and not to a folder they are in); files named like our
// temporary files are left out, each named. Names are encoded in the
// archive's code page and must fit its 255 bytes. With an earlier archive as
// the model (`like`), the names it holds come first, in its order and with
// its keys; the rest follow in path order. With a folder rule as well
// (content/WorkingFolder), the folder is read as one made from the model by
// an export: the rule says for each model entry what its files (NAME, and
// NAME with the rule's converted ending) make of it: kept (the model's own
// bytes, read from the model), edited (the file that differs, made into
// the entry's format when it is not in it), or refused (nothing is
// written); a converted form stands for its entry and is no entry of its
// own. Every judgement is made before anything is written; so is one for a
// model entry whose data lies outside the model, which cannot tell what the
// file is to become. What the conversions made is held until it is
// written, up to a bound; past it a file is judged again as it is written,
// and must come out as it did.

#include "archive/Conversion.h"
#include "archive/Entries.h"
#include "archive/Writer.h"
#include "platform/Directories.h"
#include "platform/Problem.h"
#include "platform/SourceTree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qov {

class TextCodec;

struct TPackProblem {
    // A name the archive cannot hold (nothing is written), or else a file
    // left out (the pack goes on without it).
    bool Refusal = false;
    // Its Path: the file system's, or as found below the source folder for
    // a refusal.
    TProblem Problem;
};

// What a working folder makes of one of the model's entries (with a Rule).
struct TFolderEntry {
    enum class TFate : uint8_t { Kept, Edited, Refused, Missing } Fate = TFate::Kept;
    int32_t Index = -1;   // the model's entry: the last of its name, the one an export leaves a file for
    int64_t Output = -1;  // Kept, Edited: its place in Source()
};

struct TPackPlanOptions {
    bool FollowLinks = false;
    std::optional<ExistingFileInfo> Archive;  // the archive being written, when it exists already
    const TArchiveState* Like = nullptr;      // the model's order and keys
    std::optional<uint32_t> NameKey;          // otherwise the model's, or one derived from the names
    const TFolderRule* Rule = nullptr;        // with Like: the folder read as a working folder
    // Converted data held from the planning to the writing, at most this
    // many bytes; a file converted past them is judged once more when it
    // is written (Like, Rule and the code page must then live until the
    // writing ends).
    int64_t KeptConvertedBytes = int64_t(256) << 20;
};

class TPackPlan {
public:
    // Problems of one kind named one by one, up to these; the rest counted.
    static constexpr size_t kNamedRefusals = 20;
    static constexpr size_t kNamedLinks = 3;

    // Walks `root` (held open for the plan's life), breathing at each name
    // met. Raises a PlatformError when a folder cannot be read, WorkStopped
    // when `work` asked it to stop.
    TPackPlan(const SourceFolder& root, const TextCodec& codec, const TPackPlanOptions& options,
              const TWork& work = {});
    ~TPackPlan();
    TPackPlan(const TPackPlan&) = delete;
    TPackPlan& operator=(const TPackPlan&) = delete;

    // In the order met; refusals past kNamedRefusals only counted.
    const std::vector<TPackProblem>& Problems() const { return problems_; }
    size_t Refused() const { return refused_; }
    // Symbolic links left out (not followed), the first kNamedLinks named.
    size_t LinksLeftOut() const { return linkCount_; }
    const std::vector<std::string>& LinksNamed() const { return links_; }

    // What the writer takes, once nothing is refused: the files in the
    // archive's order, each opened through its folder and checked to be the
    // very file listed, unchanged.
    TPackSource& Source();
    uint32_t NameKey() const { return nameKey_; }
    int64_t TotalBytes() const { return totalBytes_; }
    // The files converted into their entries' formats (Path: as found
    // below the folder), in the archive's order.
    const std::vector<TConvertedFile>& Converted() const { return converted_; }

    // With a Rule: each name of the model once, in the model's order (its
    // first entry of that name), with what the folder makes of it; and the
    // places in Source() of the files that are entries of their own.
    const std::vector<TFolderEntry>& FolderEntries() const { return folderEntries_; }
    const std::vector<size_t>& NewEntries() const { return newEntries_; }

private:
    class Walker;
    class Files;

    // The files of a model's entry: its raw form, its converted form.
    struct Forms {
        std::optional<uint32_t> raw, converted;
    };
    void Judge(const TArchiveState& like, const TFolderRule& rule, int64_t keep, const TWork& work);
    void Take(std::pair<const size_t, Forms>& judged, TFolderVerdict verdict, std::string_view ending, int64_t& keep);

    std::vector<TPackProblem> problems_;
    size_t refused_ = 0;
    size_t linkCount_ = 0;
    std::vector<std::string> links_;
    std::unique_ptr<Files> files_;
    uint32_t nameKey_ = 0;
    int64_t totalBytes_ = 0;
    std::vector<TConvertedFile> converted_;
    std::vector<TFolderEntry> folderEntries_;
    std::vector<size_t> newEntries_;
};

}  // namespace qov
