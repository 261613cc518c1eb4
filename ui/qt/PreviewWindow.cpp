#include "ui/qt/PreviewWindow.h"

#include "ui/Texts.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qov {

// An image scaled down to fit the room it has, never up.
class TFittedImage : public QLabel {
public:
    explicit TFittedImage(QWidget* parent) : QLabel(parent)
    {
        setAlignment(Qt::AlignCenter);
        setMinimumSize(1, 1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

    void SetImage(const QImage& image)
    {
        image_ = QPixmap::fromImage(image);
        Fit();
    }
    const QPixmap& Image() const { return image_; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        Fit();
    }

private:
    void Fit()
    {
        if (image_.isNull()) {
            clear();
            return;
        }
        const bool fits = image_.width() <= width() && image_.height() <= height();
        setPixmap(fits ? image_ : image_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    QPixmap image_;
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
    resize(640, 480);

    Summary = new QLabel(this);
    Summary->setObjectName("PreviewSummary");
    Summary->setTextFormat(Qt::PlainText);
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Summary->setWordWrap(true);
    Encoding = new QComboBox(this);
    Encoding->setObjectName("PreviewEncoding");
    for (const std::string& name : PreviewEncodings())
        Encoding->addItem(QString::fromStdString(name));

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Content = new QStackedWidget(this);
    Image = new TFittedImage(Content);
    Image->setObjectName("PreviewImage");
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
    for (QWidget* w : std::initializer_list<QWidget*>{Image, Text, Hex, Problem})
        Content->addWidget(w);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(Summary, 1);
    top->addWidget(Encoding, 0, Qt::AlignTop);
    layout->addLayout(top);
    layout->addWidget(Content, 1);

    connect(Encoding, &QComboBox::currentTextChanged, this, [this] {
        if (preview_.Kind == TPreviewKind::Text)
            ShowText();
    });
}

TQtPreview::~TQtPreview() = default;

void TQtPreview::Show(const TPreview& preview)
{
    preview_ = preview;
    hexModel_->SetData(nullptr);
    Image->SetImage({});
    Text->clear();
    Encoding->setVisible(preview_.Kind == TPreviewKind::Text);
    QString summary = QString::fromStdString(PreviewSummary(preview_));
    switch (preview_.Kind) {
    case TPreviewKind::Problem:
        Problem->setText(QString::fromStdString(preview_.Problem));
        Content->setCurrentWidget(Problem);
        break;
    case TPreviewKind::Image: {
        const QByteArray bytes = QByteArray::fromRawData(preview_.Data.data(), qsizetype(preview_.Data.size()));
        const QImage image = QImage::fromData(bytes, preview_.Format == "TGA" ? "TGA" : nullptr);
        if (image.isNull()) {
            ShowBytes();
            summary += "\n" + QString::fromStdString(kPreviewUnreadableImage);
            break;
        }
        summary += "\n" + QString::fromStdString(ImageSizeText(preview_.Format, image.width(), image.height()));
        Image->SetImage(image);
        Content->setCurrentWidget(Image);
        break;
    }
    case TPreviewKind::Text: {
        const QSignalBlocker quiet(Encoding);
        Encoding->setCurrentText(QString::fromStdString(preview_.Format));
        ShowText();
        break;
    }
    case TPreviewKind::Bytes:
        ShowBytes();
        break;
    }
    Summary->setText(summary);
}

void TQtPreview::ShowText()
{
    Text->setPlainText(QString::fromStdString(PreviewText(preview_.Data, Encoding->currentText().toStdString())));
    Content->setCurrentWidget(Text);
}

void TQtPreview::ShowBytes()
{
    hexModel_->SetData(&preview_.Data);
    Content->setCurrentWidget(Hex);
}

}  // namespace qov
