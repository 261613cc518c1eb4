#pragma once
// The application object, with Qt's own texts in Chinese (or the system's,
// once English is chosen), and its default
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
    // Qt's own texts (确定, 取消, 打开 ...) in Chinese, or in the system's
    // language; nothing without a TApplication.
    static void UseChineseStandardTexts(bool chinese);

private:
    class QTranslator* translator_ = nullptr;  // Qt's Chinese, when it could be loaded
    std::function<void(std::exception_ptr)> handler_;
};

}  // namespace qov
