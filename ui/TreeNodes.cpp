#include "ui/TreeNodes.h"

#include "archive/Compare.h"
#include "archive/Entries.h"
#include "archive/EntryPath.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "ui/Texts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace qov {
namespace {

constexpr size_t kFirstIndexSize = 1024;  // places

uint64_t Mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

}  // namespace

TTreeNodes::TTreeNodes()
{
    nodes_.push_back({-1, 0});
    lengths_.push_back(0);
}

void TTreeNodes::Reserve(size_t nodes, size_t textBytes, size_t entries)
{
    nodes_.reserve(nodes_.size() + nodes);
    lengths_.reserve(lengths_.size() + nodes);
    texts_.reserve(texts_.size() + textBytes);
    leafOfEntry_.reserve(leafOfEntry_.size() + entries);
    if (!records_)
        sizeOfEntry_.reserve(sizeOfEntry_.size() + entries);
    AdviseLargeBlock(nodes_.data(), nodes_.capacity() * sizeof(Node));
    AdviseLargeBlock(texts_.data(), texts_.capacity());
}

TNodeId TTreeNodes::Add(TNodeId parent, uint32_t text, size_t length)
{
    if (texts_.size() > kOffset || length > UINT16_MAX)
        throw std::length_error("too much text in the tree");
    const auto id = static_cast<TNodeId>(nodes_.size());
    nodes_.push_back({parent, text});
    lengths_.push_back(static_cast<uint16_t>(length));
    childStart_.clear();
    return id;
}

int32_t TTreeNodes::Row(TNodeId node) const
{
    // A parent's children are in the order they were made.
    const TNodeId parent = Parent(node);
    const auto first = childList_.begin() + childStart_[size_t(parent)];
    return int32_t(std::lower_bound(first, first + ChildCount(parent), node) - first);
}

TNodeId TTreeNodes::AddChild(TNodeId parent, std::u16string_view text)
{
    const auto start = static_cast<uint32_t>(texts_.size());
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
    if (wide) {
        texts_.resize(texts_.size() + 2 * text.size());
        std::memcpy(texts_.data() + start, text.data(), 2 * text.size());
    } else {
        for (char16_t c : text)
            texts_.push_back(static_cast<char>(c));
    }
    return Add(parent, start | (wide ? kWide : 0), text.size());
}

TNodeId TTreeNodes::AddSharedChild(TNodeId parent, uint32_t offset, uint8_t length)
{
    if (!names_ || offset >= kSharedLimit || size_t(offset) + length > names_->size())
        throw std::out_of_range("a shared name outside the names");
    return Add(parent, offset | kShared, length);
}

TNodeId TTreeNodes::AddChild(TNodeId parent, std::string_view text)
{
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        std::u16string wide;
        AppendUtf16(wide, text);
        return AddChild(parent, std::u16string_view(wide));
    }
    const auto start = static_cast<uint32_t>(texts_.size());
    texts_.append(text);
    return Add(parent, start, text.size());
}

std::u16string_view TTreeNodes::Text(TNodeId node, std::u16string& scratch) const
{
    const uint32_t text = nodes_[size_t(node)].text;
    const bool wide = text & kWide;
    const size_t length = lengths_[size_t(node)];
    const char* from = (text & kShared ? names_->data() : texts_.data()) + (text & kOffset);
    scratch.resize(length);
    if (wide) {
        std::memcpy(scratch.data(), from, 2 * length);
    } else {
        for (size_t i = 0; i < length; ++i)
            scratch[i] = static_cast<unsigned char>(from[i]);
    }
    return scratch;
}

void TTreeNodes::ShareEntries(const TEntryList& entries, int64_t archiveSize)
{
    names_ = entries.SharedNames();
    records_ = entries.SharedRecords();
    archiveSize_ = archiveSize;
    std::vector<uint32_t>().swap(sizeOfEntry_);
}

void TTreeNodes::AddEntry(TNodeId leaf, int32_t entry, int64_t size)
{
    if (size_t(entry) >= leafOfEntry_.size())
        leafOfEntry_.resize(size_t(entry) + 1, kTop);
    leafOfEntry_[size_t(entry)] = leaf;
    if (records_)
        return;
    if (size_t(entry) >= sizeOfEntry_.size())
        sizeOfEntry_.resize(size_t(entry) + 1, 0);
    sizeOfEntry_[size_t(entry)] = static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX));
}

