#pragma once
// The find box of the Qt window: a small window of its own beside the main
// one (the designed controls stay as they are), with the text to find, the
// two directions, 在内容中查找 and what the last step found. Enter and F3
// find the next match, Shift+F3 the one before, Escape closes it (and says
// so), the keys back in the main window.

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qov {

class TQtFindBox : public QDialog {
public:
    // `step` finds the next (forward) or previous match of a text and says
    // what it found.
    // `inContent`: 在内容中查找 is ticked.
    using Step = std::function<std::string(const std::string& text, bool forward, bool inContent)>;
    // `closed` is called once the box is closed (Escape, or its close button).
    TQtFindBox(QWidget* owner, Step step, std::function<void()> closed);

    // Shown and in front, the text chosen to be typed over.
    void Open();
    // A step from the main window's F3 or Shift+F3.
    void Find(bool forward);

    QLineEdit* Text;
    QCheckBox* InContent;
    QPushButton* Next;
    QPushButton* Previous;
    QLabel* Status;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Step step_;
    std::function<void()> closed_;
    bool placed_ = false;
};

}  // namespace qov
