#include "ui/qt/FindBox.h"

#include "ui/Texts.h"
#include "ui/TreeFind.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace qov {

TQtFindBox::TQtFindBox(QWidget* owner, Step step) : QDialog(owner), step_(std::move(step))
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
    Status = new QLabel(this);
    Status->setObjectName("FindStatus");
    Status->setTextFormat(Qt::PlainText);
    Text->setMinimumWidth(240);
    Status->setMinimumWidth(150);
    // The text to find across the top; below it what was found, then the
    // two directions.
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(Text, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Status, 1);
    bottom->addWidget(Previous);
    bottom->addWidget(Next);
    layout->addLayout(top);
    layout->addLayout(bottom);
    connect(Next, &QPushButton::clicked, this, [this] { Find(true); });
    connect(Previous, &QPushButton::clicked, this, [this] { Find(false); });
    connect(Text, &QLineEdit::textChanged, this, [this] { Status->clear(); });
}

void TQtFindBox::Open()
{
    if (!placed_) {
        // Where the tree stays in view.
        adjustSize();
        const QWidget* owner = parentWidget();
        const QRect frame = owner->frameGeometry();
        const QRect area = owner->screen()->availableGeometry();
        const QSize extra = frameGeometry().size() - size();
        const TPlace place = FindBoxPlace({frame.x(), frame.y(), frame.width(), frame.height()}, width() + extra.width(),
                                          height() + extra.height(), area.left(), area.top(), area.right() + 1,
                                          area.bottom() + 1);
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
    Status->setText(QString::fromStdString(step_(Text->text().toStdString(), forward)));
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
