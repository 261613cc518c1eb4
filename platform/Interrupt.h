#pragma once
// Ctrl+C and termination requests, turned into a flag that long work looks
// at between steps, so it can stop, remove what it had not finished, and
// only then end the program as the request would have.

namespace qov {

// From now on an interrupt or termination request sets the flag instead of
// ending the program at once.
void CatchInterrupts();
// The signal that asked the program to stop, or 0 when none did.
int InterruptSignal();
// Ends the program as the caught request would have ended it (so a shell
// sees 128 + the signal's number).
[[noreturn]] void ExitForInterrupt();

}  // namespace qov
