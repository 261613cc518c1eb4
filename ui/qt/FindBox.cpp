#include "ui/qt/FindBox.h"

#include "ui/Texts.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qov {

TQtFindBox::TQtFindBox(QWidget* owner, Step step) : QDialog(owner), step_(std::move(step))
{
    setObjectName("FindBox");
    setWindowTitle(QString::fromStdString(kFindTitle));
    setModal(false);
    auto* layout = new QGridLayout(this);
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
    Status->setMinimumWidth(220);
    layout->addWidget(label, 0, 0);
    layout->addWidget(Text, 0, 1, 1, 2);
    layout->addWidget(Status, 1, 0, 1, 1);
    layout->addWidget(Previous, 1, 1);
    layout->addWidget(Next, 1, 2);
    connect(Next, &QPushButton::clicked, this, [this] { Find(true); });
    connect(Previous, &QPushButton::clicked, this, [this] { Find(false); });
    connect(Text, &QLineEdit::textChanged, this, [this] { Status->clear(); });
}

void TQtFindBox::Open()
{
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
