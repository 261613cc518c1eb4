// Start-up: the application object, its title, the main window, the event loop.

#include "platform/qt/Application.h"
#include "platform/qt/Dialogs.h"
#include "ui/Texts.h"
#include "ui/Unit1.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Past a file-size limit, a write should fail with EFBIG and be reported,
    // not kill the program halfway through a file.
    std::signal(SIGXFSZ, SIG_IGN);

    qov::TApplication app(argc, argv);
    qov::TApplication::setApplicationName(qov::kTitle);
    qov::TApplication::setApplicationDisplayName(qov::kTitle);
    qov::TQtDialogs dialogs;
    app.SetDialogs(&dialogs);

    qov::TForm1 form(dialogs);
    qov::Form1 = &form;
    form.show();
    const int code = app.exec();
    qov::Form1 = nullptr;
    return code;
}
