#pragma once
// Finding entries in the tree by a piece of their path: letter case ignored,
// '\' and '/' alike. The matches are worked out once per text, in the order
// the tree shows its nodes, so each step after the first is a lookup.

#include "ui/TreeNodes.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

class TTreeFinder {
public:
    explicit TTreeFinder(std::shared_ptr<const TTreeNodes> nodes);

    struct TStep {
        std::optional<TNodeId> Node;  // nothing when nothing matches
        size_t Position = 0;          // 1 for the first match in the tree's order
        size_t Count = 0;             // matches in all
    };
    // The file node after `from` (forward) or before it whose entry's path
    // holds `text` (UTF-8), going round at the ends; from the top when
    // nothing is chosen.
    TStep Next(std::string_view text, std::optional<TNodeId> from, bool forward);
    // The same through the marked nodes (TTreeNodes::Mark), files or folders.
    TStep NextMarked(std::optional<TNodeId> from, bool forward);

private:
    void Match(const std::u16string& folded);
    TStep Step(const std::vector<int32_t>& matches, std::optional<TNodeId> from, bool forward) const;

    std::shared_ptr<const TTreeNodes> nodes_;
    std::vector<int32_t> place_;      // by node: where the tree shows it, counted from the top
    std::vector<TNodeId> shown_;      // the nodes in the order shown
    std::vector<bool> file_;          // by node: an entry's name ends there
    std::optional<std::u16string> query_;
    std::vector<int32_t> matches_;    // places of the matching nodes, in order
    std::optional<std::vector<int32_t>> marked_;  // places of the marked nodes, once asked for
};

// `text` as the finder compares it: letters in lower case (ASCII, Latin-1,
// Greek, Cyrillic and the full-width forms), '/' as '\'.
std::u16string FoldForFind(std::u16string_view text);

}  // namespace qov
