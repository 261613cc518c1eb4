#include "ui/qt/QtForm1.h"

#include "platform/TextCodec.h"
#include "platform/qt/Application.h"
#include "platform/qt/Fonts.h"
#include "ui/Design.h"
#include "ui/Texts.h"
#include "ui/qt/EntryTree.h"
#include "ui/qt/FindBox.h"
#include "ui/qt/Outside.h"
#include "ui/qt/PreviewWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QShortcut>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace qov {
namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The local files and folders a drag carries.
std::vector<std::string> DroppedPaths(const QMimeData* mime)
{
    std::vector<std::string> paths;
    for (const QUrl& url : mime ? mime->urls() : QList<QUrl>())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

}  // namespace

TQtForm1::TQtForm1(TDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    BuildLayout();
    fileWatch_ = std::make_unique<TQtFileWatch>();
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    form_ = std::make_unique<TForm1>(*this, dialogs);
    CommandsChanged();
}

TQtForm1::~TQtForm1()
{
    // The behaviour first: a picture still decoding stops before the
    // window it would be shown in goes.
    form_.reset();
}

void TQtForm1::BuildLayout()
{
    setObjectName("Form1");
    setWindowTitle(Q(kTitle));
    setFixedSize(kDesignedWindow.ClientWidth, kDesignedWindow.ClientHeight);
    move(kDesignedWindow.Left, kDesignedWindow.Top);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DesignFont({"MS Sans Serif"}, kDesignedWindow.WindowFontHeight));
    const QFont captionFont = DesignFont({QStringLiteral("宋体"), "SimSun"}, kDesignedWindow.CaptionFontHeight);

    // The designed controls, each where the design puts it.
    for (const TDesignedControl& d : kDesignedControls) {
        const QString caption = d.Caption ? Q(*d.Caption) : QString();
        QWidget* w = nullptr;
        switch (d.Kind) {
        case TDesignKind::Label: w = new QLabel(caption, this); break;
        case TDesignKind::Edit: w = new QLineEdit(this); break;
        case TDesignKind::Button: w = new QPushButton(caption, this); break;
        case TDesignKind::Tree: w = new TEntryTreeView(this); break;
        case TDesignKind::Progress: w = new QProgressBar(this); break;
        }
        w->setObjectName(d.Name);
        w->setGeometry(d.Left, d.Top, d.Width, d.Height);
        if (d.Font == TDesignFont::Caption)
            w->setFont(captionFont);
        if (d.Control != TControl::None)
            controls_[size_t(d.Control)] = w;
    }
    Label1 = findChild<QLabel*>("Label1");
    Label2 = findChild<QLabel*>("Label2");
    Edit1 = findChild<QLineEdit*>("Edit1");
    Edit2 = findChild<QLineEdit*>("Edit2");
    Button1 = findChild<QPushButton*>("Button1");
    Button2 = findChild<QPushButton*>("Button2");
    Button3 = findChild<QPushButton*>("Button3");
    Button4 = findChild<QPushButton*>("Button4");
    TreeView1 = static_cast<TEntryTreeView*>(findChild<QAbstractItemView*>("TreeView1"));
    ProgressBar1 = findChild<QProgressBar*>("ProgressBar1");

    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);

    treeModel_ = new TEntryTreeModel(this);
    TreeView1->setModel(treeModel_);
    TreeView1->setIndentation(kDesignedWindow.TreeIndent);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Tab order: the designed one.
    for (size_t i = 0; i + 1 < std::size(kFocusableControls); ++i)
        setTabOrder(controls_[size_t(kFocusableControls[i])], controls_[size_t(kFocusableControls[i + 1])]);

    // Drops are taken by the window, whatever they land on.
    setAcceptDrops(true);
    Edit1->setAcceptDrops(false);
    Edit2->setAcceptDrops(false);

    connect(Button1, &QPushButton::clicked, this, [this] { form_->Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { form_->Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { form_->Run(TCommand::Analyse); });
    connect(Button4, &QPushButton::clicked, this, [this] { form_->Run(TCommand::Export); });
    BuildTreeMenu();
}

void TQtForm1::BuildTreeMenu()
{
    TreeMenu = new QMenu(this);
    TreeMenu->setObjectName("TreeMenu");
    for (const TDesignedMenuItem& item : kTreeMenu) {
        if (item.Command == TCommand::Encoding || item.Command == TCommand::Language) {
            QMenu* submenu = TreeMenu->addMenu(QString());
            (item.Command == TCommand::Encoding ? EncodingMenu : LanguageMenu) = submenu;
            menuItems_[item.Command] = submenu->menuAction();
            continue;
        }
        QAction* action = TreeMenu->addAction(QString());
        menuItems_[item.Command] = action;
        connect(action, &QAction::triggered, this, [this, command = item.Command] { form_->Run(command); });
        switch (item.Command) {
        case TCommand::Preview: PreviewAction = action; break;
        case TCommand::Find: FindAction = action; break;
        case TCommand::FindNext: FindNextAction = action; break;
        case TCommand::Replace: ReplaceAction = action; break;
        case TCommand::Compare: CompareAction = action; break;
        case TCommand::OpenWith: OpenWithAction = action; break;
        case TCommand::PackLike: PackLikeAction = action; break;
        case TCommand::ExportSelected: ExportSelectedAction = action; break;
        case TCommand::ExportConverted: ExportConvertedAction = action; break;
        case TCommand::AddFiles: AddFilesAction = action; break;
        case TCommand::Remove: RemoveAction = action; break;
        case TCommand::Rename: RenameAction = action; break;
        case TCommand::OpenExportDir: OpenExportDirAction = action; break;
        default: break;
        }
    }
    auto* group = new QActionGroup(EncodingMenu);
    for (const std::string& name : TextCodec::KnownNames()) {
        QAction* action = EncodingMenu->addAction(Q(name));
        action->setCheckable(true);
        action->setChecked(name == "GBK");
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, name] { form_->Run(TCommand::Encoding, name); });
    }
    auto* languages = new QActionGroup(LanguageMenu);
    for (const TDesignedLanguage& language : kLanguages) {
        QAction* action = LanguageMenu->addAction(Q(*language.Caption));
        action->setObjectName(QString::fromStdString("Language-" + LanguageCode(language.Language)));
        action->setCheckable(true);
        languages->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, code = LanguageCode(language.Language)] { form_->Run(TCommand::Language, code); });
    }
    SetTexts();
    // Double click or Enter on a file's node previews it; not "activated",
    // which some desktops give for a single click.
    connect(TreeView1, &QAbstractItemView::doubleClicked, this, [this] { form_->TreeNodeActivated(); });
    // The preview, while open, shows what the tree chooses.
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { form_->TreeSelectionChanged(); });
    // The commands of one node are off while several are chosen, and on again.
    connect(TreeView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { CommandsChanged(); });
    TreeView1->installEventFilter(this);
    TreeView1->DragStarted = [this] { DragOut(); };
    // Ctrl+F opens the find box, F3 and Shift+F3 step through its matches.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { form_->Run(TCommand::Find); });
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, this, [this] { form_->Run(TCommand::FindNext); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(previous, &QShortcut::activated, this, [this] { FindNext(false); });
    // A text edited in place is taken once the editor has closed: the
    // rename writes the archive and shows a new tree.
    treeModel_->Edited = [this](TNodeId node, const std::string& text) {
        QTimer::singleShot(0, this, [this, node, text] { form_->NodeTextEdited(node, text); });
    };
    // Whether the export folder is there is asked as the menu opens.
    connect(TreeMenu, &QMenu::aboutToShow, this, [this] { CommandsChanged(); });
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { TreeMenu->popup(TreeView1->viewport()->mapToGlobal(pos)); });
}

