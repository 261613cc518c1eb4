#include "ui/TreeFind.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace qov {
namespace {

char16_t Fold(char16_t c)
{
    return c == u'/' || c == 0xFF0F ? u'\\' : LowerLetter(c);  // 0xFF0F: the full-width solidus
}

}  // namespace

std::u16string FoldForFind(std::u16string_view text)
{
    std::u16string folded(text);
    for (char16_t& c : folded)
        c = Fold(c);
    return folded;
}

namespace {

// Whether `text`, folded, holds `part` (folded).
bool Holds(std::u16string_view text, std::u16string_view part)
{
    if (part.size() > text.size())
        return false;
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < part.size() && Fold(text[at + i]) == part[i])
            ++i;
        if (i == part.size())
            return true;
    }
    return false;
}

bool StartsWith(std::u16string_view text, std::u16string_view part)
{
    if (part.size() > text.size())
        return false;
    for (size_t i = 0; i < part.size(); ++i)
        if (Fold(text[i]) != part[i])
            return false;
    return true;
}

bool HasSeparator(std::u16string_view text)
{
    for (char16_t c : text)
        if (Fold(c) == u'\\')
            return true;
    return false;
}

}  // namespace

TTreeFinder::TTreeFinder(std::shared_ptr<const TTreeNodes> nodes) : nodes_(std::move(nodes))
{
    // Nodes are numbered as they were made, each after its parent, and a
    // parent's children are in the order of their rows: a node's place in
    // the tree's order follows from how many nodes each subtree holds, in
    // passes through the nodes in number order, with no search.
    const size_t count = nodes_->Count() + 1;
    std::vector<int32_t> sizes(count, 1);
    for (size_t node = count; node-- > 1;)
        sizes[size_t(nodes_->Parent(TNodeId(node)))] += sizes[node];
    place_.assign(count, -1);
    for (size_t node = 0; node < count; ++node) {
        int32_t next = place_[node] + 1;
        for (int32_t row = 0; row < nodes_->ChildCount(TNodeId(node)); ++row) {
            const TNodeId child = nodes_->Child(TNodeId(node), row);
            place_[size_t(child)] = next;
            next += sizes[size_t(child)];
        }
    }
    shown_.assign(count - 1, 0);
    for (size_t node = 1; node < count; ++node)
        shown_[size_t(place_[node])] = TNodeId(node);
    file_.assign(count, false);
    for (size_t e = 0; e < nodes_->EntryCount(); ++e)
        file_[size_t(nodes_->LeafOf(int32_t(e)))] = true;
}

void TTreeFinder::Match(const std::u16string& folded)
{
    query_ = folded;
    matches_.clear();
    if (folded.empty())
        return;
    // A node's path holds the text when its parent's does, or when the text
    // ends in the node's own name: within it, or reaching back across the
    // separators before it. So each node is looked at once, after its
    // parent. The archive's own node is no part of any path.
    const size_t count = nodes_->Count() + 1;
    const auto inPath = [&](TNodeId node) { return node != TTreeNodes::kTop && nodes_->Parent(node) != TTreeNodes::kTop; };
    const size_t lastSeparator = folded.rfind(u'\\');
    const bool crosses = lastSeparator != std::u16string::npos;
    const std::u16string_view lastPart = crosses ? std::u16string_view(folded).substr(lastSeparator + 1) : folded;
    std::u16string window;
    std::u16string scratch;
    std::vector<TNodeId> above;
    // By folder, once known: whether its path and a separator end with the
    // text (-1 before).
    std::vector<int8_t> folderEnds(lastPart.empty() ? count : 0, -1);
    const auto endsAt = [&](TNodeId node) {
        const std::u16string_view text = nodes_->Text(node, scratch);
        if (!crosses)
            return Holds(text, folded);
        // A name with no separator of its own is reached across the one
        // before it, so it starts with what follows the text's last one;
        // when nothing does, the match ends at that separator, the same for
        // every child of a folder.
        const bool ownSeparator = HasSeparator(text);
        if (!ownSeparator && !StartsWith(text, lastPart))
            return false;
        const size_t parent = size_t(nodes_->Parent(node));
        const bool byFolder = !ownSeparator && lastPart.empty();
        if (byFolder && folderEnds[parent] >= 0)
            return folderEnds[parent] == 1;
        // The path's last characters before the name (as many as the text
        // holds: a match may end at the separator before it), then the name
        // (read again: `scratch` serves the folders' texts too).
        above.clear();
        size_t before = 0;
        for (TNodeId up = nodes_->Parent(node); before < folded.size() && inPath(up); up = nodes_->Parent(up)) {
            above.push_back(up);
            before += nodes_->Text(up, scratch).size() + 1;
        }
        window.clear();
        for (auto it = above.rbegin(); it != above.rend(); ++it) {
            window.append(nodes_->Text(*it, scratch));
            window.push_back(u'\\');
        }
        if (window.size() > folded.size())
            window.erase(0, window.size() - folded.size());
        window.append(nodes_->Text(node, scratch));
        for (char16_t& c : window)
            c = Fold(c);
        const bool found = window.find(folded) != std::u16string::npos;
        if (byFolder)
            folderEnds[parent] = found ? 1 : 0;
        return found;
    };
    std::vector<bool> holds(count, false);
    std::vector<bool> matchAt(count - 1, false);  // by place
    for (size_t node = 1; node < count; ++node) {
        if (!inPath(TNodeId(node)))
            continue;
        holds[node] = holds[size_t(nodes_->Parent(TNodeId(node)))] || endsAt(TNodeId(node));
        if (holds[node] && file_[node])
            matchAt[size_t(place_[node])] = true;
    }
    for (size_t at = 0; at < matchAt.size(); ++at)
        if (matchAt[at])
            matches_.push_back(int32_t(at));
}

TTreeFinder::TStep TTreeFinder::Next(std::string_view text, std::optional<TNodeId> from, bool forward)
{
    const std::u16string folded = FoldForFind(Utf8ToUtf16(text));
    if (!query_ || *query_ != folded)
        Match(folded);
    return Step(matches_, from, forward);
}

TTreeFinder::TStep TTreeFinder::NextMarked(std::optional<TNodeId> from, bool forward)
{
    if (!marked_) {
        marked_.emplace();
        for (size_t at = 0; at < shown_.size(); ++at)
            if (nodes_->Mark(shown_[at]) != TNodeMark::None)
                marked_->push_back(int32_t(at));
    }
    return Step(*marked_, from, forward);
}

TTreeFinder::TStep TTreeFinder::Step(const std::vector<int32_t>& matches, std::optional<TNodeId> from,
                                     bool forward) const
{
    TStep step;
    step.Count = matches.size();
    if (matches.empty())
        return step;
    const int32_t here = from && size_t(*from) < place_.size() ? place_[size_t(*from)] : -1;
    size_t i;
    if (forward) {
        i = size_t(std::upper_bound(matches.begin(), matches.end(), here) - matches.begin());
        if (i == matches.size())
            i = 0;
    } else {
        i = size_t(std::lower_bound(matches.begin(), matches.end(), here < 0 ? int32_t(shown_.size()) : here)
                   - matches.begin());
        i = i == 0 ? matches.size() - 1 : i - 1;
    }
    step.Node = shown_[size_t(matches[i])];
    step.Position = i + 1;
    return step;
}

}  // namespace qov
