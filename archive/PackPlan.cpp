#include "archive/PackPlan.h"

#include "archive/Analysis.h"
#include "archive/EntryData.h"
#include "archive/Format.h"
#include "platform/FileStream.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/PlatformError.h"
#include "platform/TemporaryNames.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <thread>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace qov {
namespace {

// One file to pack. Names live in blocks, so a file costs a few dozen bytes
// besides its name.
struct PackedFile {
    uint32_t name = 0;        // in the block of archive names
    uint32_t leaf = 0;        // in the block of file names, to open it by
    uint32_t folder = 0;      // the folder it is in
    uint16_t leafLength = 0;
    uint8_t nameLength = 0;
    bool viaLink = false;     // reached through a symbolic link (--follow-links)
    // The file as listed: what is read must be this very file, unchanged.
    int64_t size = 0;
    int64_t modifiedNs = 0;
    std::optional<FileIdentity> identity;  // where the listing tells
};

struct PackedFolder {
    uint32_t parent = 0;  // the source folder itself is its own parent
    std::string leaf;     // its name in the parent
    bool viaLink = false; // reached through a symbolic link
};

// What the walk finds.
struct Collected {
    std::vector<PackedFile> files;
    std::string names;   // archive names, one after another
    std::string leaves;  // file names in the file system, one after another
    std::vector<PackedFolder> folders;
};

}  // namespace

// The files below the source folder, in the order of their paths (compared
// one component at a time), with their names in the archive's code page.
class TPackPlan::Walker {
public:
    Walker(TPackPlan& plan, const TextCodec& codec, const TPackPlanOptions& options, const TWork& work, Collected& out)
        : plan_(plan), codec_(codec), options_(options), work_(work), out_(out)
    {
    }

    void Collect(const SourceFolder& root)
    {
        root_ = ResolvedPath(root.Path()).value_or(root.Path());
        out_.folders.push_back({0, {}, false});
        std::vector<FileIdentity> stack = {root.Identity()};
        Walk(root, 0, {}, {}, stack);
    }

private:
    void Warn(const std::string& path, TReason reason)
    {
        plan_.problems_.push_back({false, {reason, path}});
    }
    void Refuse(TProblem problem)
    {
        if (++plan_.refused_ <= kNamedRefusals)
            plan_.problems_.push_back({true, std::move(problem)});
    }

    void Walk(const SourceFolder& dir, uint32_t folder, const std::string& prefix, const std::string& shown,
              std::vector<FileIdentity>& stack)
    {
        std::vector<SourceItem> items = dir.List();
        // The same folder, the same archive: each folder's entries by name,
        // byte for byte, which orders the whole by path.
        std::sort(items.begin(), items.end(), [](const SourceItem& a, const SourceItem& b) { return a.Name < b.Name; });
        for (SourceItem& item : items) {
            work_.Breathe();
            work_.CheckStop();
            const std::string path = shown.empty() ? item.Name : shown + "/" + item.Name;
            bool followed = false;
            if (item.Kind == SourceKind::Link) {
                if (!options_.FollowLinks) {
                    if (plan_.links_.size() < kNamedLinks)
                        plan_.links_.push_back(path);
                    ++plan_.linkCount_;
                    continue;
                }
                const auto target = Follow(dir, item, stack);
                if (!target)
                    continue;
                item = *target;
                followed = true;
            }
            if (item.Kind == SourceKind::Folder) {
                const auto encoded = Encode(item.Name, path);
                const std::unique_ptr<SourceFolder> child = dir.OpenFolder(item.Name, followed);
                const auto index = static_cast<uint32_t>(out_.folders.size());
                out_.folders.push_back({folder, item.Name, followed});
                stack.push_back(child->Identity());
                Walk(*child, index, prefix + encoded.value_or(std::string()) + "\\", path, stack);
                stack.pop_back();
            } else if (item.Kind == SourceKind::File) {
                // The archive being written is not packed into itself. A
                // file named like our temporary files is most likely left
                // by a run that was killed, but may be the user's: it is
                // named as it is left out.
                if (IsTheArchive(dir, item))
                    continue;
                if (IsTemporaryName(item.Name)) {
                    Warn(dir.PathOf(item.Name), TReason::TemporaryName);
                    continue;
                }
                Add(item, folder, prefix, path, followed);
            } else {
                Warn(dir.PathOf(item.Name), TReason::NotARegularFile);
            }
        }
    }

