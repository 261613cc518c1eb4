#include "ui/TreeNodes.h"

#include "archive/Entries.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/TextCodec.h"
#include "platform/Unicode.h"
#include "ui/Texts.h"

#include <algorithm>

namespace qov {
namespace {

constexpr size_t kFirstIndexSize = 1024;  // places; a power of two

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
    nodes_.push_back({-1, 0, 0, 0, 0});
    index_.assign(kFirstIndexSize, Slot{0, 0});
}

void TTreeNodes::Reserve(size_t nodes, size_t textUnits)
{
    nodes_.reserve(nodes_.size() + nodes);
    texts_.reserve(texts_.size() + textUnits);
    AdviseLargeBlock(nodes_.data(), nodes_.capacity() * sizeof(Node));
    AdviseLargeBlock(texts_.data(), texts_.capacity() * sizeof(char16_t));
    size_t places = index_.size();
    while (places < 2 * (nodes_.size() + nodes))
        places *= 2;
    if (places > index_.size())
        Grow(places);
}

uint32_t TTreeNodes::HashOf(TNodeId parent, std::u16string_view text)
{
    uint64_t h = 1469598103934665603ull ^ uint64_t(uint32_t(parent)) * 0x9E3779B97F4A7C15ull;
    for (char16_t c : text)
        h = (h ^ c) * 1099511628211ull;
    return static_cast<uint32_t>(Mix(h));
}

TNodeId TTreeNodes::AddChild(TNodeId parent, std::u16string_view text)
{
    const auto id = static_cast<TNodeId>(nodes_.size());
    Node& p = nodes_[size_t(parent)];
    const int32_t row = p.children++;
    nodes_.push_back({parent, row, static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(text.size()), 0});
    texts_.append(text);
    childStart_.clear();
    return id;
}

void TTreeNodes::Grow(size_t places)
{
    std::vector<Slot> bigger;
    bigger.reserve(places);
    AdviseLargeBlock(bigger.data(), places * sizeof(Slot));
    bigger.assign(places, Slot{0, 0});
    const size_t mask = bigger.size() - 1;
    for (const Slot& slot : index_) {
        if (slot.node == 0)
            continue;
        size_t at = slot.hash & mask;
        while (bigger[at].node != 0)
            at = (at + 1) & mask;
        bigger[at] = slot;
    }
    index_.swap(bigger);
}

TNodeId TTreeNodes::FindOrAddChild(TNodeId parent, std::u16string_view text)
{
    if (index_.empty())
        index_.assign(kFirstIndexSize, Slot{0, 0});
    const uint32_t hash = HashOf(parent, text);
    const size_t mask = index_.size() - 1;
    size_t at = hash & mask;
    for (; index_[at].node != 0; at = (at + 1) & mask) {
        const Slot& slot = index_[at];
        if (slot.hash == hash && nodes_[size_t(slot.node)].parent == parent && Text(slot.node) == text)
            return slot.node;
    }
    const TNodeId node = AddChild(parent, text);
    index_[at] = Slot{hash, node};
    // At most half full, so searches stay short.
    if (Count() * 2 > index_.size())
        Grow(index_.size() * 2);
    return node;
}

void TTreeNodes::AddEntry(TNodeId leaf, int32_t entry, int64_t size)
{
    if (size_t(entry) >= leafOfEntry_.size())
        leafOfEntry_.resize(size_t(entry) + 1, kTop);
    leafOfEntry_[size_t(entry)] = leaf;
    if (entries_.size() < nodes_.size()) {
        const size_t size = std::max(nodes_.capacity(), nodes_.size());
        entries_.reserve(size);
        bytes_.reserve(size);
        AdviseLargeBlock(entries_.data(), size * sizeof(entries_[0]));
        AdviseLargeBlock(bytes_.data(), size * sizeof(bytes_[0]));
        entries_.resize(size, 0);
        bytes_.resize(size, 0);
    }
    const auto bytes = uint64_t(std::max<int64_t>(size, 0));
    ++entries_[size_t(leaf)];
    bytes_[size_t(leaf)] = bytes;  // the last entry of the name
    for (TNodeId n = nodes_[size_t(leaf)].parent; n > kTop; n = nodes_[size_t(n)].parent) {
        ++entries_[size_t(n)];
        bytes_[size_t(n)] += bytes;
    }
}

std::vector<int32_t> TTreeNodes::EntriesAtOrBelow(TNodeId node) const
{
    std::vector<int32_t> entries;
    entries.reserve(EntriesBelow(node));
    for (size_t i = 0; i < leafOfEntry_.size(); ++i) {
        TNodeId n = leafOfEntry_[i];
        while (n > node)  // a node's descendants are made after it
            n = nodes_[size_t(n)].parent;
        if (n == node)
            entries.push_back(int32_t(i));
    }
    return entries;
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
    std::vector<Slot>().swap(index_);
    childStart_.assign(nodes_.size(), 0);
    int32_t start = 0;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        childStart_[i] = start;
        start += nodes_[i].children;
    }
    // Nodes are numbered as they were made, so a parent's children come in
    // the order of their rows.
    childList_.assign(size_t(start), 0);
    for (size_t i = 1; i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        childList_[size_t(childStart_[size_t(n.parent)] + n.row)] = TNodeId(i);
    }
}

TNodeId FindOrAddChild(TTreeNodes& nodes, TNodeId parent, std::u16string_view text)
{
    return nodes.FindOrAddChild(parent, text);
}

