#include "platform/qt/Application.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace qov {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The window speaks Chinese whatever the system's language: so do the
    // standard buttons and dialogs (确定, 取消, 打开 ...).
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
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
