#include "ui/EntryTree.h"

#include "archive/Entries.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QHash>
#include <QTreeView>

namespace qov {

size_t TTreeNodes::KeyHash::operator()(const Key& k) const noexcept
{
    const std::u16string_view text(k.text.utf16(), size_t(k.text.size()));
    return std::hash<std::u16string_view>()(text) ^ (size_t(k.parent) * 0x9E3779B97F4A7C15ull);
}

TTreeNodes::TTreeNodes()
{
    nodes_.push_back({-1, 0, QString(), {}});
}

TNodeId TTreeNodes::AddChild(TNodeId parent, const QString& text)
{
    const auto id = static_cast<TNodeId>(nodes_.size());
    auto& siblings = nodes_[size_t(parent)].children;
    const auto row = static_cast<int32_t>(siblings.size());
    siblings.push_back(id);
    nodes_.push_back({parent, row, text, {}});
    return id;
}

TNodeId TTreeNodes::FindOrAddChild(TNodeId parent, QStringView text)
{
    if (const auto found = index_.find(Key{parent, text}); found != index_.end())
        return found->second;
    const TNodeId node = AddChild(parent, text.toString());
    index_.emplace(Key{parent, QStringView(nodes_[size_t(node)].text)}, node);
    return node;
}

TEntryTreeModel::TEntryTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TEntryTreeModel::Replace(TTreeNodes nodes)
{
    beginResetModel();
    nodes_ = std::move(nodes);
    endResetModel();
}

QModelIndex TEntryTreeModel::IndexOf(TNodeId node) const
{
    if (node <= TTreeNodes::kTop)
        return {};
    return createIndex(nodes_.Row(node), 0, quintptr(node));
}

TNodeId TEntryTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? TNodeId(index.internalId()) : TTreeNodes::kTop;
}

QModelIndex TEntryTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const auto& children = nodes_.Children(NodeOf(parent));
    if (column != 0 || row < 0 || size_t(row) >= children.size())
        return {};
    return createIndex(row, 0, quintptr(children[size_t(row)]));
}

QModelIndex TEntryTreeModel::parent(const QModelIndex& child) const
{
    return child.isValid() ? IndexOf(nodes_.Parent(NodeOf(child))) : QModelIndex();
}

int TEntryTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.column() > 0 ? 0 : int(nodes_.Children(NodeOf(parent)).size());
}

int TEntryTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TEntryTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TEntryTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return nodes_.Text(NodeOf(index));
}

Qt::ItemFlags TEntryTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

TNodeId FindOrAddChild(TTreeNodes& nodes, TNodeId parent, QStringView text)
{
    return nodes.FindOrAddChild(parent, text);
}

bool AddEntryPath(TTreeNodes& nodes, TNodeId root, std::u16string_view name, const TBuildHooks& hooks)
{
    TNodeId current = root;
    size_t p = name.find(u'\\');
    while (p != std::u16string_view::npos) {
        if (p > 0)
            current = FindOrAddChild(nodes, current, QStringView(name.data(), qsizetype(p)));
        name.remove_prefix(p + 1);
        p = name.find(u'\\');
        if (hooks.Yield)
            hooks.Yield();
        if (hooks.StopRequested && hooks.StopRequested())
            return false;
    }
    FindOrAddChild(nodes, current, QStringView(name.data(), qsizetype(name.size())));
    return true;
}

std::optional<std::vector<int32_t>> EntriesBelow(const TTreeNodes& nodes, TNodeId node, const TArchiveState& state,
                                                 const TextCodec& codec)
{
    if (node <= TTreeNodes::kTop)
        return std::nullopt;
    // The node's texts below the archive's own node, top first.
    std::vector<QStringView> path;
    for (TNodeId n = node; nodes.Parent(n) != TTreeNodes::kTop; n = nodes.Parent(n))
        path.insert(path.begin(), nodes.Text(n));
    std::vector<int32_t> entries;
    for (size_t i = 0; i < state.EntryList.size(); ++i) {
        // The components AddEntryPath makes nodes for: the non-empty ones
        // before each backslash, then the last one, empty or not.
        const std::u16string name = codec.ToUtf16(state.EntryList.NameText(i));
        const std::u16string_view rest(name);
        size_t matched = 0;
        size_t start = 0;
        while (matched < path.size()) {
            const size_t end = rest.find(u'\\', start);
            const std::u16string_view part = rest.substr(start, end == rest.npos ? rest.npos : end - start);
            if (!part.empty() || end == rest.npos) {
                if (QStringView(part.data(), qsizetype(part.size())) != path[matched])
                    break;
                ++matched;
            }
            if (end == rest.npos)
                break;
            start = end + 1;
        }
        if (matched == path.size())
            entries.push_back(static_cast<int32_t>(i));
    }
    return entries;
}

QString FileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool BuildEntryTree(const TArchiveState& state, const TextCodec& codec, TEntryTreeModel& model, QTreeView& view,
                    const TBuildHooks& hooks)
{
    TTreeNodes nodes;
    const TNodeId root = nodes.AddChild(TTreeNodes::kTop, FileNamePart(QFile::decodeName(state.LoadedArchive.c_str())));
    for (const TArchiveEntry& entry : state.EntryList)
        if (!AddEntryPath(nodes, root, codec.ToUtf16(state.EntryList.NameText(entry)), hooks))
            return false;
    model.Replace(std::move(nodes));
    view.expandAll();
    view.scrollToTop();
    return true;
}

}  // namespace qov