    bool IsTheArchive(const SourceFolder& dir, const SourceItem& item) const
    {
        if (!options_.Archive || item.Size != options_.Archive->Size)
            return false;
        const auto identity = item.Identity ? item.Identity : dir.IdentityOf(item.Name);
        return identity == options_.Archive->Identity;
    }

    // What a link leads to, when it may be packed: inside the source folder,
    // and not a folder around itself.
    std::optional<SourceItem> Follow(const SourceFolder& dir, const SourceItem& link,
                                     const std::vector<FileIdentity>& stack)
    {
        const auto warn = [&](TReason why) {
            Warn(dir.PathOf(link.Name), why);
            return std::nullopt;
        };
        auto target = dir.Follow(link.Name);
        const auto resolved = ResolvedPath(dir.PathOf(link.Name));
        if (!target || !resolved)
            return warn(TReason::LinkLeadsNowhere);
        if (target->Kind == SourceKind::Folder
            && std::find(stack.begin(), stack.end(), target->Identity) != stack.end())
            return warn(TReason::LinkToAFolderItIsIn);
        if (!PathIsBelow(*resolved, root_))
            return warn(TReason::LinkToOutside);
        target->Name = link.Name;
        return target;
    }

    std::optional<std::string> Encode(const std::string& name, const std::string& path)
    {
        const auto refuse = [&](TReason why) -> std::optional<std::string> {
            Refuse({.Reason = why, .Path = path, .Text = codec_.Name()});
            return std::nullopt;
        };
        if (Utf16ToUtf8(Utf8ToUtf16(name)) != name)
            return refuse(TReason::NameNotUtf8);
        if (name.find('\\') != std::string::npos)
            return refuse(TReason::NameHoldsBackslash);
        auto encoded = codec_.FromUtf8(name);
        if (!encoded)
            return refuse(TReason::NameNotInCodePage);
        return encoded;
    }

    void Add(const SourceItem& item, uint32_t folder, const std::string& prefix, const std::string& path, bool viaLink)
    {
        const auto encoded = Encode(item.Name, path);
        if (!encoded)
            return;
        const size_t length = prefix.size() + encoded->size();
        if (length > kMaxNameLength) {
            Refuse({.Reason = TReason::NameTooLongInCodePage, .Path = path, .Number = int64_t(length), .Text = codec_.Name()});
            return;
        }
        // Nothing will be written; the walk goes on only to name every problem.
        if (plan_.refused_ > 0)
            return;
        PackedFile file;
        file.name = static_cast<uint32_t>(out_.names.size());
        file.nameLength = static_cast<uint8_t>(length);
        out_.names += prefix;
        out_.names += *encoded;
        file.folder = folder;
        file.viaLink = viaLink;
        file.size = item.Size;
        file.modifiedNs = item.ModifiedNs;
        file.identity = item.Identity;
        file.leaf = static_cast<uint32_t>(out_.leaves.size());
        file.leafLength = static_cast<uint16_t>(item.Name.size());
        out_.leaves += item.Name;
        out_.files.push_back(file);
    }

    TPackPlan& plan_;
    const TextCodec& codec_;
    const TPackPlanOptions& options_;
    const TWork& work_;
    Collected& out_;
    std::string root_;
};


// The collected files as the writer takes them, in the chosen order. Each
// file is opened through its folder; the folders of the last few files stay
// open.
class TPackPlan::Files final : public TPackSource {
public:
    explicit Files(const SourceFolder& root) : root_(root) {}

