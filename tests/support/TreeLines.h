#pragma once
// An entry tree as lines of text, for comparing with what a test expects.

#include "platform/Unicode.h"
#include "ui/TreeNodes.h"

#include <string>
#include <vector>

namespace qov::test {

// One line per node, indented two spaces per level, in display order.
inline std::vector<std::string> TreeLines(const TTreeNodes& nodes, TNodeId parent = TTreeNodes::kTop, int depth = 0)
{
    std::vector<std::string> out;
    for (int32_t row = 0; row < nodes.ChildCount(parent); ++row) {
        const TNodeId node = nodes.Child(parent, row);
        out.push_back(std::string(size_t(depth) * 2, ' ') + Utf16ToUtf8(nodes.TextOf(node)));
        const std::vector<std::string> below = TreeLines(nodes, node, depth + 1);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

}  // namespace qov::test
