#include "ui/qt/QtForm1.h"

#include "platform/TextCodec.h"
#include "platform/qt/Fonts.h"
#include "ui/Texts.h"
#include "ui/qt/EntryTree.h"
#include "ui/qt/PreviewWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

namespace qov {
namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The local file or folder a drag carries, if it carries one.
QString DroppedPath(const QMimeData* mime)
{
    const QList<QUrl> urls = mime ? mime->urls() : QList<QUrl>();
    return !urls.isEmpty() && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

}  // namespace

TQtForm1::TQtForm1(TDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    BuildLayout();
    form_ = std::make_unique<TForm1>(*this, dialogs);
}

TQtForm1::~TQtForm1() = default;

void TQtForm1::BuildLayout()
{
    setObjectName("Form1");
    setWindowTitle(Q(kTitle));
    setFixedSize(552, 383);
    move(144, 147);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DesignFont({"MS Sans Serif"}, 11));
    const QFont captionFont = DesignFont({QStringLiteral("宋体"), "SimSun"}, 14);

    const auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(name);
        w->setGeometry(left, top, width, height);
    };

    // Made in the order of the window's fields.
    Button1 = new QPushButton(Q(kButtonBrowse), this);
    place(Button1, "Button1", 496, 24, 41, 21);
    TreeView1 = new QTreeView(this);
    place(TreeView1, "TreeView1", 16, 136, 521, 177);
    Edit1 = new QLineEdit(this);
    place(Edit1, "Edit1", 16, 24, 473, 21);
    Edit2 = new QLineEdit(this);
    place(Edit2, "Edit2", 16, 64, 473, 21);
    Button2 = new QPushButton(Q(kButtonBrowse), this);
    place(Button2, "Button2", 496, 64, 41, 21);
    Label1 = new QLabel(Q(kLabel1), this);
    place(Label1, "Label1", 16, 8, 70, 14);
    Label2 = new QLabel(Q(kLabel2), this);
    place(Label2, "Label2", 16, 48, 70, 14);
    Button3 = new QPushButton(Q(kButtonAnalyse), this);
    place(Button3, "Button3", 168, 336, 75, 25);
    Button4 = new QPushButton(Q(kButtonExport), this);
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

    // Tab order: Edit1, Button1, TreeView1, Edit2, Button2, Button3, Button4, ProgressBar1.
    QWidget* order[] = {Edit1, Button1, TreeView1, Edit2, Button2, Button3, Button4, ProgressBar1};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (size_t i = 0; i < std::size(kFocusableControls); ++i)
        controls_[size_t(kFocusableControls[i])] = order[i];

    // Drops are taken by the window, whatever they land on.
    setAcceptDrops(true);
    Edit1->setAcceptDrops(false);
    Edit2->setAcceptDrops(false);

    connect(Button1, &QPushButton::clicked, this, [this] { form_->Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { form_->Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { form_->Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { form_->Button4Click(); });
    BuildTreeMenu();
}

void TQtForm1::BuildTreeMenu()
{
    TreeMenu = new QMenu(this);
    TreeMenu->setObjectName("TreeMenu");
    PreviewAction = TreeMenu->addAction(Q(kMenuPreview));
    connect(PreviewAction, &QAction::triggered, this, [this] { form_->PreviewClick(); });
    ExportSelectedAction = TreeMenu->addAction(Q(kMenuExportSelected));
    connect(ExportSelectedAction, &QAction::triggered, this, [this] { form_->ExportSelectedClick(); });
    EncodingMenu = TreeMenu->addMenu(Q(kMenuEncoding));
    auto* group = new QActionGroup(EncodingMenu);
    for (const std::string& name : TextCodec::KnownNames()) {
        QAction* action = EncodingMenu->addAction(Q(name));
        action->setCheckable(true);
        action->setChecked(name == "GBK");
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, name] { form_->EncodingClick(name); });
    }
    // Double click or Enter on a file's node previews it.
    connect(TreeView1, &QAbstractItemView::activated, this, [this] { form_->TreeNodeActivated(); });
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { TreeMenu->popup(TreeView1->viewport()->mapToGlobal(pos)); });
}

void TQtForm1::OpenArguments(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return;
    const std::string path = arguments[1].toStdString();
    QTimer::singleShot(0, this, [this, path] { form_->OpenAtStart(path); });
}

QWidget* TQtForm1::WidgetOf(TControl control) const
{
    return controls_[size_t(control)];
}

std::string TQtForm1::Text(TControl edit) const
{
    return static_cast<QLineEdit*>(WidgetOf(edit))->text().toStdString();
}

void TQtForm1::SetText(TControl edit, const std::string& text)
{
    static_cast<QLineEdit*>(WidgetOf(edit))->setText(Q(text));
}

void TQtForm1::SetProgress(int position, int maximum)
{
    ProgressBar1->setRange(0, maximum);
    ProgressBar1->setValue(position);
}

void TQtForm1::ShowTree(TTreeNodes nodes)
{
    treeModel_->Replace(std::move(nodes));
    TreeView1->expandAll();
    TreeView1->scrollToTop();
}

std::optional<std::vector<std::u16string>> TQtForm1::CurrentNodePath() const
{
    const TNodeId node = treeModel_->NodeOf(TreeView1->currentIndex());
    if (node <= TTreeNodes::kTop)
        return std::nullopt;
    return PathOf(treeModel_->Nodes(), node);
}

void TQtForm1::SetCommandsEnabled(bool enabled)
{
    Button3->setEnabled(enabled);
    Button4->setEnabled(enabled);
    ExportSelectedAction->setEnabled(enabled);
    PreviewAction->setEnabled(enabled);
    EncodingMenu->setEnabled(enabled);
}

TControl TQtForm1::Focused() const
{
    const QWidget* focused = focusWidget();
    for (TControl c : kFocusableControls)
        if (focused && focused == WidgetOf(c))
            return c;
    return TControl::None;
}

void TQtForm1::Focus(TControl control)
{
    if (QWidget* w = WidgetOf(control))
        w->setFocus(Qt::OtherFocusReason);
}

void TQtForm1::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TQtForm1::ShowPreview(const TPreview& preview)
{
    if (!Preview)
        Preview = new TQtPreview(this);
    Preview->Show(preview);
    Preview->show();
    Preview->raise();
    Preview->activateWindow();
}

void TQtForm1::Close()
{
    close();
}

void TQtForm1::closeEvent(QCloseEvent* event)
{
    if (form_->FormCloseQuery()) {
        if (Preview)
            Preview->close();
        event->accept();
    }
    else
        event->ignore();
}

void TQtForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TQtForm1::dropEvent(QDropEvent* event)
{
    const QString path = DroppedPath(event->mimeData());
    if (path.isEmpty())
        return;
    const bool onEdit2 = Edit2->geometry().contains(event->position().toPoint());
    form_->FilesDropped(path.toStdString(), onEdit2);
    event->acceptProposedAction();
}

}  // namespace qov
