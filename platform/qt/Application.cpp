#include "platform/qt/Application.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <malloc.h>

namespace qov {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Blocks of a megabyte and more (a big archive's records and tree) go
    // back to the system when freed. Left to itself, the C library raises
    // that bound to the size of the first such block freed, and the next
    // archive's tree is then built in freed memory it keeps.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // The window speaks Chinese whatever the system's language: so do the
    // standard buttons and dialogs (确定, 取消, 打开 ...).
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        translator_ = translator;
        installTranslator(translator);
    }
}

void TApplication::UseChineseStandardTexts(bool chinese)
{
    auto* app = dynamic_cast<TApplication*>(QCoreApplication::instance());
    if (!app || !app->translator_)
        return;
    if (chinese)
        installTranslator(app->translator_);
    else
        removeTranslator(app->translator_);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // The last net, for anything the window's own handlers did not catch.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (handler_)
            handler_(std::current_exception());
        return false;
    }
}

}  // namespace qov