uint64_t TTreeNodes::SizeOf(size_t entry) const
{
    if (!records_)
        return entry < sizeOfEntry_.size() ? sizeOfEntry_[entry] : 0;
    if (entry >= records_->size())
        return 0;
    const TArchiveEntry& record = (*records_)[entry];
    return CheckEntryData(record, archiveSize_) == EntryDamage::None ? uint64_t(record.Size) : 0;
}

bool TTreeNodes::Below(int32_t entry, TNodeId node) const
{
    TNodeId n = leafOfEntry_[size_t(entry)];
    while (n > node)  // a node's descendants are made after it
        n = nodes_[size_t(n)].parent;
    return n == node;
}

uint32_t TTreeNodes::EntriesBelow(TNodeId node) const
{
    uint32_t count = 0;
    for (size_t i = 0; i < leafOfEntry_.size(); ++i)
        count += Below(int32_t(i), node) ? 1 : 0;
    return count;
}

uint64_t TTreeNodes::BytesBelow(TNodeId node) const
{
    if (ChildCount(node) == 0) {
        const std::optional<int32_t> last = LastEntryAt(node);
        return last ? SizeOf(size_t(*last)) : 0;
    }
    uint64_t bytes = 0;
    for (size_t i = 0; i < leafOfEntry_.size(); ++i)
        if (Below(int32_t(i), node))
            bytes += SizeOf(i);
    return bytes;
}

std::vector<int32_t> TTreeNodes::EntriesAtOrBelow(TNodeId node) const
{
    std::vector<int32_t> entries;
    for (size_t i = 0; i < leafOfEntry_.size(); ++i)
        if (Below(int32_t(i), node))
            entries.push_back(int32_t(i));
    return entries;
}

std::vector<int32_t> TTreeNodes::EntriesAtOrBelow(const std::vector<TNodeId>& nodes) const
{
    // One pass over the entries, each climbing from its leaf till a chosen
    // node or the top, however many nodes are chosen.
    std::vector<bool> chosen(nodes_.size(), false);
    for (const TNodeId node : nodes)
        if (node > kTop && size_t(node) < nodes_.size())
            chosen[size_t(node)] = true;
    std::vector<int32_t> entries;
    for (size_t i = 0; i < leafOfEntry_.size(); ++i) {
        TNodeId n = leafOfEntry_[i];
        while (n > kTop && !chosen[size_t(n)])
            n = nodes_[size_t(n)].parent;
        if (n > kTop)
            entries.push_back(int32_t(i));
    }
    return entries;
}

std::vector<TNodeId> TTreeNodes::Outermost(const std::vector<TNodeId>& nodes) const
{
    std::vector<bool> chosen(nodes_.size(), false);
    for (const TNodeId node : nodes)
        if (node > kTop && size_t(node) < nodes_.size())
            chosen[size_t(node)] = true;
    std::vector<bool> given(nodes_.size(), false);
    std::vector<TNodeId> outermost;
    for (const TNodeId node : nodes) {
        if (node <= kTop || size_t(node) >= nodes_.size() || given[size_t(node)])
            continue;  // outside the tree, or given already
        given[size_t(node)] = true;
        TNodeId above = nodes_[size_t(node)].parent;
        while (above > kTop && !chosen[size_t(above)])
            above = nodes_[size_t(above)].parent;
        if (above == kTop)
            outermost.push_back(node);
    }
    return outermost;
}

void TTreeNodes::SetMark(TNodeId node, TNodeMark mark)
{
    if (marks_.empty() && mark == TNodeMark::None)
        return;
    marks_.resize(nodes_.size(), TNodeMark::None);
    TNodeMark& at = marks_[size_t(node)];
    marked_ = marked_ - (at != TNodeMark::None) + (mark != TNodeMark::None);
    at = mark;
}

std::optional<int32_t> TTreeNodes::LastEntryAt(TNodeId node) const
{
    for (size_t i = leafOfEntry_.size(); i-- > 0;)
        if (leafOfEntry_[i] == node)
            return int32_t(i);
    return std::nullopt;
}

