#include "platform/qt/Fonts.h"

#include <QFontDatabase>

namespace qov {
namespace {

QStringList ChineseFamilies()
{
    static const QStringList families = [] {
        QStringList preferred = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC",
                                 "WenQuanYi Zen Hei", "AR PL UMing CN"};
        const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        QStringList out;
        for (const QString& f : preferred)
            if (installed.contains(f))
                out << f;
        for (const QString& f : installed)
            if (!out.contains(f))
                out << f;
        return out;
    }();
    return families;
}

}  // namespace

QFont DesignFont(const QStringList& families, int pixelHeight)
{
    QFont font;
    font.setFamilies(families + ChineseFamilies());
    font.setPixelSize(pixelHeight);
    return font;
}

}  // namespace qov
