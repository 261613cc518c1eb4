#include "ui/qt/PreviewWindow.h"

#include "ui/Design.h"
#include "ui/Texts.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractListModel>
#include <QCheckBox>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollArea>
#include <QComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <QStyle>
#include <QVBoxLayout>

namespace qov {

// A picture, fitted to the room it has (small ones enlarged with sharp
// pixels, large ones scaled down smoothly) or pixel for pixel, over a
// checkerboard where it is transparent. It keeps the decoded pixels
// themselves (premultiplied, as Qt scales them without a copy) and a copy
// only the size it is drawn at.
class TFittedImage : public QWidget {
public:
    explicit TFittedImage(QWidget* parent) : QWidget(parent) { setMinimumSize(1, 1); }

    // `premultiplied`: in RGBA order (TPixelOrder::Rgba).
    void SetImage(TImage premultiplied, bool transparent)
    {
        image_ = QImage();
        scaled_ = QPixmap();
        transparent_ = transparent;
        pixels_ = std::move(premultiplied.Rgba);
        if (!pixels_.empty())
            image_ = QImage(pixels_.data(), premultiplied.Width, premultiplied.Height,
                            qsizetype(premultiplied.Width) * 4, QImage::Format_RGBA8888_Premultiplied);
        SetFit(fit_);
    }
    void SetFit(bool fit)
    {
        fit_ = fit;
        // Pixel for pixel, the scroll area around it scrolls what is larger.
        setMinimumSize(fit_ || image_.isNull() ? QSize(1, 1) : image_.size());
        update();
    }
    const QImage& Image() const { return image_; }
    // Where the picture is drawn, in this widget.
    QRect Shown() const
    {
        const TImageScale scale = ShownImage(image_.width(), image_.height(), width(), height(), fit_);
        return {(width() - scale.Width) / 2, (height() - scale.Height) / 2, scale.Width, scale.Height};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull())
            return;
        const QRect shown = Shown();
        if (shown.isEmpty())
            return;
        QPainter painter(this);
        if (transparent_) {
            const int cell = kDesignedPreview.CheckerCell;
            QPixmap board(2 * cell, 2 * cell);
            board.fill(QColor::fromRgb(kDesignedPreview.CheckerDark));
            QPainter boardPainter(&board);
            for (const QPoint at : {QPoint(0, 0), QPoint(cell, cell)})
                boardPainter.fillRect(QRect(at, QSize(cell, cell)), QColor::fromRgb(kDesignedPreview.CheckerLight));
            boardPainter.end();
            painter.setBrushOrigin(shown.topLeft());
            painter.fillRect(shown, QBrush(board));
        }
        if (scaled_.size() != shown.size()) {
            const bool sharp = ShownImage(image_.width(), image_.height(), width(), height(), fit_).Sharp;
            scaled_ = QPixmap::fromImage(image_.scaled(shown.size(), Qt::IgnoreAspectRatio,
                                                       sharp ? Qt::FastTransformation : Qt::SmoothTransformation));
        }
        painter.drawPixmap(shown.topLeft(), scaled_);
    }

private:
    std::vector<uint8_t> pixels_;
    QImage image_;  // over pixels_
    QPixmap scaled_;  // as last drawn
    bool transparent_ = false;
    bool fit_ = true;
};

// The lines of a hex dump, each made when it is shown.
class THexModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void SetData(const std::string* data)
    {
        beginResetModel();
        data_ = data;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !data_ ? 0 : int(HexLineCount(*data_));
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !data_ || !index.isValid())
            return {};
        return QString::fromLatin1(HexLine(*data_, size_t(index.row())));
    }

private:
    const std::string* data_ = nullptr;
};