    Collected c_;                // what the walk found
    std::vector<uint32_t> order_;  // files in the archive's order
    std::vector<uint8_t> keys_;    // their keys, in that order

    // By file: its data made into its entry's format, held while the plan
    // holds few enough such bytes; made again when written otherwise.
    struct Converted {
        size_t model;   // the model's entry it was made like
        int64_t size;   // its size once converted
        std::optional<std::string> data;
        std::optional<uint32_t> raw, converted;  // the files it was judged from
    };
    std::unordered_map<uint32_t, Converted> converted_;
    // By file: the model's entry it stands for untouched, written from the model.
    std::unordered_map<uint32_t, size_t> stored_;
    // Files judged to be no entry: a form another file of its entry outweighs.
    std::unordered_set<uint32_t> dropped_;
    const TArchiveState* like_ = nullptr;
    const TFolderRule* rule_ = nullptr;
    std::optional<FileStream> model_;  // the model, while entries are read from it
    // By the model's entry judged: what became of it, and the file standing for it.
    std::unordered_map<size_t, std::pair<TFolderEntry::TFate, std::optional<uint32_t>>> fates_;

    // File `index` as the rule reads it: the very file listed, opened when first read.
    class FolderFile final : public TFolderFile {
    public:
        FolderFile(Files& files, uint32_t index) : files_(files), index_(index), path_(files.Shown(index)) {}
        const std::string& Path() const override { return path_; }
        int64_t Size() const override { return files_.c_.files[index_].size; }
        size_t ReadAt(int64_t offset, void* buffer, size_t count) override
        {
            if (!file_)
                file_.emplace(files_.OpenListed(index_));
            size_t done = 0;
            while (done < count) {
                const size_t got = file_->ReadAt(offset + int64_t(done), static_cast<char*>(buffer) + done, count - done);
                if (got == 0)
                    break;
                done += got;
            }
            return done;
        }

    private:
        Files& files_;
        uint32_t index_;
        std::string path_;
        std::optional<FileStream> file_;
    };


    size_t Count() const override { return order_.size(); }
    std::string_view Name(size_t i) const override
    {
        const PackedFile& f = File(i);
        return std::string_view(c_.names).substr(f.name, f.nameLength);
    }
    int64_t Size(size_t i) const override
    {
        if (const auto kept = stored_.find(order_[i]); kept != stored_.end())
            return like_->EntryList[kept->second].Size;
        const auto found = converted_.find(order_[i]);
        return found != converted_.end() ? found->second.size : File(i).size;
    }
    uint8_t Key(size_t i) const override { return keys_[i]; }

    // The path of file `index` as found below the source folder.
    std::string Shown(uint32_t index) const
    {
        const PackedFile& f = c_.files[index];
        std::string path(Leaf(f));
        for (uint32_t folder = f.folder; folder != 0; folder = c_.folders[folder].parent)
            path = c_.folders[folder].leaf + "/" + path;
        return path;
    }

    // File `index`, which must be the very file listed; from any thread.
    FileStream OpenListed(uint32_t index)
    {
        const std::lock_guard lock(opening_);
        const PackedFile& f = c_.files[index];
        const SourceFolder& folder = Folder(f.folder);
        FileStream file = folder.OpenFile(Leaf(f), f.viaLink);
        const FileStream::Status status = file.Stat();
        if (status.Size != f.size || status.ModifiedNs != f.modifiedNs || (f.identity && status.Identity != *f.identity))
            throw Changed(file.Path());
        return file;
    }

