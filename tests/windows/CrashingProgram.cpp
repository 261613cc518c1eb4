// A program one of whose threads crashes while others run. Under the tests'
// Wine prefix it must end with a failing status (wine_crash_fails expects
// it to): with Wine's own debugger started at the crash, such a program
// often ended with 0, and a test program that crashed where its test
// framework cannot catch it passed.

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

int main()
{
    std::atomic<bool> ended{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 2; ++i)
        busy.emplace_back([&ended] {
            while (!ended) {
            }
        });
    std::thread([] { ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr); }).join();
    ended = true;
    for (auto& thread : busy)
        thread.join();
    return 0;
}
