// qov-find-bench ARCHIVE TEXT...
// qov-find-bench --content ARCHIVE TEXT...
// Analyses ARCHIVE, builds the window's tree of it, and times the find box's
// steps with the window's own code: for each TEXT the first step (which
// works out the matches), then 200 steps forward and 200 back. Prints one
// line per text:
//   text=T matches=M first_ms=F step_ms_max=S
// first_ms includes making the finder of the tree, which the window does at
// its first step on a tree.
// Each step must answer within 100 ms over 1,000,000 entries.
// --content: the same steps with 在内容中查找 ticked, through the window's
// handlers (a view that shows nothing): first_ms is the search of every
// entry's data and the marks.

#include "archive/Analysis.h"
#include "bench/SilentDialogs.h"
#include "platform/TextCodec.h"
#include "ui/TreeFind.h"
#include "ui/TreeNodes.h"
#include "ui/OutsideFiles.h"
#include "ui/Unit1.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace qov;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The window without a window: its boxes and tree remembered, nothing drawn.
class SilentView final : public TForm1View {
public:
    std::string Text(TControl edit) const override { return edit == TControl::Edit1 ? archive : std::string(); }
    void SetText(TControl edit, const std::string& text) override
    {
        if (edit == TControl::Edit1)
            archive = text;
    }
    void SetProgress(int, int) override {}
    void ShowTree(std::shared_ptr<const TTreeNodes> nodes) override { tree = std::move(nodes); }
    std::optional<TNodeId> CurrentNode() const override { return current; }
    void SelectNode(TNodeId node) override { current = node; }
    void SetCaption(const std::string&) override {}
    void CommandsChanged() override {}
    TControl Focused() const override { return TControl::None; }
    void Focus(TControl) override {}
    void ProcessEvents() override {}
    void ShowPreview(TPreview, bool) override {}
    void PreviewDecoded(TPreview) override {}
    void Post(std::function<void()>) override {}
    void Close() override {}
    void OpenFindBox() override {}
    void FindNext(bool) override {}
    bool OpenFolder(const std::string&) override { return false; }
    void LanguageChanged() override {}
    bool OpenWithSystem(const std::string&) override { return false; }
    void EditNodeText(TNodeId) override {}
    TFileWatch& FileWatch() override { return watch; }

    class : public TFileWatch {
    public:
        void Watch(const std::string&, std::function<void()>) override {}
        void StopAll() override {}
    } watch;
    std::string archive;
    std::shared_ptr<const TTreeNodes> tree;
    std::optional<TNodeId> current;
};

int ContentSteps(int argc, char** argv)
{
    bench::SilentDialogs dialogs;
    SilentView view;
    TForm1 form(view, dialogs);
    view.archive = argv[2];
    form.Button3Click();
    if (!form.State().EntryCount) {
        std::fprintf(stderr, "%s: not an archive\n", argv[2]);
        return 2;
    }
    std::printf("entries=%d\n", form.State().EntryCount);
    for (int i = 3; i < argc; ++i) {
        view.current.reset();
        auto start = Clock::now();
        std::string said = form.FindStep(argv[i], true, true);
        const double first = Ms(Clock::now() - start);
        double worst = 0;
        for (int n = 0; n < 400 && view.current; ++n) {
            start = Clock::now();
            said = form.FindStep(argv[i], n < 200, true);
            worst = std::max(worst, Ms(Clock::now() - start));
        }
        std::printf("text=%s said=%s first_ms=%.1f step_ms_max=%.3f\n", argv[i], said.c_str(), first, worst);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--content") == 0)
        return ContentSteps(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: qov-find-bench [--content] ARCHIVE TEXT...\n");
        return 2;
    }
    TArchiveState state;
    if (!AnalyseArchive(argv[1], state).Succeeded()) {
        std::fprintf(stderr, "%s: not an archive\n", argv[1]);
        return 2;
    }
    const TextCodec codec("GBK");
    auto nodes = std::make_shared<const TTreeNodes>(BuildEntryNodes(state, codec));
    const auto ms = Ms;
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
