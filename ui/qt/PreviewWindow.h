#pragma once
// The preview window on Qt: one entry's name, size, position and key, then
// its content as an image, as text (in a code page of the user's choice) or
// as bytes. One window, reused for each preview.

#include "ui/Preview.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace qov {

class TFittedImage;
class THexModel;

class TQtPreview : public QWidget {
public:
    explicit TQtPreview(QWidget* owner);
    ~TQtPreview() override;

    // Shows `preview` instead of what was shown.
    void Show(TPreview preview);
    // Told when the window is closed.
    std::function<void()> Closed;

    QLabel* Summary;
    QComboBox* Encoding;      // the code page of a text, or of bytes read as one
    QPushButton* AsText;      // over the hex dump: read the bytes as text
    QStackedWidget* Content;  // one of the three below, or the problem
    TFittedImage* Image;
    QPlainTextEdit* Text;
    QListView* Hex;
    QLabel* Problem;

protected:
    // Escape closes the preview, as a dialog's would.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowText();
    void ShowBytes();
    // Placed by its owner, inside the work area of the owner's screen.
    void PlaceBesideOwner();

    TPreview preview_;
    THexModel* hexModel_;
};

}  // namespace qov
