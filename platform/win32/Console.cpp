#include "platform/Console.h"
#include "platform/win32/Win32.h"

#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <shellapi.h>
#include <streambuf>

namespace qov {
namespace {

// Text for a console window: UTF-8 in, written as UTF-16 with
// WriteConsoleW, so Chinese shows whatever the console's code page.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~ConsoleBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override
    {
        Write(false);
        if (c != traits_type::eof()) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        Write(true);
        return 0;
    }

private:
    // Writes what is buffered, but for a character cut in two by the
    // buffer's end, unless everything is to go.
    void Write(bool all)
    {
        size_t length = size_t(pptr() - pbase());
        size_t keep = 0;
        if (!all) {
            // Back to the start of the last character.
            size_t start = length;
            while (start > 0 && (static_cast<unsigned char>(pbase()[start - 1]) & 0xC0) == 0x80)
                --start;
            if (start > 0) {
                const auto lead = static_cast<unsigned char>(pbase()[start - 1]);
                const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (length - (start - 1) < need)
                    keep = length - (start - 1);
            }
        }
        const std::wstring text = win32::Wide(std::string_view(pbase(), length - keep));
        DWORD written = 0;
        if (!text.empty())
            ::WriteConsoleW(console_, text.data(), DWORD(text.size()), &written, nullptr);
        std::memmove(buffer_, pbase() + length - keep, keep);
        setp(buffer_, buffer_ + sizeof buffer_);
        pbump(int(keep));
    }

    HANDLE console_;
    char buffer_[4096];
};

bool IsConsole(HANDLE h)
{
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

std::ostream& StreamFor(DWORD which, std::ostream& standard, int fd)
{
    const HANDLE h = ::GetStdHandle(which);
    if (IsConsole(h)) {
        static ConsoleBuffer* buffers[2] = {};
        ConsoleBuffer*& buffer = buffers[which == STD_OUTPUT_HANDLE ? 0 : 1];
        buffer = new ConsoleBuffer(h);  // lives as long as the program
        standard.rdbuf(buffer);
        return standard;
    }
    // A file or a pipe: the bytes exactly as written, no line ends changed.
    _setmode(fd, _O_BINARY);
    return standard;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**)
{
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(win32::Narrow(words[i]));
    ::LocalFree(words);
    return args;
}

StandardStreams OpenStandardStreams()
{
    std::ios::sync_with_stdio(false);
    std::ostream& out = StreamFor(STD_OUTPUT_HANDLE, std::cout, 1);
    std::ostream& err = StreamFor(STD_ERROR_HANDLE, std::cerr, 2);
    const HANDLE errHandle = ::GetStdHandle(STD_ERROR_HANDLE);
    const bool terminal = IsConsole(errHandle);
    bool escapes = false;
    if (terminal) {
        // The progress line redraws itself with escape sequences where the
        // console takes them; older ones (and Wine's) refuse, and get it
        // drawn over with spaces.
        DWORD mode = 0;
        ::GetConsoleMode(errHandle, &mode);
        escapes = ::SetConsoleMode(errHandle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    // Standard output is a terminal when it is a console; a character
    // device such as NUL is not one (it takes any bytes).
    return {out, err, terminal, escapes, IsConsole(::GetStdHandle(STD_OUTPUT_HANDLE))};
}

bool StartedInOwnConsole()
{
    DWORD processes[2] = {};
    return ::GetConsoleProcessList(processes, 2) == 1;
}

void WaitForKey()
{
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    ::FlushConsoleInputBuffer(in);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (::ReadConsoleInputW(in, &record, 1, &read) && read == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            return;
}

}  // namespace qov