void TTreeNodes::Seal()
{
    // Each node's children counted one place on, so that summed up each
    // place says where its node's children start.
    const size_t count = nodes_.size();
    childStart_.assign(count + 1, 0);
    for (size_t i = 1; i < count; ++i)
        ++childStart_[size_t(nodes_[i].parent) + 1];
    for (size_t i = 1; i <= count; ++i)
        childStart_[i] += childStart_[i - 1];
    // Nodes are numbered as they were made, so a parent's children come in
    // the order of their rows. Each start moves on as its children are
    // placed, to where the next node's start: moved back one place after.
    childList_.assign(count - 1, 0);
    for (size_t i = 1; i < count; ++i)
        childList_[size_t(childStart_[size_t(nodes_[i].parent)]++)] = TNodeId(i);
    for (size_t i = count - 1; i > 0; --i)
        childStart_[i] = childStart_[i - 1];
    childStart_[0] = 0;
}

namespace {

uint64_t HashOf(uint64_t seed, std::string_view bytes)
{
    uint64_t h = 1469598103934665603ull ^ seed * 0x9E3779B97F4A7C15ull;
    for (char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return Mix(h);
}

// The hash a component is found by: of its parent and its name as this
// system compares names (NameKey, as LandingKey does).
uint32_t ComponentHash(TNodeId parent, std::string_view key)
{
    return static_cast<uint32_t>(HashOf(uint32_t(parent), key));
}

// The nodes of components made so far, found by their parent and their
// name: an open-addressed table of 4-byte places, each a node number with
// a few bits of its hash beside it (0 for a free place), so that a search
// looks at the text of few nodes.
class ComponentIndex {
public:
    explicit ComponentIndex(size_t nodes) { Rebuild(nullptr, std::max(kFirstIndexSize, nodes * 4 / 3 + 1), BitsFor(2 * nodes)); }

    // A search for the child of `parent` for the component `name` (UTF-8),
    // begun: the place it starts at is fetched into the cache meanwhile.
    struct Search {
        TNodeId parent;
        uint32_t hash;
    };
    Search Begin(TNodeId parent, std::string_view name)
    {
        key_.clear();
        AppendNameKey(key_, name);
        const uint32_t hash = ComponentHash(parent, key_);
        __builtin_prefetch(&slots_[Home(hash)]);
        return {parent, hash};
    }

    // The child `search` looks for, made with `name` as its text when there
    // is none (read from the shared names at `shared` when given). Nodes
    // are made in the order of the calls.
    TNodeId End(TTreeNodes& nodes, const Search& search, std::string_view name,
                std::optional<uint32_t> shared = std::nullopt)
    {
        const uint32_t tag = search.hash & tagMask_;
        size_t at = Home(search.hash);
        for (; slots_[at] != 0; at = Next(at)) {
            const uint32_t slot = slots_[at];
            const auto node = TNodeId(slot >> tagBits_);
            if ((slot & tagMask_) == tag && nodes.Parent(node) == search.parent && SameKey(nodes.TextOf(node), name))
                return node;
        }
        const TNodeId node = shared ? nodes.AddSharedChild(search.parent, *shared, static_cast<uint8_t>(name.size()))
                                    : nodes.AddChild(search.parent, name);
        if (uint64_t(node) >> nodeBits_ != 0) {
            // More nodes than the table has bits for: again, with more.
            Rebuild(&nodes, slots_.size(), nodeBits_ + 2);
            at = Home(search.hash);
            while (slots_[at] != 0)
                at = Next(at);
        }
        slots_[at] = Pack(node, search.hash);
        // At most three quarters full, so searches stay short (most look
        // at one or two cache lines).
        if (++count_ * 4 > slots_.size() * 3)
            Rebuild(&nodes, slots_.size() * 2, nodeBits_);
        return node;
    }

    // The child of `parent` for the component `name`, made when there is none.
    TNodeId Child(TTreeNodes& nodes, TNodeId parent, std::string_view name)
    {
        return End(nodes, Begin(parent, name), name);
    }

private:
    // Whether a node's text is `name` as this system compares names (looked
    // at only when some bits of the hashes agree: nearly always the same
    // name met again).
    static bool SameKey(const std::u16string& text, std::string_view name)
    {
        return NameKey(Utf16ToUtf8(text)) == NameKey(name);
    }

    // Bits enough for node numbers up to `count`, at most 32.
    static unsigned BitsFor(size_t count)
    {
        unsigned bits = 16;
        while (bits < 32 && (uint64_t(1) << bits) <= count)
            ++bits;
        return bits;
    }

    uint32_t Pack(TNodeId node, uint32_t hash) const
    {
        return (tagBits_ < 32 ? uint32_t(node) << tagBits_ : 0) | (hash & tagMask_);
    }

    // Where a search for `hash` starts: the hash scaled to the places,
    // which need not be a power of two.
    size_t Home(uint32_t hash) const { return size_t((uint64_t(hash) * slots_.size()) >> 32); }
    size_t Next(size_t at) const { return at + 1 == slots_.size() ? 0 : at + 1; }

    // The table again with `places` places and `nodeBits` bits a node
    // number; a node's place found by its hash, made again from its text.
    void Rebuild(const TTreeNodes* nodes, size_t places, unsigned nodeBits)
    {
        const unsigned oldTagBits = tagBits_;
        nodeBits_ = std::min(nodeBits, 32u);
        tagBits_ = 32 - nodeBits_;
        tagMask_ = tagBits_ == 0 ? 0 : (uint32_t(1) << tagBits_) - 1;
        std::vector<uint32_t> bigger;
        bigger.reserve(places);
        AdviseLargeBlock(bigger.data(), places * sizeof(uint32_t));
        bigger.assign(places, 0);
        bigger.swap(slots_);
        std::string key;
        for (const uint32_t slot : bigger) {
            if (slot == 0)
                continue;
            const auto node = TNodeId(slot >> oldTagBits);
            key.clear();
            AppendNameKey(key, Utf16ToUtf8(nodes->TextOf(node)));
            const uint32_t hash = ComponentHash(nodes->Parent(node), key);
            size_t at = Home(hash);
            while (slots_[at] != 0)
                at = Next(at);
            slots_[at] = Pack(node, hash);
        }
    }

    std::vector<uint32_t> slots_;
    unsigned nodeBits_ = 32;
    unsigned tagBits_ = 0;
    uint32_t tagMask_ = 0;
    size_t count_ = 0;
    std::string key_;
};

// The folders met so far, found by the part of a name before its last
// component, as decoded (UTF-8): a table of their own, small enough to stay
// in the cache. Parts that differ in separators, empty or "." components
// name the same folder node.
class FolderIndex {
public:
    std::optional<TNodeId> Find(std::string_view folder, uint64_t hash) const
    {
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask; slots_[at].node != 0; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.hash == hash && std::string_view(texts_).substr(slot.text, slot.length) == folder)
                return slot.node;
        }
        return std::nullopt;
    }

