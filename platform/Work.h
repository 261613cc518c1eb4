#pragma once
// Long work, whatever it is (an export, an archive written or packed, a
// pack's walk of its folder, a tree built, a picture decoded): how far it
// has come, a chance for whoever waits to breathe, and a stop. One
// description for all of it, and one way a stop is told: WorkStopped,
// raised where the work heard it, once what it had begun is undone.

#include <cstdint>
#include <exception>
#include <functional>

namespace qov {

// Raised by long work that stopped because it was asked to.
class WorkStopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped"; }
};

struct TWork {
    // How far it has come: entries done, and bytes of their data. Called on
    // the thread that started the work.
    std::function<void(int64_t entries, int64_t bytes)> Progress;
    // Called often, on the thread that started the work (a window processes
    // its events here): between entries, and between blocks of a long one.
    std::function<void()> Yield;
    // Asked often, from whichever thread does the work; true asks it to stop.
    std::function<bool()> StopRequested;

    void Report(int64_t entries, int64_t bytes) const
    {
        if (Progress)
            Progress(entries, bytes);
    }
    void Breathe() const
    {
        // Parenthesised: <windows.h> defines a function-like Yield() macro
        // that expands to nothing, which would leave this empty wherever it
        // was included first.
        if (Yield)
            (Yield)();
    }
    bool Stopping() const { return StopRequested && StopRequested(); }
    // Raises WorkStopped when a stop is asked for.
    void CheckStop() const
    {
        if (Stopping())
            throw WorkStopped();
    }
};

}  // namespace qov
