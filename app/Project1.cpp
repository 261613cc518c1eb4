// Start-up: the application object, its title, the main window, the event loop.

#include "platform/qt/Application.h"
#include "platform/qt/Dialogs.h"
#include "platform/System.h"
#include "ui/Texts.h"
#include "ui/qt/QtForm1.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Past a file-size limit, a write should fail with EFBIG and be reported,
    // not kill the program halfway through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    qov::ReuseFreedBlocks();

    qov::UseRememberedLanguage();
    qov::TApplication app(argc, argv);
    qov::TApplication::UseChineseStandardTexts(qov::Language() == qov::TLanguage::Chinese);
    // The title names the program and captions its message boxes. (Not the
    // display name: Qt would append that to every other window's caption.)
    qov::TApplication::setApplicationName(QString::fromStdString(qov::kTitle));
    qov::TQtDialogs dialogs(nullptr, qov::kTitle);
    app.SetErrorHandler([&](std::exception_ptr error) { dialogs.ShowError(qov::DescribeError(error)); });

    qov::TQtForm1 form(dialogs);
    qov::Form1 = &form.Form();
    dialogs.SetOwner(&form);
    form.show();
    // "qov-unpacker FILE.qov", as a file manager starts it.
    form.OpenArguments(app.arguments());
    const int code = app.exec();
    qov::Form1 = nullptr;
    return code;
}
