#include "archive/PackPlan.h"

#include "archive/EntryData.h"
#include "archive/Format.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/TemporaryNames.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace qov {
namespace {

uint32_t Fnv1a(std::string_view bytes, uint32_t hash = 2166136261u)
{
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 16777619u;
    return hash;
}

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
    };
    std::unordered_map<uint32_t, Converted> converted_;
    const TArchiveState* like_ = nullptr;
    const TEntryConverter* converter_ = nullptr;
    const TextCodec* codec_ = nullptr;  // the model's names'


    size_t Count() const override { return order_.size(); }
    std::string_view Name(size_t i) const override
    {
        const PackedFile& f = File(i);
        return std::string_view(c_.names).substr(f.name, f.nameLength);
    }
    int64_t Size(size_t i) const override
    {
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

    // Up to `most` bytes of file `index`, which must be the very file listed.
    std::string Read(uint32_t index, size_t most)
    {
        const PackedFile& f = c_.files[index];
        const SourceFolder& folder = Folder(f.folder);
        FileStream file = folder.OpenFile(Leaf(f), f.viaLink);
        const FileStream::Status status = file.Stat();
        if (status.Size != f.size || status.ModifiedNs != f.modifiedNs || (f.identity && status.Identity != *f.identity))
            throw Changed(file.Path());
        std::string data(std::min<size_t>(most, size_t(f.size)), '\0');
        data.resize(file.ReadAt(0, data.data(), data.size()));
        return data;
    }

    std::unique_ptr<TDataStream> Open(size_t i) override
    {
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
            if (f.size != 0 && !converted_.count(i))
                continue;
            const SourceFolder& folder = Folder(f.folder);
            const auto now = folder.Look(Leaf(f), f.viaLink);
            if (!now || now->Kind != SourceKind::File || now->Size != f.size || now->ModifiedNs != f.modifiedNs
                || (f.identity && now->Identity != f.identity))
                throw Changed(folder.PathOf(Leaf(f)));
        }
    }

    // The model's entry `model` made from file `index`, as the planning made it.
    std::optional<TConverted> Convert(uint32_t index, size_t model, const std::string& shown, const TWork& work)
    {
        const auto original = [&](int64_t most) {
            return ReadEntryToConvert(*like_, int32_t(model), most, shown,
                                      codec_->ToUtf8(like_->EntryList.NameText(model)));
        };
        return converter_->Convert(like_->EntryList.NameText(model), Read(index, size_t(c_.files[index].size)), shown,
                                   original, work);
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
            made = Convert(index, converted.model, Shown(index), {});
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
};


TPackPlan::TPackPlan(const SourceFolder& root, const TextCodec& codec, const TPackPlanOptions& options,
                     const TWork& work)
    : files_(std::make_unique<Files>(root))
{
    Walker(*this, codec, options, work, files_->c_).Collect(root);
    if (options.Like && options.Converter && refused_ == 0)
        Convert(*options.Like, *options.Converter, codec, options.KeptConvertedBytes, work);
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
            order.push_back(i);
            keys.push_back(static_cast<uint8_t>(Fnv1a(nameOf(files[i]))));
        }
    } else {
        for (uint32_t i = 0; i < files.size(); ++i) {
            order.push_back(i);
            keys.push_back(static_cast<uint8_t>(Fnv1a(nameOf(files[i]))));
        }
    }
    uint32_t namesHash = 2166136261u;
    int64_t totalBytes = 0;
    for (uint32_t i : order) {
        namesHash = Fnv1a(nameOf(files[i]), Fnv1a("\\", namesHash));
        totalBytes += files[i].size;
    }
    nameKey_ = options.NameKey ? *options.NameKey : options.Like ? options.Like->NameKey : namesHash;

    files_->order_ = std::move(order);
    files_->keys_ = std::move(keys);
    totalBytes = 0;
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

void TPackPlan::Convert(const TArchiveState& like, const TEntryConverter& converter, const TextCodec& codec,
                        int64_t keep, const TWork& work)
{
    files_->like_ = &like;
    files_->converter_ = &converter;
    files_->codec_ = &codec;
    Collected& c = files_->c_;
    const auto nameOf = [&](const PackedFile& f) { return std::string_view(c.names).substr(f.name, f.nameLength); };
    std::unordered_map<std::string_view, size_t> earlier;  // name -> the entry extract leaves there
    for (size_t i = 0; i < like.EntryList.size(); ++i)
        earlier[like.EntryList.NameText(i)] = i;
    std::unordered_set<std::string_view> present;
    for (const PackedFile& f : c.files)
        present.insert(nameOf(f));
    const auto endsWithPng = [](std::string_view name) {
        if (name.size() <= 4 || name[name.size() - 4] != '.')
            return false;
        std::string end(name.substr(name.size() - 3));
        for (char& ch : end)
            ch = char(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
        return end == "png";
    };
    for (uint32_t i = 0; i < c.files.size(); ++i) {
        work.Breathe();
        work.CheckStop();
        PackedFile& f = c.files[i];
        const std::string_view name = nameOf(f);
        auto found = earlier.find(name);
        // NAME.png in place of NAME, which no file holds.
        bool standIn = false;
        if (found == earlier.end() && endsWithPng(name)) {
            const std::string_view bare = name.substr(0, name.size() - 4);
            found = earlier.find(bare);
            standIn = found != earlier.end() && !present.count(bare);
            if (!standIn)
                continue;
        }
        if (found == earlier.end() || f.size > kMaxGivenFile)
            continue;
        const std::string head = files_->Read(i, kGivenFileHeadBytes);
        if (!converter.MayConvert(head))
            continue;
        const std::string shown = files_->Shown(i);
        const size_t index = found->second;
        std::optional<TConverted> made;
        try {
            made = files_->Convert(i, index, shown, work);
        } catch (const ProblemError& e) {
            if (++refused_ <= kNamedRefusals)
                problems_.push_back({true, e.Problem()});
            continue;
        }
        if (!made)
            continue;
        if (standIn) {
            f.nameLength = uint8_t(f.nameLength - 4);
            present.insert(nameOf(f));
        }
        const auto size = int64_t(made->Data.size());
        Files::Converted held{index, size, std::nullopt};
        if (size <= keep) {
            keep -= size;
            held.data = std::move(made->Data);
        }
        files_->converted_.emplace(i, std::move(held));
        converted_.push_back({shown, std::move(made->What)});
    }
}

TPackPlan::~TPackPlan() = default;

TPackSource& TPackPlan::Source()
{
    return *files_;
}

}  // namespace qov