    std::unique_ptr<TDataStream> Open(size_t i) override
    {
        if (const auto kept = stored_.find(order_[i]); kept != stored_.end())
            return OpenStoredEntry(*model_, *like_, int32_t(kept->second));
        if (const auto found = converted_.find(order_[i]); found != converted_.end()) {
            if (found->second.data)
                return OpenMemoryData(*found->second.data);
            return std::make_unique<Made>(Remake(order_[i], found->second), Shown(order_[i]));
        }
        const PackedFile& f = File(i);
        const SourceFolder& folder = Folder(f.folder);
        const std::string_view leaf = Leaf(f);
        // Opened through its folder, a link not followed unless it was
        // listed as one: what is read is the file listed, or nothing.
        std::optional<FileStream> file;
        try {
            file.emplace(folder.OpenFile(leaf, f.viaLink));
        } catch (const PlatformError& e) {
            if (e.Kind() == ErrorKind::SymbolicLink)
                throw Changed(folder.PathOf(leaf));
            throw;
        }
        const FileStream::Status status = file->Stat();
        if (status.Size != f.size || status.ModifiedNs != f.modifiedNs || (f.identity && status.Identity != *f.identity))
            throw Changed(file->Path());
        return std::make_unique<Data>(std::move(*file), f.modifiedNs);
    }

    // Empty files are never opened, and converted ones were read before the
    // writing began: each is looked at once more, so one that got content
    // (or was swapped) during the pack is not packed as it was.
    void Finish() override
    {
        for (uint32_t i = 0; i < c_.files.size(); ++i) {
            const PackedFile& f = c_.files[i];
            if (f.size != 0 && !converted_.count(i) && !stored_.count(i) && !dropped_.count(i))
                continue;
            const SourceFolder& folder = Folder(f.folder);
            const auto now = folder.Look(Leaf(f), f.viaLink);
            if (!now || now->Kind != SourceKind::File || now->Size != f.size || now->ModifiedNs != f.modifiedNs
                || (f.identity && now->Identity != f.identity))
                throw Changed(folder.PathOf(Leaf(f)));
        }
        // Every byte kept was read from the model as analysed.
        if (model_) {
            CheckStillAnalysed(*model_, *like_);
            model_->Close();
        }
    }

    // What the rule makes of the model's entry `model` from these files.
    TFolderVerdict Judge(size_t model, std::optional<uint32_t> raw, std::optional<uint32_t> converted,
                         const TWork& work)
    {
        std::optional<FolderFile> rawFile, convertedFile;
        if (raw)
            rawFile.emplace(*this, *raw);
        if (converted)
            convertedFile.emplace(*this, *converted);
        return rule_->Judge(*like_, int32_t(model), rawFile ? &*rawFile : nullptr,
                            convertedFile ? &*convertedFile : nullptr, work);
    }

private:
    static FileReadError Changed(const std::string& path)
    {
        return FileReadError(FileOperation::Read, path, ErrorKind::ChangedWhileRead);
    }

    // A converted file whose data was not kept, converted once more: what
    // comes out must be what came out before, or the file changed.
    std::string Remake(uint32_t index, const Converted& converted)
    {
        std::optional<TConverted> made;
        try {
            made = std::move(Judge(converted.model, converted.raw, converted.converted, {}).Made);
        } catch (const ProblemError&) {
        }
        if (!made || int64_t(made->Data.size()) != converted.size)
            throw Changed(Folder(c_.files[index].folder).PathOf(Leaf(c_.files[index])));
        return std::move(made->Data);
    }

    // Data made while writing, owned by its stream.
    class Made final : public TDataStream {
    public:
        Made(std::string data, std::string path) : data_(std::move(data)), path_(std::move(path)) {}
        size_t Read(void* buffer, size_t count) override
        {
            const size_t n = std::min(count, data_.size() - read_);
            std::memcpy(buffer, data_.data() + read_, n);
            read_ += n;
            return n;
        }
        const std::string& Path() const override { return path_; }

    private:
        std::string data_;
        size_t read_ = 0;
        std::string path_;
    };

    std::string_view Leaf(const PackedFile& f) const { return std::string_view(c_.leaves).substr(f.leaf, f.leafLength); }

