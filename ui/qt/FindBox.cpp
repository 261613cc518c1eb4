#include "ui/qt/FindBox.h"

#include "platform/qt/Fonts.h"
#include "ui/Design.h"
#include "ui/Texts.h"
#include "ui/TreeFind.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace qov {

TQtFindBox::TQtFindBox(QWidget* owner, Step step, std::function<void()> closed)
    : QDialog(owner), step_(std::move(step)), closed_(std::move(closed))
{
    setObjectName("FindBox");
    setWindowTitle(QString::fromStdString(kFindTitle));
    setModal(false);
    auto* label = new QLabel(QString::fromStdString(kFindLabel), this);
    Text = new QLineEdit(this);
    Text->setObjectName("FindText");
    label->setBuddy(Text);
    Next = new QPushButton(QString::fromStdString(kFindNext), this);
    Previous = new QPushButton(QString::fromStdString(kFindPrevious), this);
    Next->setDefault(true);
    Next->setAutoDefault(true);
    Previous->setAutoDefault(false);
    InContent = new QCheckBox(QString::fromStdString(kFindInContent), this);
    InContent->setObjectName("FindInContent");
    Status = new QLabel(this);
    Status->setObjectName("FindStatus");
    Status->setTextFormat(Qt::PlainText);
    // As designed: the text to find across the top; below it what was
    // found, then the two directions.
    const TDesignedFindBox& d = kDesignedFindBox;
    setFont(DesignFont({QStringLiteral("宋体"), "SimSun"}, d.FontHeight));
    setFixedSize(d.Width, d.Height);
    const auto place = [](QWidget* w, const TDesignedFindBox::TRect& r) { w->setGeometry(r.Left, r.Top, r.Width, r.Height); };
    place(label, d.Label);
    place(Text, d.Text);
    place(InContent, d.InContent);
    place(Status, d.Status);
    place(Previous, d.Previous);
    place(Next, d.Next);
    connect(Next, &QPushButton::clicked, this, [this] { Find(true); });
    connect(Previous, &QPushButton::clicked, this, [this] { Find(false); });
    connect(Text, &QLineEdit::textChanged, this, [this] { Status->clear(); });
    connect(InContent, &QCheckBox::toggled, this, [this] { Status->clear(); });
    setTabOrder(Text, InContent);
    setTabOrder(InContent, Previous);
    setTabOrder(Previous, Next);
}

void TQtFindBox::Open()
{
    if (!placed_) {
        // Where the tree stays in view.
        const QWidget* owner = parentWidget();
        const QRect frame = owner->frameGeometry();
        const QRect area = owner->screen()->availableGeometry();
        // Before it is first shown the box has no frame yet: the main
        // window's stands for it, so that its title bar is counted and does
        // not come down over the main window's title.
        QSize extra = frameGeometry().size() - size();
        if (extra.isEmpty())
            extra = owner->frameGeometry().size() - owner->size();
        const TPlace place = FindBoxPlace({frame.x(), frame.y(), frame.width(), frame.height()}, width() + extra.width(),
                                          height() + extra.height(),
                                          {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
        move(place.X, place.Y);
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
    Text->setFocus(Qt::ShortcutFocusReason);
    Text->selectAll();
}

void TQtFindBox::Find(bool forward)
{
    const bool inContent = InContent->isChecked();
    // A search in the content may take a while; meanwhile the box says so.
    if (inContent && !Text->text().isEmpty())
        Status->setText(QString::fromStdString(kTextFindSearching));
    Status->setText(QString::fromStdString(step_(Text->text().toStdString(), forward, inContent)));
}

void TQtFindBox::reject()
{
    QDialog::reject();
    // The keys go back to the main window, not to whichever window the
    // window manager activates next (the preview, say).
    if (QWidget* owner = parentWidget())
        owner->activateWindow();
    if (closed_)
        closed_();
}

void TQtFindBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F3) {
        Find(!(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace qov
