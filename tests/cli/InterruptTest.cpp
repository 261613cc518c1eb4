// Ctrl+C or a termination request while `qov` writes: the file it was
// writing goes, and the program ends as the signal would have ended it.

#include "archive/Format.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace qov {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

constexpr int64_t kBigSize = int64_t(1) << 30;

// An archive of one entry of 1 GiB whose data is a hole, so it costs no disk.
void WriteSparseArchive(const std::string& path)
{
    const std::string name = "big.bin";
    const int64_t data = kNamesStart + 1 + int64_t(name.size());
    const int64_t directory = data + kBigSize;
    std::string head(size_t(data), '\0');
    test::Put32(head, 0, kSignature);
    test::Put32(head, 4, 1);
    test::Put32(head, 8, 0);  // name key 0: the name is stored plain
    test::Put32(head, 12, uint32_t(directory));
    head[16] = char(name.size());
    head.replace(17, name.size(), name);
    std::string dir(20, '\0');
    test::Put32(dir, 4, uint32_t(data));
    test::Put32(dir, 8, uint32_t(kBigSize));
    test::WriteFile(path, head);
    fs::resize_file(path, uintmax_t(directory));
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(dir.data(), 1, dir.size(), f);
    std::fclose(f);
}

bool HoldsTemporaryFile(const std::string& dir)
{
    for (const auto& item : fs::directory_iterator(dir))
        if (item.path().filename().string().rfind(".qovtmp-", 0) == 0)
            return true;
    return false;
}

// Sends `signal` once a temporary file shows in `dir`.
std::function<void(int)> SignalWhenWriting(const std::string& dir, int signal, bool& sent)
{
    return [&dir, signal, &sent](int pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (HoldsTemporaryFile(dir)) {
                ::kill(pid, signal);
                sent = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
}

TEST(Interrupt, LeavesNoPartlyWrittenFileAndEndsAsTheSignalWould)
{
    TempDir root;
    WriteSparseArchive(root / "big.qov");
    ASSERT_EQ(::mkdir((root / "out").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root / "src").c_str(), 0777), 0);
    test::WriteFile(root / "src/big.bin", "");
    fs::resize_file(root / "src/big.bin", uintmax_t(kBigSize));
    ASSERT_EQ(::mkdir((root / "packed").c_str(), 0777), 0);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string watched;  // where the temporary file shows
        int signal;
    };
    const Case cases[] = {
        {"extract, SIGTERM", {"extract", root / "big.qov", root / "out"}, root / "out", SIGTERM},
        {"extract, SIGINT", {"extract", root / "big.qov", root / "out"}, root / "out", SIGINT},
        {"pack, SIGTERM", {"pack", root / "src", root / "packed/p.qov"}, root / "packed", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool sent = false;
        const test::ProcessResult r = test::RunProcess(test::QovProgram(), c.args, {}, SignalWhenWriting(c.watched, c.signal, sent));
        ASSERT_TRUE(sent) << "the command ended before it was signalled: " << r.err;
        EXPECT_EQ(r.signal, c.signal) << r.err;
        EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
        EXPECT_TRUE(test::PathsBelow(c.watched).empty());
    }
}

}  // namespace
}  // namespace qov