    class Data final : public TDataStream {
    public:
        Data(FileStream file, int64_t modifiedNs) : file_(std::move(file)), modifiedNs_(modifiedNs) {}
        size_t Read(void* buffer, size_t count) override { return file_.ReadSome(buffer, count); }
        void Finish() override
        {
            // A file rewritten in place keeps its size; its time tells.
            if (file_.Stat().ModifiedNs != modifiedNs_)
                throw Changed(file_.Path());
        }
        const std::string& Path() const override { return file_.Path(); }

    private:
        FileStream file_;
        int64_t modifiedNs_;
    };

    const PackedFile& File(size_t i) const { return c_.files[order_[i]]; }

    const SourceFolder& Folder(uint32_t index)
    {
        if (index == 0)
            return root_;
        if (const auto found = open_.find(index); found != open_.end())
            return *found->second;
        if (open_.size() >= 64)
            open_.clear();
        const PackedFolder& folder = c_.folders[index];
        const SourceFolder& parent = Folder(folder.parent);
        auto opened = parent.OpenFolder(folder.leaf, folder.viaLink);
        return *open_.emplace(index, std::move(opened)).first->second;
    }

    const SourceFolder& root_;
    std::unordered_map<uint32_t, std::unique_ptr<SourceFolder>> open_;
    std::mutex opening_;  // judging threads open files through open_
};


TPackPlan::TPackPlan(const SourceFolder& root, const TextCodec& codec, const TPackPlanOptions& options,
                     const TWork& work)
    : files_(std::make_unique<Files>(root))
{
    Walker(*this, codec, options, work, files_->c_).Collect(root);
    if (options.Like && options.Rule && refused_ == 0)
        Judge(*options.Like, *options.Rule, options.KeptConvertedBytes, work);
    const std::vector<PackedFile>& files = files_->c_.files;
    const auto nameOf = [&](const PackedFile& f) { return std::string_view(files_->c_.names).substr(f.name, f.nameLength); };

    // Names the earlier archive holds come first, in its order and with its
    // keys; the rest follow in path order.
    std::vector<uint32_t> order;
    std::vector<uint8_t> keys;
    order.reserve(files.size());
    keys.reserve(files.size());
    if (options.Like) {
        std::unordered_map<std::string_view, size_t> earlier;  // name -> first index in `like`
        for (size_t i = 0; i < options.Like->EntryList.size(); ++i)
            earlier.try_emplace(options.Like->EntryList.NameText(i), i);
        std::vector<std::pair<size_t, uint32_t>> kept;
        std::vector<uint32_t> added;
        for (uint32_t i = 0; i < files.size(); ++i) {
            if (files_->dropped_.count(i))
                continue;
            if (const auto it = earlier.find(nameOf(files[i])); it != earlier.end())
                kept.emplace_back(it->second, i);
            else
                added.push_back(i);
        }
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [index, i] : kept) {
            order.push_back(i);
            keys.push_back(options.Like->EntryList[index].Key);
        }
        for (uint32_t i : added) {
            if (options.Rule)
                newEntries_.push_back(order.size());
            order.push_back(i);
            keys.push_back(DataKeyOfName(nameOf(files[i])));
        }
    } else {
        for (uint32_t i = 0; i < files.size(); ++i) {
            order.push_back(i);
            keys.push_back(DataKeyOfName(nameOf(files[i])));
        }
    }
    uint32_t namesHash = 2166136261u;
    for (uint32_t i : order)
        namesHash = Fnv1a(nameOf(files[i]), Fnv1a("\\", namesHash));
    nameKey_ = options.NameKey ? *options.NameKey : options.Like ? options.Like->NameKey : namesHash;

    files_->order_ = std::move(order);
    files_->keys_ = std::move(keys);
    if (options.Like && options.Rule) {
        std::unordered_map<uint32_t, size_t> placeOf;
        for (size_t i = 0; i < files_->order_.size(); ++i)
            placeOf.emplace(files_->order_[i], i);
        std::unordered_map<std::string_view, size_t> last;
        for (size_t i = 0; i < options.Like->EntryList.size(); ++i)
            last[options.Like->EntryList.NameText(i)] = i;
        for (size_t i = 0; i < options.Like->EntryList.size(); ++i) {
            const auto named = last.find(options.Like->EntryList.NameText(i));
            if (named == last.end())
                continue;  // a name met before
            TFolderEntry entry;
            entry.Index = int32_t(named->second);
            entry.Fate = TFolderEntry::TFate::Missing;
            if (const auto fate = files_->fates_.find(named->second); fate != files_->fates_.end()) {
                entry.Fate = fate->second.first;
                if (fate->second.second)
                    if (const auto place = placeOf.find(*fate->second.second); place != placeOf.end())
                        entry.Output = int64_t(place->second);
            }
            folderEntries_.push_back(entry);
            last.erase(named);
        }
    }
    int64_t totalBytes = 0;
    for (size_t i = 0; i < files_->order_.size(); ++i)
        totalBytes += files_->Size(i);
    totalBytes_ = totalBytes;
    // Reported in the archive's order.
    std::unordered_map<std::string, size_t> place;
    for (size_t i = 0; i < files_->order_.size(); ++i)
        if (files_->converted_.count(files_->order_[i]))
            place.emplace(files_->Shown(files_->order_[i]), i);
    std::stable_sort(converted_.begin(), converted_.end(),
                     [&](const TConvertedFile& a, const TConvertedFile& b) { return place[a.Path] < place[b.Path]; });
}

