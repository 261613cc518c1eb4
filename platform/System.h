#pragma once
// What the program asks of the computer it runs on.

#include <cstdint>

namespace qov {

// This process's number.
uint64_t CurrentProcessId();

// Bytes of physical memory; 0 when the system does not say.
int64_t PhysicalMemoryBytes();

// How many files and folders this process may hold open at once, after
// raising its own limit as far as the system allows.
int64_t RaiseOpenFileLimit();

}  // namespace qov