    void Add(std::string_view folder, uint64_t hash, TNodeId node)
    {
        if ((count_ + 1) * 2 > slots_.size())
            Grow();
        Place(Slot{hash, node, static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(folder.size())});
        texts_.append(folder);
        ++count_;
    }

    static uint64_t Hash(std::string_view folder) { return HashOf(0, folder); }

private:
    struct Slot {
        uint64_t hash;
        TNodeId node;  // 0: a free place
        uint32_t text;
        uint32_t length;
    };

    void Place(const Slot& slot)
    {
        const size_t mask = slots_.size() - 1;
        size_t at = slot.hash & mask;
        while (slots_[at].node != 0)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }

    void Grow()
    {
        std::vector<Slot> old(slots_.size() * 2, Slot{0, 0, 0, 0});
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.node != 0)
                Place(slot);
    }

    std::vector<Slot> slots_ = std::vector<Slot>(4096, Slot{0, 0, 0, 0});
    std::string texts_;
    size_t count_ = 0;
};

// How many entries pass between two looks at the window.
constexpr size_t kEntriesPerYield = 64;

// Adds a node for each entry of `state` below `root`, as BuildEntryNodes
// says, about `expected` nodes in all. The tables that find nodes go once
// it returns, before the tree is sealed.
void AddEntries(TTreeNodes& nodes, TNodeId root, size_t expected, const TArchiveState& state, const TextCodec& codec,
                const TWork& work)
{
    const auto breathe = [&] {
        work.Breathe();
        work.CheckStop();
    };
    ComponentIndex components(expected);
    // Entries that land nowhere, by their whole name as shown.
    std::unordered_map<std::u16string, TNodeId> nowhere;
    // Names mostly come grouped by folder: the folder of the last name is
    // remembered, and the other folders met are found by the whole part of
    // the name before its last component, so most names need one search in
    // the tree, for their file. That search ends while the next name is
    // read, its place in the table fetched meanwhile; it ends first when
    // anything else would make a node, so nodes are made in the entries'
    // order.
    std::string names[2];
    TEntryPath path;
    std::string lastFolder;
    TNodeId lastFolderNode = root;
    FolderIndex folders;
    struct File {
        ComponentIndex::Search search;
        std::string_view name;  // in names[]
        std::optional<uint32_t> shared;  // where the same bytes end the entry's name
        int64_t size;
    };
    std::optional<File> file;
    int32_t index = 0;
    const auto endFile = [&] {
        if (file)
            nodes.AddEntry(components.End(nodes, file->search, file->name, file->shared), index++, file->size);
        file.reset();
    };
    size_t read = 0;
    for (const TArchiveEntry& entry : state.EntryList) {
        std::string& name = names[read % 2];
        name.clear();
        codec.AppendUtf8(name, state.EntryList.NameText(entry));
        ParseEntryPath(name, path);
        const bool sound = CheckEntryData(entry, state.ArchiveSize) == EntryDamage::None;
        const int64_t size = sound ? entry.Size : 0;
        if (!path.Lands()) {
            endFile();
            const std::u16string shown = Utf8ToUtf16(WithNativeSeparators(name));
            const auto [at, added] = nowhere.try_emplace(shown, 0);
            if (added)
                at->second = nodes.AddChild(root, shown);
            nodes.AddEntry(at->second, index++, size);
        } else {
            // A name that lands ends with its file's component.
            const std::string_view last = path.Components.back();
            const std::string_view folder = std::string_view(name).substr(0, size_t(last.data() - name.data()));
            if (folder != lastFolder) {
                const uint64_t hash = FolderIndex::Hash(folder);
                if (const auto known = folders.Find(folder, hash)) {
                    lastFolderNode = *known;
                } else {
                    endFile();
                    lastFolderNode = root;
                    for (size_t i = 0; i + 1 < path.Components.size(); ++i) {
                        lastFolderNode = components.Child(nodes, lastFolderNode, path.Components[i]);
                        breathe();
                    }
                    folders.Add(folder, hash, lastFolderNode);
                }
                lastFolder.assign(folder);
            }
            // A name whose file part is the very ASCII bytes its stored
            // name ends with (most are) is read from the analysis's names.
            const std::string_view stored = state.EntryList.NameText(entry);
            std::optional<uint32_t> shared;
            if (last.size() <= stored.size() && stored.ends_with(last)
                && std::all_of(last.begin(), last.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
                const uint64_t at = uint64_t(entry.Name) + stored.size() - last.size();
                if (at < TTreeNodes::kSharedLimit)
                    shared = uint32_t(at);
            }
            const ComponentIndex::Search search = components.Begin(lastFolderNode, last);
            endFile();
            file = File{search, last, shared, size};
        }
        if (++read % kEntriesPerYield == 0)
            breathe();
    }
    endFile();
}

}  // namespace

