#pragma once
// The application object and its default error handler: an error raised in
// any event handler ends that handler, is shown in an error box, and the
// program goes on.

#include <QApplication>
#include <exception>
#include <functional>

namespace qov {

class TDialogs;

// The text the error box shows for an error.
QString DescribeError(std::exception_ptr error);

// Runs one event handler; an error it raises is shown through `dialogs`.
// Every handler the window connects goes through here, so no error crosses
// Qt's own code.
void RunHandler(TDialogs& dialogs, QWidget* owner, const std::function<void()>& handler);

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    // Where the default handler shows errors that reach the event loop.
    void SetDialogs(TDialogs* dialogs) { dialogs_ = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    TDialogs* dialogs_ = nullptr;
};

}  // namespace qov
