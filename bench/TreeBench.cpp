// qov-tree-bench [--widget|--choose] ARCHIVE
// Analyses ARCHIVE and builds its tree with the window's own code, in the
// window's own view, and prints
//   entries=N nodes=M analyse_ms=A tree_ms=T replace_ms=R close_ms=C peak_kib=P
// tree_ms covers the build, the expansion and the first paint; replace_ms
// putting a tree of one entry in its place (the old tree torn down);
// close_ms closing the window with the big tree in it, after the big tree
// was built a second time; peak_kib the most memory the process held. --widget builds the
// same tree into a QTreeWidget instead, for comparison (tree_ms only).
// --choose then chooses every row from the keyboard, as a user chooses
// them all (Home, Shift+End), and adds
//   chosen=K choose_ms=S entries_ms=E
// choose_ms the key's work (the rows chosen, the menu's commands set for
// the choice), entries_ms what 导出选中项 and 删除 read of it: the K nodes
// chosen and the entries they stand for.

#include "archive/Analysis.h"
#include "bench/SilentDialogs.h"
#include "platform/TextCodec.h"
#include "platform/qt/Application.h"
#include "ui/qt/EntryTree.h"
#include "ui/qt/QtForm1.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unordered_map>

using namespace qov;

namespace {

using bench::SilentDialogs;

// The same nodes as BuildEntryTree, as QTreeWidgetItems.
size_t BuildWidgetTree(const TArchiveState& state, const TextCodec& codec, QTreeWidget& tree)
{
    struct Key {
        QTreeWidgetItem* parent;
        QString text;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        size_t operator()(const Key& k) const { return qHash(k.text, size_t(k.parent)); }
    };
    std::unordered_map<Key, QTreeWidgetItem*, Hash> index;
    size_t nodes = 1;
    const auto findOrAdd = [&](QTreeWidgetItem* parent, const QString& text) {
        auto [it, added] = index.try_emplace(Key{parent, text}, nullptr);
        if (added) {
            it->second = new QTreeWidgetItem(parent, QStringList{text});
            ++nodes;
        }
        return it->second;
    };
    auto* root = new QTreeWidgetItem(QStringList{QFileInfo(QFile::decodeName(state.LoadedArchive.c_str())).fileName()});
    for (const TArchiveEntry& entry : state.EntryList) {
        std::u16string name = codec.ToUtf16(state.EntryList.NameText(entry));
        std::u16string_view rest(name);
        QTreeWidgetItem* current = root;
        for (size_t p = rest.find(u'\\'); p != rest.npos; p = rest.find(u'\\')) {
            if (p > 0)
                current = findOrAdd(current, QString::fromUtf16(rest.data(), qsizetype(p)));
            rest.remove_prefix(p + 1);
        }
        findOrAdd(current, QString::fromUtf16(rest.data(), qsizetype(rest.size())));
    }
    tree.clear();
    tree.addTopLevelItem(root);
    tree.expandAll();
    tree.scrollToTop();
    return nodes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool widget = args.contains("--widget");
    const bool choose = args.contains("--choose");
    if (args.size() != (widget || choose ? 3 : 2) || (widget && choose)) {
        std::fprintf(stderr, "usage: qov-tree-bench [--widget|--choose] ARCHIVE\n");
        return 2;
    }
    const std::string path = QFile::encodeName(args.last()).toStdString();

    SilentDialogs dialogs;
    auto owned = std::make_unique<TQtForm1>(dialogs);
    TQtForm1& form = *owned;
    form.show();
    QTreeWidget treeWidget;
    treeWidget.setHeaderHidden(true);
    treeWidget.setUniformRowHeights(true);
    treeWidget.resize(form.TreeView1->size());
    if (widget)
        treeWidget.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    TArchiveState state;
    const AnalysisResult result = AnalyseArchive(path, state);
    const qint64 analyseMs = clock.elapsed();
    if (!result.Succeeded()) {
        std::fprintf(stderr, "%s: not a sound QOV file\n", path.c_str());
        return 2;
    }

    const TextCodec codec("GBK");
    // As the window does: its events processed every 30 ms during the build.
    QElapsedTimer sinceYield;
    sinceYield.start();
    const auto yield = [&] {
        if (sinceYield.elapsed() >= 30) {
            QCoreApplication::processEvents();
            sinceYield.restart();
        }
    };
    clock.restart();
    size_t nodes = 0;
    if (widget) {
        nodes = BuildWidgetTree(state, codec, treeWidget);
    } else {
        TWork work;
        work.Yield = yield;
        BuildEntryTree(state, codec, form.TreeModel(), *form.TreeView1, work);
        nodes = form.TreeModel().Nodes().Count();
    }
    QCoreApplication::processEvents();
    const qint64 treeMs = clock.elapsed();

    size_t chosen = 0;
    qint64 chooseMs = 0;
    qint64 entriesMs = 0;
    if (choose) {
        form.activateWindow();
        form.TreeView1->setFocus();
        form.TreeView1->setCurrentIndex(form.TreeModel().index(0, 0));
        QCoreApplication::processEvents();
        clock.restart();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ShiftModifier);
        QApplication::sendEvent(form.TreeView1, &end);
        QCoreApplication::processEvents();
        chooseMs = clock.elapsed();
        clock.restart();
        const std::vector<TNodeId> nodes = form.ChosenNodes();
        chosen = nodes.size();
        const size_t entries = form.TreeModel().Nodes().EntriesAtOrBelow(nodes).size();
        entriesMs = clock.elapsed();
        if (entries != state.EntryList.size()) {
            std::fprintf(stderr, "every row chosen stands for %zu entries of %zu\n", entries, state.EntryList.size());
            return 1;
        }
    }

    qint64 replaceMs = 0;
    qint64 closeMs = 0;
    if (!widget) {
        TArchiveState one;
        AllocEntries(one.EntryList, 1);
        one.EntryList.SetName(0, "one");
        one.LoadedArchive = "one.qov";
        clock.restart();
        BuildEntryTree(one, codec, form.TreeModel(), *form.TreeView1);
        QCoreApplication::processEvents();
        replaceMs = clock.elapsed();
        BuildEntryTree(state, codec, form.TreeModel(), *form.TreeView1);
        QCoreApplication::processEvents();
        clock.restart();
        owned.reset();
        QCoreApplication::processEvents();
        closeMs = clock.elapsed();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("entries=%zu nodes=%zu analyse_ms=%lld tree_ms=%lld replace_ms=%lld close_ms=%lld peak_kib=%ld",
                state.EntryList.size(), nodes, static_cast<long long>(analyseMs), static_cast<long long>(treeMs),
                static_cast<long long>(replaceMs), static_cast<long long>(closeMs), usage.ru_maxrss);
    if (choose)
        std::printf(" chosen=%zu choose_ms=%lld entries_ms=%lld", chosen, static_cast<long long>(chooseMs),
                    static_cast<long long>(entriesMs));
    std::printf("\n");
    return 0;
}
