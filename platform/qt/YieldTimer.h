#pragma once
// Lets the window process its pending events during long work, but only
// every so often: asking is cheap, processing is not.

#include <QElapsedTimer>

namespace qov {

class TYieldTimer {
public:
    explicit TYieldTimer(int intervalMs = 30) : intervalMs_(intervalMs) { clock_.start(); }
    // Processes pending events when the interval has passed since the last time.
    void Tick();

private:
    int intervalMs_;
    QElapsedTimer clock_;
};

}  // namespace qov