void TPackPlan::Judge(const TArchiveState& like, const TFolderRule& rule, int64_t keep, const TWork& work)
{
    files_->like_ = &like;
    files_->rule_ = &rule;
    Collected& c = files_->c_;
    const auto nameOf = [&](const PackedFile& f) { return std::string_view(c.names).substr(f.name, f.nameLength); };
    std::unordered_map<std::string_view, size_t> earlier;  // name -> the entry extract leaves there
    for (size_t i = 0; i < like.EntryList.size(); ++i)
        earlier[like.EntryList.NameText(i)] = i;
    const std::string_view ending = rule.ConvertedEnding();
    const auto endsWith = [&](std::string_view name) {
        if (ending.empty() || name.size() <= ending.size())
            return false;
        for (size_t k = 0; k < ending.size(); ++k) {
            char ch = name[name.size() - ending.size() + k];
            ch = char(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
            if (ch != ending[k])
                return false;
        }
        return true;
    };
    std::map<size_t, Forms> forms;
    for (uint32_t i = 0; i < c.files.size(); ++i) {
        const std::string_view name = nameOf(c.files[i]);
        if (const auto found = earlier.find(name); found != earlier.end())
            forms[found->second].raw = i;
        else if (endsWith(name))
            if (const auto bare = earlier.find(name.substr(0, name.size() - ending.size())); bare != earlier.end())
                forms[bare->second].converted = i;
    }
    // Judged on several threads at once (decoding pictures takes time) and
    // taken in the model's order: a worker runs at most a few entries ahead
    // of the one taken, so that what they made is held no longer than that.
    std::vector<std::pair<const size_t, Forms>*> judged;
    for (auto& item : forms)
        judged.push_back(&item);
    const size_t threads = std::min(size_t(std::clamp(UsableProcessors(), 1, 16)), judged.size());
    const size_t ahead = threads * 2;
    TWork onWorkers;  // a stop is heard from any thread; progress and breaths on this one alone
    onWorkers.StopRequested = work.StopRequested;
    std::vector<std::optional<TFolderVerdict>> verdicts(judged.size());
    std::vector<std::exception_ptr> failures(judged.size());
    std::vector<char> done(judged.size(), 0);
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, taken = 0;
    bool quit = false;
    const auto judge = [&] {
        std::unique_lock held(lock);
        for (;;) {
            changed.wait(held, [&] { return quit || next >= judged.size() || next < taken + ahead; });
            if (quit || next >= judged.size())
                return;
            const size_t k = next++;
            held.unlock();
            const auto& [model, form] = *judged[k];
            std::optional<TFolderVerdict> verdict;
            std::exception_ptr failure;
            try {
                verdict = files_->Judge(model, form.raw, form.converted, onWorkers);
            } catch (...) {
                failure = std::current_exception();
            }
            held.lock();
            verdicts[k] = std::move(verdict);
            failures[k] = failure;
            done[k] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    const auto stopWorkers = [&] {
        {
            const std::lock_guard held(lock);
            quit = true;
        }
        changed.notify_all();
        for (std::thread& worker : workers)
            worker.join();
        workers.clear();
    };
    try {
        for (size_t t = 0; t < threads; ++t)
            workers.emplace_back(judge);
        for (size_t k = 0; k < judged.size(); ++k) {
            {
                std::unique_lock held(lock);
                while (!done[k]) {
                    changed.wait_for(held, std::chrono::milliseconds(10));
                    if (!done[k]) {
                        held.unlock();
                        work.Breathe();
                        held.lock();
                    }
                }
            }
            work.Breathe();
            work.CheckStop();
            if (failures[k])
                std::rethrow_exception(failures[k]);
            Take(*judged[k], std::move(*verdicts[k]), ending, keep);
            verdicts[k].reset();
            {
                const std::lock_guard held(lock);
                ++taken;
            }
            changed.notify_all();
        }
    } catch (...) {
        stopWorkers();
        throw;
    }
    stopWorkers();
    if (!files_->stored_.empty())
        files_->model_.emplace(OpenAnalysedArchive(like));
}

void TPackPlan::Take(std::pair<const size_t, Forms>& judged, TFolderVerdict verdict, std::string_view ending,
                     int64_t& keep)
{
    Collected& c = files_->c_;
    const size_t model = judged.first;
    Forms& form = judged.second;
    if (verdict.ConvertedIsNew)
        form.converted.reset();
    if (!form.raw && !form.converted)
        return;  // a file of its own
    if (verdict.Fate == TFolderVerdict::TFate::Refused) {
        if (++refused_ <= kNamedRefusals)
            problems_.push_back({true, verdict.Problem});
        files_->fates_[model] = {TFolderEntry::TFate::Refused, std::nullopt};
        return;
    }
    const bool edited = verdict.Fate == TFolderVerdict::TFate::Edited;
    // The file that stands for the entry: the raw form, unless the
    // converted form won or stands alone; the other is none.
    const bool fromConverted = edited ? verdict.FromConverted : !form.raw;
    const uint32_t slot = fromConverted ? *form.converted : *form.raw;
    if (fromConverted && form.raw)
        files_->dropped_.insert(*form.raw);
    if (!fromConverted && form.converted)
        files_->dropped_.insert(*form.converted);
    if (fromConverted)
        c.files[slot].nameLength = uint8_t(c.files[slot].nameLength - ending.size());
    files_->fates_[model] = {edited ? TFolderEntry::TFate::Edited : TFolderEntry::TFate::Kept, slot};
    // Kept: the model's own bytes, whichever form stands for it (the
    // UTF-8 form of a text stands at its raw form's name).
    if (!edited) {
        files_->stored_.emplace(slot, model);
        return;
    }
    if (!verdict.Made)
        return;
    const auto size = int64_t(verdict.Made->Data.size());
    Files::Converted held{model, size, std::nullopt, form.raw, form.converted};
    if (size <= keep) {
        keep -= size;
        held.data = std::move(verdict.Made->Data);
    }
    files_->converted_.emplace(slot, std::move(held));
    converted_.push_back({files_->Shown(slot), std::move(verdict.Made->What)});
}

TPackPlan::~TPackPlan() = default;

TPackSource& TPackPlan::Source()
{
    return *files_;
}

}  // namespace qov
