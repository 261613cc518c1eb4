#pragma once
// The preview window on Qt: one entry's name, size, position and key, then
// its content as an image, as text (in a code page of the user's choice) or
// as bytes. One window, reused for each preview, beside the main window;
// it remembers where it was left, and whether pictures fit it.

#include "ui/Preview.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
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
    QPushButton* AsText;      // text and bytes, each read as the other
    QCheckBox* Fit;           // a picture fitted to the window, or pixel for pixel
    QStackedWidget* Content;  // one of the three below, or the problem
    QScrollArea* ImageArea;   // holds Image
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
    // Beside its owner, or where it was left the last time, inside a
    // screen's work area.
    void PlaceBesideOwner();

    TPreview preview_;
    THexModel* hexModel_;
};

}  // namespace qov