TQtPreview::TQtPreview(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName("PreviewWindow");
    setWindowTitle(QString::fromStdString(kPreviewTitle));
    resize(kDesignedPreview.Width, kDesignedPreview.Height);

    Summary = new QLabel(this);
    Summary->setObjectName("PreviewSummary");
    Summary->setTextFormat(Qt::PlainText);
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Summary->setWordWrap(true);
    Encoding = new QComboBox(this);
    Encoding->setObjectName("PreviewEncoding");
    for (const std::string& name : PreviewEncodings())
        Encoding->addItem(QString::fromStdString(name));
    AsText = new QPushButton(QString::fromStdString(kPreviewAsText), this);
    AsText->setObjectName("PreviewAsText");
    Fit = new QCheckBox(QString::fromStdString(kPreviewFit), this);
    Fit->setObjectName("PreviewFit");
    Fit->setChecked(RememberedPreviewFit());

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Content = new QStackedWidget(this);
    ImageArea = new QScrollArea(Content);
    ImageArea->setObjectName("PreviewImage");
    ImageArea->setWidgetResizable(true);
    ImageArea->setFrameShape(QFrame::NoFrame);
    Image = new TFittedImage(ImageArea);
    Image->SetFit(Fit->isChecked());
    ImageArea->setWidget(Image);
    Text = new QPlainTextEdit(Content);
    Text->setObjectName("PreviewText");
    Text->setReadOnly(true);
    Hex = new QListView(Content);
    Hex->setObjectName("PreviewHex");
    Hex->setFont(fixed);
    Hex->setUniformItemSizes(true);
    Hex->setSelectionMode(QAbstractItemView::ExtendedSelection);
    hexModel_ = new THexModel(Hex);
    Hex->setModel(hexModel_);
    Problem = new QLabel(Content);
    Problem->setObjectName("PreviewProblem");
    Problem->setAlignment(Qt::AlignCenter);
    Problem->setWordWrap(true);
    for (QWidget* w : std::initializer_list<QWidget*>{ImageArea, Text, Hex, Problem})
        Content->addWidget(w);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(Summary, 1);
    top->addWidget(Fit, 0, Qt::AlignTop);
    top->addWidget(AsText, 0, Qt::AlignTop);
    top->addWidget(Encoding, 0, Qt::AlignTop);
    layout->addLayout(top);
    layout->addWidget(Content, 1);

    // Text in the code page chosen, whether it was taken for text or bytes.
    connect(Encoding, &QComboBox::currentTextChanged, this, [this] {
        if (Content->currentWidget() == Text)
            ShowText();
    });
    // Text and bytes, back and forth.
    connect(AsText, &QPushButton::clicked, this, [this] {
        if (Content->currentWidget() == Text)
            ShowBytes();
        else
            ShowText();
    });
    connect(Fit, &QCheckBox::toggled, this, [this](bool fit) {
        Image->SetFit(fit);
        RememberPreviewFit(fit);
    });
}

void TQtPreview::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TQtPreview::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Where it stood, and how large, for the next time it opens: the
    // frame's corner and the client's size (Qt knows the frame's size only
    // once the window is shown).
    if (isVisible()) {
        const QRect frame = frameGeometry();
        RememberPreviewPlace({frame.x(), frame.y(), width(), height()});
    }
    // Nothing of the entry is kept while closed.
    hexModel_->SetData(nullptr);
    Image->SetImage({}, false);
    Text->clear();
    preview_ = {};
    if (Closed)
        Closed();
}

TQtPreview::~TQtPreview() = default;

void TQtPreview::Show(TPreview preview)
{
    hexModel_->SetData(nullptr);
    Image->SetImage({}, false);
    preview_ = std::move(preview);
    Text->clear();
    TPreviewContent content = PreviewContent(preview_, TPixelOrder::Rgba);
    Encoding->setVisible(content.ReadAs);
    AsText->setVisible(content.ReadAs);
    Fit->setVisible(content.Shows == TPreviewContent::TShows::Picture);
    {
        const QSignalBlocker quiet(Encoding);
        const int at = Encoding->findText(QString::fromStdString(content.CodePage));
        Encoding->setCurrentIndex(at >= 0 ? at : 0);
    }
    switch (content.Shows) {
    case TPreviewContent::TShows::Message:
        Problem->setText(QString::fromStdString(content.Message));
        Content->setCurrentWidget(Problem);
        break;
    case TPreviewContent::TShows::Picture:
        Image->SetImage(std::move(content.Picture), content.Transparent);
        Content->setCurrentWidget(ImageArea);
        break;
    case TPreviewContent::TShows::Text: ShowText(); break;
    case TPreviewContent::TShows::Bytes: ShowBytes(); break;
    }
    Summary->setText(QString::fromStdString(content.Summary));
    PlaceBesideOwner();
}