namespace {

// The node of the folder part of a name (up to and including its last
// backslash), made as needed; nothing when a stop was requested.
std::optional<TNodeId> AddFolderPath(TTreeNodes& nodes, TNodeId root, std::u16string_view folder,
                                     const TBuildHooks& hooks)
{
    TNodeId current = root;
    for (size_t p = folder.find(u'\\'); p != std::u16string_view::npos; p = folder.find(u'\\')) {
        if (p > 0)
            current = FindOrAddChild(nodes, current, folder.substr(0, p));
        folder.remove_prefix(p + 1);
        if (hooks.Yield)
            hooks.Yield();
        if (hooks.StopRequested && hooks.StopRequested())
            return std::nullopt;
    }
    return current;
}

}  // namespace

bool AddEntryPath(TTreeNodes& nodes, TNodeId root, std::u16string_view name, const TBuildHooks& hooks)
{
    const size_t cut = name.rfind(u'\\');
    const size_t leaf = cut == std::u16string_view::npos ? 0 : cut + 1;
    const auto folder = AddFolderPath(nodes, root, name.substr(0, leaf), hooks);
    if (!folder)
        return false;
    FindOrAddChild(nodes, *folder, name.substr(leaf));
    return true;
}

namespace {

// The folders met so far, found by their whole path (as decoded, up to and
// including the last backslash): a table of their own, small enough to stay
// in the cache.
class FolderIndex {
public:
    std::optional<TNodeId> Find(std::u16string_view folder, uint64_t hash) const
    {
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask; slots_[at].node != 0; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.hash == hash && std::u16string_view(texts_).substr(slot.text, slot.length) == folder)
                return slot.node;
        }
        return std::nullopt;
    }

    void Add(std::u16string_view folder, uint64_t hash, TNodeId node)
    {
        if ((count_ + 1) * 2 > slots_.size())
            Grow();
        Place(Slot{hash, node, static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(folder.size())});
        texts_.append(folder);
        ++count_;
    }

    static uint64_t Hash(std::u16string_view folder)
    {
        uint64_t h = 1469598103934665603ull;
        for (char16_t c : folder)
            h = (h ^ c) * 1099511628211ull;
        return Mix(h);
    }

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
    std::u16string texts_;
    size_t count_ = 0;
};

// How many entries pass between two looks at the window.
constexpr size_t kEntriesPerYield = 64;

}  // namespace

std::optional<TTreeNodes> BuildEntryNodes(const TArchiveState& state, const TextCodec& codec, const TBuildHooks& hooks)
{
    TTreeNodes nodes;
    const TNodeId root = nodes.AddChild(TTreeNodes::kTop, Utf8ToUtf16(FileNameOf(state.LoadedArchive)));
    // Each entry makes about one node, and folders a few more; its name's
    // bytes are about its text.
    size_t nameBytes = 0;
    for (const TArchiveEntry& entry : state.EntryList)
        nameBytes += entry.TextLength;
    nodes.Reserve(state.EntryList.size() + state.EntryList.size() / 32 + 1024, nameBytes);
    // Names mostly come grouped by folder: the folder of the last name is
    // remembered, and the other folders met are found by their whole path,
    // so most names need one search in the tree, for their last component.
    std::u16string name;
    std::u16string lastFolder;
    TNodeId lastFolderNode = root;
    FolderIndex folders;
    size_t sinceYield = 0;
    int32_t index = 0;
    for (const TArchiveEntry& entry : state.EntryList) {
        name.clear();
        codec.AppendUtf16(name, state.EntryList.NameText(entry));
        const size_t cut = name.rfind(u'\\');
        const size_t leaf = cut == std::u16string::npos ? 0 : cut + 1;
        const std::u16string_view folder = std::u16string_view(name).substr(0, leaf);
        if (folder != lastFolder) {
            const uint64_t hash = FolderIndex::Hash(folder);
            if (const auto known = folders.Find(folder, hash)) {
                lastFolderNode = *known;
            } else {
                const auto node = AddFolderPath(nodes, root, folder, hooks);
                if (!node)
                    return std::nullopt;
                lastFolderNode = *node;
                folders.Add(folder, hash, lastFolderNode);
            }
            lastFolder.assign(folder);
        }
        if (++sinceYield == kEntriesPerYield) {
            sinceYield = 0;
            if (hooks.Yield)
                hooks.Yield();
            if (hooks.StopRequested && hooks.StopRequested())
                return std::nullopt;
        }
        const TNodeId file = FindOrAddChild(nodes, lastFolderNode, std::u16string_view(name).substr(leaf));
        const bool sound = CheckEntryData(entry, state.ArchiveSize) == EntryDamage::None;
        nodes.AddEntry(file, index++, sound ? entry.Size : 0);
    }
    nodes.Seal();
    return nodes;
}


std::vector<std::u16string> PathOf(const TTreeNodes& nodes, TNodeId node)
{
    std::vector<std::u16string> path;
    for (TNodeId n = node; n > TTreeNodes::kTop; n = nodes.Parent(n))
        path.insert(path.begin(), std::u16string(nodes.Text(n)));
    return path;
}

std::u16string DisplayText(std::u16string_view text)
{
    const bool plain = std::none_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
    if (plain)
        return std::u16string(text);
    return Utf8ToUtf16(EscapeControls(Utf16ToUtf8(text), false));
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
        text += "\n大小：";
        text += GroupedNumber(nodes.BytesBelow(node));
        text += " 字节";
        return text;
    }
    text += "\n共 ";
    text += GroupedNumber(nodes.EntriesBelow(node));
    text += " 个条目，合计 ";
    text += GroupedNumber(nodes.BytesBelow(node));
    text += " 字节";
    return text;
}

}  // namespace qov
