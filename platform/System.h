#pragma once
// What the program asks of the computer it runs on.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qov {

// This process's number.
uint64_t CurrentProcessId();
// Whether no process of number `id` runs now: false when one does, or
// when the system cannot tell.
bool ProcessGone(uint64_t id);

// The full path of this process's own program file (UTF-8); empty when the
// system does not tell.
std::string ExecutablePath();

// The processors this process may run on (those its affinity allows, as
// taskset or a job object sets it), at least 1.
int UsableProcessors();

// Bytes of physical memory; 0 when the system does not say.
int64_t PhysicalMemoryBytes();

// How many files and folders this process may hold open at once, after
// raising its own limit as far as the system allows.
int64_t RaiseOpenFileLimit();

// A hint that the `bytes` at `data`, a large block about to be filled and
// then kept, are best backed by large pages, which take far fewer page
// faults to fill. Small blocks, and systems without such a hint, are left
// as they are.
void AdviseLargeBlock(const void* data, size_t bytes);

// Has blocks of up to 64 MiB freed kept for the next ones (pictures decoded
// one after another on several threads take a few each), instead of each
// mapped afresh and handed back to the system at once, which takes a page
// fault a page to fill it again. Called once, at the start.
void ReuseFreedBlocks();

}  // namespace qov