void TQtPreview::PlaceBesideOwner()
{
    QWidget* owner = parentWidget();
    if (!owner || isVisible())
        return;
    const QScreen* screen = owner->screen();
    if (!screen)
        return;
    const auto areaOf = [](const QScreen* s) {
        const QRect area = s->availableGeometry();
        return TArea{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    };
    std::vector<TArea> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.push_back(areaOf(s));
    // The frame's own size: what the system adds around the client area.
    const QRect frame = frameGeometry();
    const int frameExtraWidth = frame.width() - width();
    const int frameExtraHeight = frame.height() - height();
    const QRect ownerFrame = owner->frameGeometry();
    // Wide enough for a line of the dump (Qt's pixels are 96-dpi ones).
    const int hexLine = Hex->fontMetrics().horizontalAdvance(QString::fromLatin1(HexLine(std::string(kHexLineBytes, 'W'), 0)));
    const int hexExtra = 2 * Hex->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    std::optional<TPlace> remembered = RememberedPreviewPlace();
    if (remembered) {
        remembered->Width += frameExtraWidth;
        remembered->Height += frameExtraHeight;
    }
    const TPlace place = PreviewPlace({ownerFrame.x(), ownerFrame.y(), ownerFrame.width(), ownerFrame.height()},
                                      PreviewClientWidth(96, hexLine, hexExtra) + frameExtraWidth,
                                      kDesignedPreview.Height + frameExtraHeight,
                                      {0, 0, kDesignedPreview.MinWidth, kDesignedPreview.MinHeight}, areaOf(screen),
                                      remembered, screens);
    resize(place.Width - frameExtraWidth, place.Height - frameExtraHeight);
    move(place.X, place.Y);
}

void TQtPreview::ShowText()
{
    const std::string encoding = Encoding->currentText().toStdString();
    Text->setPlainText(QString::fromStdString(PreviewText(preview_.Data, encoding)));
    Content->setCurrentWidget(Text);
    AsText->setText(QString::fromStdString(TextBytesToggleCaption(true)));
    // Found by a search in the content: the place found chosen, in view.
    if (const auto place = MatchInText(preview_, encoding)) {
        const QTextBlock line = Text->document()->findBlockByNumber(int(place->Line));
        if (line.isValid()) {
            // Positions in UTF-16 units, as the place counts them.
            const int end = line.position() + line.length() - 1;
            const int from = std::min(line.position() + int(place->Column), end);
            QTextCursor cursor(Text->document());
            cursor.setPosition(from);
            cursor.setPosition(std::min(from + int(place->Length), end), QTextCursor::KeepAnchor);
            Text->setTextCursor(cursor);
            Text->centerCursor();
            // Once more when laid out, as a window shown just now is only then.
            QTimer::singleShot(0, Text, [text = Text] { text->centerCursor(); });
        }
    }
}

void TQtPreview::ShowBytes()
{
    hexModel_->SetData(&preview_.Data);
    Content->setCurrentWidget(Hex);
    AsText->setText(QString::fromStdString(TextBytesToggleCaption(false)));
    if (const auto line = MatchInBytes(preview_)) {
        const QModelIndex at = hexModel_->index(int(*line), 0);
        Hex->setCurrentIndex(at);
        Hex->scrollTo(at, QAbstractItemView::PositionAtCenter);
        QTimer::singleShot(0, Hex, [hex = Hex, at] { hex->scrollTo(at, QAbstractItemView::PositionAtCenter); });
    }
}

}  // namespace qov
