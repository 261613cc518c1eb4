#include "ui/TreeFind.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace qov {
namespace {

char16_t Fold(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c == u'/' ? u'\\' : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)
        || (c >= 0xFF21 && c <= 0xFF3A))
        return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 0x50);
    if (c == 0xFF0F)  // full-width solidus
        return u'\\';
    return c;
}

}  // namespace

std::u16string FoldForFind(std::u16string_view text)
{
    std::u16string folded(text);
    for (char16_t& c : folded)
        c = Fold(c);
    return folded;
}

TTreeFinder::TTreeFinder(std::shared_ptr<const TTreeNodes> nodes) : nodes_(std::move(nodes))
{
    const size_t count = nodes_->Count() + 1;
    place_.assign(count, -1);
    shown_.reserve(count - 1);
    file_.assign(count, false);
    for (size_t e = 0; e < nodes_->EntryCount(); ++e)
        file_[size_t(nodes_->LeafOf(int32_t(e)))] = true;
    // Depth first, each node's children in their rows: the order shown.
    std::vector<std::pair<TNodeId, int32_t>> stack{{TTreeNodes::kTop, 0}};
    while (!stack.empty()) {
        auto& [node, row] = stack.back();
        if (row == nodes_->ChildCount(node)) {
            stack.pop_back();
            continue;
        }
        const TNodeId child = nodes_->Child(node, row++);
        place_[size_t(child)] = int32_t(shown_.size());
        shown_.push_back(child);
        stack.push_back({child, 0});
    }
}

void TTreeFinder::Match(const std::u16string& folded)
{
    query_ = folded;
    matches_.clear();
    if (folded.empty())
        return;
    // The path of the node at hand below the archive's own node, folded;
    // `ends` holds where each level's text ends in it.
    std::u16string path;
    std::vector<size_t> ends;
    std::vector<TNodeId> chain;
    for (size_t at = 0; at < shown_.size(); ++at) {
        const TNodeId node = shown_[at];
        const TNodeId parent = nodes_->Parent(node);
        while (!chain.empty() && chain.back() != parent) {
            chain.pop_back();
            ends.pop_back();
        }
        path.resize(ends.empty() ? 0 : ends.back());
        if (parent != TTreeNodes::kTop) {  // the archive's node is not part of a path
            if (!path.empty() || ends.size() > 1)
                path.push_back(u'\\');
            for (char16_t c : nodes_->Text(node))
                path.push_back(Fold(c));
        }
        chain.push_back(node);
        ends.push_back(path.size());
        if (file_[size_t(node)] && path.find(folded) != std::u16string::npos)
            matches_.push_back(int32_t(at));
    }
}

TTreeFinder::TStep TTreeFinder::Next(std::string_view text, std::optional<TNodeId> from, bool forward)
{
    const std::u16string folded = FoldForFind(Utf8ToUtf16(text));
    if (!query_ || *query_ != folded)
        Match(folded);
    TStep step;
    step.Count = matches_.size();
    if (matches_.empty())
        return step;
    const int32_t here = from && size_t(*from) < place_.size() ? place_[size_t(*from)] : -1;
    size_t i;
    if (forward) {
        i = size_t(std::upper_bound(matches_.begin(), matches_.end(), here) - matches_.begin());
        if (i == matches_.size())
            i = 0;
    } else {
        i = size_t(std::lower_bound(matches_.begin(), matches_.end(), here < 0 ? int32_t(shown_.size()) : here)
                   - matches_.begin());
        i = i == 0 ? matches_.size() - 1 : i - 1;
    }
    step.Node = shown_[size_t(matches_[i])];
    step.Position = i + 1;
    return step;
}

}  // namespace qov
