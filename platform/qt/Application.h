#pragma once
// The application object, with Qt's own texts in Chinese, and its default
// error handler: an error that reaches the event loop is shown, and the
// program goes on.

#include <QApplication>
#include <exception>
#include <functional>

namespace qov {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    // What is done with an error that reaches the event loop.
    void SetErrorHandler(std::function<void(std::exception_ptr)> handler) { handler_ = std::move(handler); }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<void(std::exception_ptr)> handler_;
};

}  // namespace qov
