#include "platform/qt/Application.h"

namespace qov {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
