#pragma once
// The find box of the Qt window: a small window of its own beside the main
// one (the designed controls stay as they are), with the text to find, the
// two directions and what the last step found. Enter and F3 find the next
// match, Shift+F3 the one before, Escape closes it.

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qov {

class TQtFindBox : public QDialog {
public:
    // `step` finds the next (forward) or previous match of a text and says
    // what it found.
    using Step = std::function<std::string(const std::string& text, bool forward)>;
    TQtFindBox(QWidget* owner, Step step);

    // Shown and in front, the text chosen to be typed over.
    void Open();
    // A step from the main window's F3 or Shift+F3.
    void Find(bool forward);

    QLineEdit* Text;
    QPushButton* Next;
    QPushButton* Previous;
    QLabel* Status;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Step step_;
    bool placed_ = false;
};

}  // namespace qov
