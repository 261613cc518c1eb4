// qov-find-bench ARCHIVE TEXT...
// Analyses ARCHIVE, builds the window's tree of it, and times the find box's
// steps with the window's own code: for each TEXT the first step (which
// works out the matches), then 200 steps forward and 200 back. Prints one
// line per text:
//   text=T matches=M first_ms=F step_ms_max=S
// first_ms includes making the finder of the tree, which the window does at
// its first step on a tree.
// Each step must answer within 100 ms over 1,000,000 entries.

#include "archive/Analysis.h"
#include "platform/TextCodec.h"
#include "ui/TreeFind.h"
#include "ui/TreeNodes.h"

#include <chrono>
#include <cstdio>
#include <memory>

using namespace qov;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: qov-find-bench ARCHIVE TEXT...\n");
        return 2;
    }
    TArchiveState state;
    if (!AnalyseArchive(argv[1], state).Succeeded()) {
        std::fprintf(stderr, "%s: not an archive\n", argv[1]);
        return 2;
    }
    const TextCodec codec("GBK");
    auto nodes = std::make_shared<const TTreeNodes>(BuildEntryNodes(state, codec));
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("entries=%zu nodes=%zu\n", state.EntryList.size(), nodes->Count());
    for (int i = 2; i < argc; ++i) {
        // The window makes its finder at the first step on a tree: that
        // step pays for it.
        auto start = Clock::now();
        TTreeFinder finder(nodes);
        TTreeFinder::TStep step = finder.Next(argv[i], std::nullopt, true);
        const double first = ms(Clock::now() - start);
        double worst = 0;
        for (int n = 0; n < 400 && step.Node; ++n) {
            start = Clock::now();
            step = finder.Next(argv[i], step.Node, n < 200);
            worst = std::max(worst, ms(Clock::now() - start));
        }
        std::printf("text=%s matches=%zu first_ms=%.1f step_ms_max=%.3f\n", argv[i], step.Count, first, worst);
    }
    return 0;
}