void TQtForm1::SetTexts()
{
    for (const TDesignedControl& d : kDesignedControls) {
        if (!d.Caption)
            continue;
        if (auto* w = findChild<QWidget*>(d.Name))
            w->setGeometry(d.Left, d.Top, WidthIn(d, Language()), d.Height);
        if (auto* label = findChild<QLabel*>(d.Name))
            label->setText(Q(*d.Caption));
        else if (auto* button = findChild<QPushButton*>(d.Name))
            button->setText(Q(*d.Caption));
    }
    for (const TDesignedMenuItem& item : kTreeMenu) {
        QString caption = Q(*item.Caption);
        if (item.Shortcut)
            caption += "\t" + QString::fromLatin1(item.Shortcut);
        menuItems_[item.Command]->setText(caption);
    }
    for (QAction* action : LanguageMenu->actions())
        action->setChecked(action->objectName() == QString::fromStdString("Language-" + LanguageCode(Language())));
}

void TQtForm1::LanguageChanged()
{
    SetTexts();
    TApplication::UseChineseStandardTexts(Language() == TLanguage::Chinese);
    // A comparison's marks in front of the nodes' names.
    TreeView1->viewport()->update();
    // The find box is made again in the new language, where it stood.
    if (FindBox) {
        const bool shown = FindBox->isVisible();
        delete std::exchange(FindBox, nullptr);
        if (shown)
            OpenFindBox();
    }
    if (Preview) {
        Preview->setWindowTitle(Q(kPreviewTitle));
        Preview->Fit->setText(Q(kPreviewFit));
    }
}