TTreeNodes SealedNodes()
{
    TTreeNodes nodes;
    nodes.Seal();
    return nodes;
}

TTreeNodes BuildEntryNodes(const TArchiveState& state, const TextCodec& codec, const TWork& work)
{
    TTreeNodes nodes;
    nodes.ShareEntries(state.EntryList, state.ArchiveSize);
    const TNodeId root = nodes.AddChild(TTreeNodes::kTop, Utf8ToUtf16(FileNameOf(state.LoadedArchive)));
    // Each entry makes about one node, and folders a few more; its name's
    // bytes are about its text.
    size_t nameBytes = 0;
    for (const TArchiveEntry& entry : state.EntryList)
        nameBytes += entry.TextLength;
    const size_t expected = state.EntryList.size() + state.EntryList.size() / 32 + 1024;
    nodes.Reserve(expected, nameBytes, state.EntryList.size());
    AddEntries(nodes, root, expected, state, codec, work);
    nodes.Seal();
    return nodes;
}

void MarkChanges(TTreeNodes& nodes, const TComparison& comparison)
{
    for (TNodeId node = 1; node <= TNodeId(nodes.Count()); ++node)
        nodes.SetMark(node, TNodeMark::None);
    // By node: its entries, and those of them added or changed.
    std::vector<uint32_t> landed(nodes.Count() + 1, 0), added(nodes.Count() + 1, 0), changed(nodes.Count() + 1, 0);
    for (size_t e = 0; e < nodes.EntryCount(); ++e)
        ++landed[size_t(nodes.LeafOf(int32_t(e)))];
    for (const TEntryChange& change : comparison.Changes) {
        if (change.NewIndex < 0 || size_t(change.NewIndex) >= nodes.EntryCount())
            continue;
        const TNodeId leaf = nodes.LeafOf(change.NewIndex);
        ++(change.Kind == TChangeKind::Added ? added : changed)[size_t(leaf)];
    }
    for (size_t node = 1; node < landed.size(); ++node) {
        if (added[node] == landed[node] && added[node] > 0)
            nodes.SetMark(TNodeId(node), TNodeMark::Added);
        else if (added[node] + changed[node] > 0)
            nodes.SetMark(TNodeId(node), TNodeMark::Changed);
    }
}

