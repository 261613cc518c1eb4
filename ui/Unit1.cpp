#include "ui/Unit1.h"

#include "archive/Analysis.h"
#include "archive/Export.h"
#include "platform/Directories.h"
#include "platform/PlatformError.h"
#include "platform/TextCodec.h"
#include "platform/qt/Application.h"
#include "platform/qt/Fonts.h"
#include "ui/EntryTree.h"
#include "ui/Texts.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

namespace qov {

TForm1* Form1 = nullptr;

QStringList IntroductoryText()
{
    return {
        kTitle,
        QString(),
        QStringLiteral("本工具可以解开这款游戏的大部分资源包。"),
        QString(),
        QStringLiteral("使用中如有疑问，欢迎到作者的网页上留言。"),
        QString(),
        QString(),
        QString(),
        QString(),
        QStringLiteral("—— 本工具作者"),
    };
}

// Analyse and Export are off while either runs, and on again however it ends.
class TForm1::BusyScope {
public:
    explicit BusyScope(TForm1& form) : form_(form) { Set(false); }
    ~BusyScope() { Set(true); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    // The menu's commands too: they must not change the names or start an
    // export under a running one.
    void Set(bool enabled)
    {
        form_.busy_ = !enabled;
        form_.Button3->setEnabled(enabled);
        form_.Button4->setEnabled(enabled);
        form_.ExportSelectedAction->setEnabled(enabled);
        form_.EncodingMenu->setEnabled(enabled);
    }

    TForm1& form_;
};

TForm1::TForm1(TDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      OpenDialog1(dialogs), dialogs_(dialogs)
{
    BuildLayout();
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::BuildLayout()
{
    setObjectName("Form1");
    setWindowTitle(kTitle);
    setFixedSize(552, 383);
    move(144, 147);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DesignFont({"MS Sans Serif"}, 11));
    const QFont captionFont = DesignFont({QStringLiteral("宋体"), "SimSun"}, 14);

    const auto place = [this](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(name);
        w->setGeometry(left, top, width, height);
    };

    // Made in the order of the window's fields.
    Button1 = new QPushButton("...", this);
    place(Button1, "Button1", 496, 24, 41, 21);
    TreeView1 = new QTreeView(this);
    place(TreeView1, "TreeView1", 16, 136, 521, 177);
    Edit1 = new QLineEdit(this);
    place(Edit1, "Edit1", 16, 24, 473, 21);
    Edit2 = new QLineEdit(this);
    place(Edit2, "Edit2", 16, 64, 473, 21);
    Button2 = new QPushButton("...", this);
    place(Button2, "Button2", 496, 64, 41, 21);
    Label1 = new QLabel(QStringLiteral("资源文件："), this);
    place(Label1, "Label1", 16, 8, 70, 14);
    Label2 = new QLabel(QStringLiteral("导出目录："), this);
    place(Label2, "Label2", 16, 48, 70, 14);
    OpenDialog1.Filter = "*.qov|*.qov|*.*|*.*";
    Button3 = new QPushButton(QStringLiteral("分析文件"), this);
    place(Button3, "Button3", 168, 336, 75, 25);
    Button4 = new QPushButton(QStringLiteral("开始导出"), this);
    place(Button4, "Button4", 288, 336, 75, 25);
    ProgressBar1 = new QProgressBar(this);
    place(ProgressBar1, "ProgressBar1", 16, 104, 521, 21);

    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, Button3, Button4})
        w->setFont(captionFont);

    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);

    treeModel_ = new TEntryTreeModel(this);
    TreeView1->setModel(treeModel_);
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setUniformRowHeights(true);
    TTreeNodes intro;
    for (const QString& line : IntroductoryText())
        intro.AddChild(TTreeNodes::kTop, line.toStdU16String());
    treeModel_->Replace(std::move(intro));

    // Tab order: Edit1, Button1, TreeView1, Edit2, Button2, Button3, Button4, ProgressBar1.
    const QWidget* order[] = {Edit1, Button1, TreeView1, Edit2, Button2, Button3, Button4, ProgressBar1};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));

    // A file dropped anywhere on the window goes to Edit1, including on the boxes.
    setAcceptDrops(true);
    Edit1->setAcceptDrops(false);
    Edit2->setAcceptDrops(false);

    Connect(Button1, &TForm1::Button1Click);
    Connect(Button2, &TForm1::Button2Click);
    Connect(Button3, &TForm1::Button3Click);
    Connect(Button4, &TForm1::Button4Click);
    BuildTreeMenu();
}

void TForm1::BuildTreeMenu()
{
    TreeMenu = new QMenu(this);
    TreeMenu->setObjectName("TreeMenu");
    ExportSelectedAction = TreeMenu->addAction(QStringLiteral("导出选中项"));
    connect(ExportSelectedAction, &QAction::triggered, this, [this] { Guarded([this] { ExportSelectedClick(); }); });
    EncodingMenu = TreeMenu->addMenu(QStringLiteral("文件名编码"));
    auto* group = new QActionGroup(EncodingMenu);
    for (const std::string& name : TextCodec::KnownNames()) {
        QAction* action = EncodingMenu->addAction(QString::fromStdString(name));
        action->setCheckable(true);
        action->setChecked(name == "GBK");
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, text = action->text()] { Guarded([this, text] { EncodingClick(text); }); });
    }
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { TreeMenu->popup(TreeView1->viewport()->mapToGlobal(pos)); });
}