void TQtForm1::OpenArguments(const QStringList& arguments)
{
    std::vector<std::string> paths;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        paths.push_back(arguments[i].toStdString());
    if (!paths.empty())
        QTimer::singleShot(0, this, [this, paths] { form_->OpenAtStart(paths); });
}

void TQtForm1::OpenFindBox()
{
    if (!FindBox)
        FindBox = new TQtFindBox(
            this,
            [this](const std::string& text, bool forward, bool inContent) {
                return form_->FindStep(text, forward, inContent);
            },
            [this] { form_->FindClosed(); });
    FindBox->Open();
}

void TQtForm1::FindNext(bool forward)
{
    if (FindBox)
        FindBox->Find(forward);
    else
        OpenFindBox();
}

bool TQtForm1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == TreeView1 && type == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        // Shift+Enter opens the chosen file with another program.
        if ((press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter)
            && press->modifiers() == Qt::ShiftModifier) {
            form_->Run(TCommand::OpenWith);
            return true;
        }
        if ((press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) && TreeView1->currentIndex().isValid()) {
            form_->TreeNodeActivated();
            return true;
        }
        // Delete removes the chosen nodes, F2 renames the one chosen in
        // place: in the tree alone, the boxes keep their keys.
        if (press->modifiers() == Qt::NoModifier && (press->key() == Qt::Key_Delete || press->key() == Qt::Key_F2)) {
            form_->Run(press->key() == Qt::Key_Delete ? TCommand::Remove : TCommand::Rename);
            return true;
        }
        // The menu key and Shift+F10 open the tree's menu at the chosen
        // entry, as a right click does (the system does it on Windows).
        if (press->key() == Qt::Key_Menu || (press->key() == Qt::Key_F10 && press->modifiers() == Qt::ShiftModifier)) {
            TreeView1->scrollTo(TreeView1->currentIndex());
            const QRect item = TreeView1->visualRect(TreeView1->currentIndex());
            TreeMenu->popup(TreeView1->viewport()->mapToGlobal(item.isValid() ? item.center() : QPoint(0, 0)));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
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

void TQtForm1::ShowTree(std::shared_ptr<const TTreeNodes> nodes)
{
    ShowEntryTree(std::move(nodes), *treeModel_, *TreeView1);
}

std::optional<TNodeId> TQtForm1::CurrentNode() const
{
    const TNodeId node = treeModel_->NodeOf(TreeView1->currentIndex());
    if (node <= TTreeNodes::kTop)
        return std::nullopt;
    return node;
}

std::vector<TNodeId> TQtForm1::ChosenNodes() const
{
    return TreeView1->ChosenNodes();
}

bool TQtForm1::SeveralChosen() const
{
    return TreeView1->SeveralChosen();
}

void TQtForm1::EditNodeText(TNodeId node)
{
    const QModelIndex index = treeModel_->IndexOf(node);
    TreeView1->setFocus(Qt::OtherFocusReason);
    TreeView1->scrollTo(index);
    TreeView1->edit(index);
}

void TQtForm1::SelectNode(TNodeId node)
{
    const QModelIndex index = treeModel_->IndexOf(node);
    TreeView1->setCurrentIndex(index);
    TreeView1->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TQtForm1::SetCaption(const std::string& text)
{
    setWindowTitle(Q(text));
}

void TQtForm1::CommandsChanged()
{
    if (!form_)
        return;
    // A button turned off would pass the focus along the tab chain, to Edit1
    // in the end: while it is off the focus rests nowhere, and comes back
    // where it was once the work is done.
    for (QPushButton* button : {Button3, Button4}) {
        const bool on = form_->CommandOn(button == Button3 ? TCommand::Analyse : TCommand::Export);
        if (!on && focusWidget() == button)
            button->clearFocus();
        button->setEnabled(on);
    }
    for (const auto& [command, action] : menuItems_)
        action->setEnabled(form_->CommandOn(command));
    EncodingMenu->setEnabled(form_->CommandOn(TCommand::Encoding));
    LanguageMenu->setEnabled(form_->CommandOn(TCommand::Language));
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

void TQtForm1::ShowPreview(TPreview preview, bool inFront)
{
    if (!Preview) {
        Preview = new TQtPreview(this);
        Preview->Closed = [this] {
            if (form_)
                form_->PreviewClosed();
        };
    }
    Preview->Show(std::move(preview));
    // The keys stay in the tree: the preview takes them when it is clicked.
    const bool wasActive = isActiveWindow();
    Preview->setAttribute(Qt::WA_ShowWithoutActivating, true);
    Preview->show();
    if (inFront)
        Preview->raise();
    // Some platforms activate a window they show whatever it asks (the
    // activation comes through the event loop): the main window asks for
    // it back after that.
    if (wasActive)
        activateWindow();
}

bool TQtForm1::OpenFolder(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}

void TQtForm1::PreviewDecoded(TPreview preview)
{
    if (Preview && Preview->isVisible())
        Preview->Show(std::move(preview));
}

void TQtForm1::Post(std::function<void()> task)
{
    QMetaObject::invokeMethod(this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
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
        if (FindBox)
            FindBox->close();
        event->accept();
    }
    else
        event->ignore();
}

bool TQtForm1::OpenWithSystem(const std::string& path)
{
    return OpenUrl(QUrl::fromLocalFile(Q(path)));
}

TFileWatch& TQtForm1::FileWatch()
{
    return *fileWatch_;
}

void TQtForm1::DragOut()
{
    const std::vector<std::string> paths = form_->DragOut();
    // Written while the button was held: one let go meanwhile dropped nothing.
    if (paths.empty() || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    auto* drag = new QDrag(TreeView1);
    drag->setMimeData(DragMimeData(paths).release());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void TQtForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedPaths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TQtForm1::dropEvent(QDropEvent* event)
{
    const std::vector<std::string> paths = DroppedPaths(event->mimeData());
    if (paths.empty())
        return;
    const QPoint at = event->position().toPoint();
    if (TreeView1->geometry().contains(at)) {
        // On a node of the tree: added below it (the top, in the tree's empty part).
        const QModelIndex index = TreeView1->indexAt(TreeView1->viewport()->mapFrom(this, at));
        form_->FilesDroppedOnNode(paths, index.isValid() ? treeModel_->NodeOf(index) : TTreeNodes::kTop);
    } else {
        form_->FilesDropped(paths, Edit2->geometry().contains(at));
    }
    event->acceptProposedAction();
}

}  // namespace qov
