#include "platform/qt/Application.h"

#include "platform/PlatformError.h"
#include "platform/qt/Dialogs.h"

#include <QFile>
#include <new>

namespace qov {
namespace {

QString Verb(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Open: return QStringLiteral("无法打开文件");
    case FileOperation::Create: return QStringLiteral("无法创建文件");
    case FileOperation::Read: return QStringLiteral("无法读取文件");
    case FileOperation::Write: return QStringLiteral("无法写入文件");
    case FileOperation::Rename: return QStringLiteral("无法重命名文件");
    case FileOperation::Remove: return QStringLiteral("无法删除文件");
    }
    return QStringLiteral("文件出错");
}

}  // namespace

QString DescribeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PlatformError& e) {
        return Verb(e.Operation()) + QStringLiteral("“") + QFile::decodeName(e.Path().c_str()) + QStringLiteral("”。\n")
            + QString::fromStdString(e.Reason());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("内存不足。");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误。");
    }
}

void RunHandler(TDialogs& dialogs, QWidget* owner, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        dialogs.ShowError(owner, DescribeError(std::current_exception()));
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // The last net, for anything not run through RunHandler.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (dialogs_)
            dialogs_->ShowError(activeWindow(), DescribeError(std::current_exception()));
        return false;
    }
}

}  // namespace qov