void MarkFound(TTreeNodes& nodes, const std::vector<int32_t>& entries)
{
    for (TNodeId node = 1; node <= TNodeId(nodes.Count()); ++node)
        nodes.SetMark(node, TNodeMark::None);
    for (const int32_t entry : entries)
        if (entry >= 0 && size_t(entry) < nodes.EntryCount())
            nodes.SetMark(nodes.LeafOf(entry), TNodeMark::Found);
}

std::vector<std::u16string> PathOf(const TTreeNodes& nodes, TNodeId node)
{
    std::vector<std::u16string> path;
    for (TNodeId n = node; n > TTreeNodes::kTop; n = nodes.Parent(n))
        path.insert(path.begin(), nodes.TextOf(n));
    return path;
}

std::u16string DisplayText(std::u16string_view text)
{
    const bool plain = std::none_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
    if (plain)
        return std::u16string(text);
    return Utf8ToUtf16(EscapeControls(Utf16ToUtf8(text), false));
}

std::u16string ShownText(const TTreeNodes& nodes, TNodeId node)
{
    std::u16string scratch;
    const std::u16string_view text = nodes.Text(node, scratch);
    switch (nodes.Mark(node)) {
    case TNodeMark::None: break;
    case TNodeMark::Added: return Utf8ToUtf16(kMarkAdded.Get()) + DisplayText(text);
    case TNodeMark::Changed: return Utf8ToUtf16(kMarkChanged.Get()) + DisplayText(text);
    case TNodeMark::Found: return Utf8ToUtf16(kMarkFound.Get()) + DisplayText(text);
    }
    return DisplayText(text);
}

std::string NodeTooltip(const TTreeNodes& nodes, TNodeId node)
{
    if (!nodes.HasCounts())
        return {};
    // The path below the archive, with this system's separators; the
    // archive's own node by its name.
    const std::vector<std::u16string> parts = PathOf(nodes, node);
    std::string path;
    if (parts.size() == 1)
        path = Utf16ToUtf8(parts[0]);
    for (size_t i = 1; i < parts.size(); ++i) {
        if (i > 1)
            path += kNativeSeparator;
        path += Utf16ToUtf8(parts[i]);
    }
    std::string text = EscapeControls(path, false);
    if (nodes.ChildCount(node) == 0 && parts.size() > 1) {
        text += '\n';
        text += Fill(words::kTipFileSize, {GroupedNumber(nodes.BytesBelow(node))});
        return text;
    }
    text += '\n';
    text += Fill(words::kTipFolder, {GroupedNumber(nodes.EntriesBelow(node)), GroupedNumber(nodes.BytesBelow(node))});
    return text;
}

}  // namespace qov
