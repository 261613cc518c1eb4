#include "platform/qt/YieldTimer.h"

#include <QCoreApplication>

namespace qov {

void TYieldTimer::Tick()
{
    if (clock_.elapsed() < intervalMs_)
        return;
    QCoreApplication::processEvents();
    clock_.restart();
}

}  // namespace qov