void TForm1::Connect(QPushButton* button, void (TForm1::*handler)())
{
    connect(button, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void TForm1::Guarded(const std::function<void()>& handler)
{
    RunHandler(dialogs_, this, handler);
    // A close confirmed during long work happens once the work has stopped.
    if (closeConfirmed_ && !busy_)
        close();
}

void TForm1::Yield()
{
    yield_.Tick();
}

void TForm1::FormCreate()
{
    ClearEntries(state_.EntryList);
    state_.LoadedArchive.clear();
    codec_ = std::make_unique<TextCodec>("GBK");
}

void TForm1::FormDestroy()
{
    ClearEntries(state_.EntryList);
}

void TForm1::FormCloseQuery(bool& canClose)
{
    canClose = dialogs_.Confirm(this, kTextReallyQuit, kCaptionNotice);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (closeConfirmed_) {
        // Asked once already; while the work winds down there is nothing to ask.
        if (busy_)
            event->ignore();
        else
            event->accept();
        return;
    }
    bool canClose = true;
    RunHandler(dialogs_, this, [&] { FormCloseQuery(canClose); });
    if (!canClose) {
        event->ignore();
        return;
    }
    closeConfirmed_ = true;
    if (busy_) {
        // The work stops at its next yield; the window closes after it.
        stopRequested_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

namespace {

// The local file a drag carries, if it carries one.
QString DroppedFile(const QMimeData* mime)
{
    const QList<QUrl> urls = mime ? mime->urls() : QList<QUrl>();
    return !urls.isEmpty() && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString file = DroppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    Edit1->setText(file);
    event->acceptProposedAction();
}

void TForm1::Button1Click()
{
    if (OpenDialog1.Execute(this))
        Edit1->setText(OpenDialog1.FileName);
}

void TForm1::Button2Click()
{
    if (const auto dir = dialogs_.SelectDirectory(this, kTextChooseExportDir))
        Edit2->setText(*dir);
}

void TForm1::Button3Click()
{
    const QString path = Edit1->text();
    if (path.isEmpty()) {
        dialogs_.ShowMessage(this, kTextWhichFile);
        return;
    }
    // The closing message is shown with the commands enabled again.
    const QString message = [&] {
        BusyScope busy(*this);
        const AnalysisResult result = AnalyseArchive(QFile::encodeName(path).toStdString(), state_);
        if (!result.Succeeded())
            return NotQovText(result);
        // A bar cannot end below zero, and one that ends at zero would spin.
        ProgressBar1->setRange(0, std::max(state_.EntryCount, 1));
        ProgressBar1->setValue(0);
        if (!RebuildTree())
            return QString();
        return AnalysedText(result);
    }();
    if (!message.isEmpty())
        dialogs_.ShowMessage(this, message);
}

void TForm1::Button4Click()
{
    RunExport(false);
}

void TForm1::ExportSelectedClick()
{
    RunExport(true);
}

void TForm1::RunExport(bool selectedOnly)
{
    BusyScope busy(*this);
    const QString source = Edit1->text();
    const QString target = Edit2->text();
    if (source.isEmpty() || target.isEmpty()) {
        dialogs_.ShowMessage(this, kTextBoxesEmpty);
        return;
    }
    const std::string dir = QFile::encodeName(target).toStdString();
    if (!DirectoryExists(dir)) {
        dialogs_.ShowMessage(this, kTextNoExportDir);
        return;
    }
    if (state_.LoadedArchive.empty() || QFile::encodeName(source).toStdString() != state_.LoadedArchive) {
        dialogs_.ShowMessage(this, kTextAnalyseFirst);
        return;
    }
    std::vector<int32_t> selection;
    if (selectedOnly) {
        const auto chosen = EntriesBelow(treeModel_->Nodes(), treeModel_->NodeOf(TreeView1->currentIndex()), state_, *codec_);
        if (!chosen) {
            dialogs_.ShowMessage(this, kTextSelectFirst);
            return;
        }
        selection = *chosen;
    }
    const bool all = !selectedOnly || selection.size() == state_.EntryList.size();
    ProgressBar1->setRange(0, std::max(all ? state_.EntryCount : int32_t(selection.size()), 1));
    ProgressBar1->setValue(0);
    ExportHooks hooks;
    hooks.Progress = [this](int32_t handled) { ProgressBar1->setValue(handled); };
    hooks.Yield = [this] { Yield(); };
    hooks.StopRequested = [this] { return stopRequested_; };
    ExportReport report;
    ExportOptions options;
    options.Only = all ? nullptr : &selection;
    try {
        ExportEntries(state_, dir, *codec_, hooks, report, options);
    } catch (const ArchiveChangedError&) {
        dialogs_.ShowMessage(this, ArchiveChangedText());
        return;
    } catch (const PlatformError&) {
        dialogs_.ShowError(this, ExportFailedText(DescribeError(std::current_exception()), report));
        return;
    }
    if (report.Stopped)
        return;
    dialogs_.ShowMessage(this, ExportedText(report));
}

void TForm1::EncodingClick(const QString& name)
{
    BusyScope busy(*this);
    codec_ = std::make_unique<TextCodec>(name.toStdString());
    if (!state_.LoadedArchive.empty())
        RebuildTree();
}

bool TForm1::RebuildTree()
{
    return BuildEntryTree(state_, *codec_, *treeModel_, *TreeView1, {[this] { Yield(); }, [this] { return stopRequested_; }});
}

}  // namespace qov
