// Faults of the disk and the archive, injected where the program meets the
// system: this test program puts its own pread and copy_file_range in front
// of the C library's (so reads of the archive can fail with EIO), its own
// fsync (to count and fail the syncs of a written archive), its own openat
// (to be a file system that makes no unnamed files), its own renameat (to
// be a file that will not be replaced) and its own operator new (to see the
// largest allocation a hostile header causes).

#include "archive/Analysis.h"
#include "archive/ContentSearch.h"
#include "archive/EntryData.h"
#include "archive/EntryWriter.h"
#include "archive/Export.h"
#include "archive/Format.h"
#include "archive/Replace.h"
#include "platform/OutputTree.h"
#include "platform/PlatformError.h"
#include "platform/TemporaryNames.h"
#include "platform/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace {

// While armed, the Nth read from now (1 = the next) fails with EIO; one read only.
std::atomic<int> g_readsUntilFailure{0};
std::atomic<bool> g_failKernelCopy{false};
// The system's copies asked for, and those of them from a position of the
// archive off a page.
std::atomic<int> g_kernelCopies{0};
std::atomic<int> g_kernelCopiesOffPage{0};
// While not -1, every read that covers this position fails with EIO, as a
// bad block of the disk would.
std::atomic<int64_t> g_failAtOffset{-1};
std::atomic<bool> g_trackAllocations{false};
// Every fsync is counted; while armed, the Nth from now (1 = the next)
// fails with EIO, one only.
std::atomic<int> g_syncs{0};
std::atomic<int> g_syncsUntilFailure{0};
std::atomic<size_t> g_largestAllocation{0};
// While set, files of no name (O_TMPFILE) are refused as some file systems
// refuse them.
std::atomic<bool> g_noUnnamedFiles{false};
// While not 0, a rename onto the name kRefusedTarget fails with this error,
// as a rename over a file that will not go does.
std::atomic<int> g_refusedRename{0};
constexpr const char* kRefusedTarget = "held.txt";

bool ReadFails()
{
    return g_readsUntilFailure.load() > 0 && g_readsUntilFailure.fetch_sub(1) == 1;
}

template <class F>
F Real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    static const auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    const int64_t bad = g_failAtOffset.load();
    if (ReadFails() || (bad >= 0 && offset <= bad && bad < offset + off_t(count))) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return pread(fd, buffer, count, offset);
}

extern "C" ssize_t copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t count, unsigned flags)
{
    static const auto real = Real<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range");
    ++g_kernelCopies;
    if (inOffset && *inOffset % 4096 != 0)
        ++g_kernelCopiesOffPage;
    if (g_failKernelCopy) {
        errno = EIO;
        return -1;
    }
    return real(in, inOffset, out, outOffset, count, flags);
}

extern "C" int fsync(int fd)
{
    static const auto real = Real<int (*)(int)>("fsync");
    ++g_syncs;
    if (g_syncsUntilFailure.load() > 0 && g_syncsUntilFailure.fetch_sub(1) == 1) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int openat(int dir, const char* path, int flags, ...)
{
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list more;
        va_start(more, flags);
        mode = va_arg(more, mode_t);
        va_end(more);
    }
    if (g_noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(dir, path, flags, mode);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    if (const int error = g_refusedRename.load(); error != 0 && std::strcmp(to, kRefusedTarget) == 0) {
        errno = error;
        return -1;
    }
    return real(fromDir, from, toDir, to);
}

extern "C" int openat64(int dir, const char* path, int flags, ...)
{
    va_list more;
    va_start(more, flags);
    const mode_t mode = va_arg(more, mode_t);
    va_end(more);
    return openat(dir, path, flags, mode);
}

// operator new and delete below pair malloc with free, which GCC cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size)
{
    if (g_trackAllocations && size > g_largestAllocation)
        g_largestAllocation = size;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The form std::stable_sort's buffer comes from, paired with the delete
// below as the others are.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace qov {
namespace {

using test::Entry;
using test::Reasons;
using test::TempDir;

class Faults : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_readsUntilFailure = 0;
        g_failKernelCopy = false;
        g_failAtOffset = -1;
        g_trackAllocations = false;
        g_syncsUntilFailure = 0;
        g_noUnnamedFiles = false;
        g_refusedRename = 0;
    }

    void Load(const std::vector<TPackEntry>& entries)
    {
        archive = work / "a.qov";
        WriteArchive(archive, 7, entries);
        ASSERT_TRUE(AnalyseArchive(archive, state).Succeeded());
    }

    TempDir work;
    TempDir out;
    std::string archive;
    TArchiveState state;
    const TextCodec codec{"GBK"};
    // The reads are counted, so one entry after another.
    const ExportOptions serial = [] {
        ExportOptions options;
        options.Jobs = 1;
        return options;
    }();
};

// A read error of the archive ends the export: it is never copied as zeros,
// no part of the entry stays behind, and what was left out before is in the
// report.
TEST_F(Faults, ReadErrorFromTheArchiveEndsTheExportAndIsNeverCopied)
{
    const std::string big = test::Pattern(3 << 20);
    Load({Entry("..\\up", "u"), Entry("one", "1111"), Entry("two", "2222"), Entry("big", big), Entry("three", "3333")});

    g_readsUntilFailure = 2;  // the read of "two"
    ExportReport report;
    try {
        ExportEntries(state, out.Path(), codec, {}, report, serial);
        ADD_FAILURE() << "no error";
    } catch (const FileReadError& e) {
        EXPECT_EQ(e.Path(), archive);
        EXPECT_EQ(e.Reason(), "Input/output error");
    }
    g_readsUntilFailure = 0;
    EXPECT_EQ(Reasons(report), std::vector<SkipReason>{SkipReason::ParentComponent});
    EXPECT_EQ(report.Handled, 2);
    EXPECT_EQ(test::PathsBelow(out.Path()), std::vector<std::string>{"one"});

    // In the middle of a large entry: the system's copy fails, the plain
    // reads that take over fail too, and the part already written goes.
    TempDir again;
    g_failKernelCopy = true;
    TWork work;
    bool armed = false;
    work.Progress = [&armed](int64_t handled, int64_t) {
        if (handled == 3 && !armed) {
            armed = true;
            g_readsUntilFailure = 2;  // the first block of "big" is read; the next fails
        }
    };
    EXPECT_THROW(ExportEntries(state, again.Path(), codec, work, report, serial), FileReadError);
    EXPECT_EQ(report.Handled, 3);
    EXPECT_EQ(test::PathsBelow(again.Path()), (std::vector<std::string>{"one", "two"}));
}

// A large entry comes out byte for byte, and no longer, wherever its data
// starts: on a page of the archive, through the system's copy, or, where
// that copy fails, through the buffer from there on; off a page, through
// the buffer alone. Sizes just past the buffer and past a copy's most.
TEST_F(Faults, ALargeEntryIsWholeWhereverItsDataStartsAndHoweverItIsCopied)
{
    const size_t sizes[] = {exporting::kCopyBufferSize + 1, (size_t(8) << 20) + exporting::kCopyBufferSize + 4097};
    const int64_t shifts[] = {0, 1, 4095};  // from a page of the archive
    const std::string block = test::Pattern(sizes[1] + 2 * 4096, 77);
    std::vector<test::TPlaced> placed;
    for (size_t size : sizes)
        for (int64_t shift : shifts)
            placed.push_back({"s" + std::to_string(size) + "+" + std::to_string(shift), shift, int64_t(size), 0x3C});
    // The block follows the names and the directory: its first page of the file.
    const auto start = int64_t(test::PlacedArchive(placed, block).size() - block.size());
    const int64_t page = (4096 - start % 4096) % 4096;
    std::map<std::string, std::string> expected;
    for (test::TPlaced& p : placed) {
        std::string data = block.substr(size_t(page + p.Offset), size_t(p.Size));
        ScrambleHead(reinterpret_cast<unsigned char*>(data.data()), data.size(), p.Key);
        expected[p.Name] = std::move(data);
        p.Offset += page;
    }
    archive = work / "placed.qov";
    test::WriteFile(archive, test::PlacedArchive(placed, block));
    ASSERT_TRUE(AnalyseArchive(archive, state).Succeeded());
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the system's copy failing" : "the system's copy working");
        g_failKernelCopy = failing;
        g_kernelCopies = 0;
        g_kernelCopiesOffPage = 0;
        TempDir target;
        ExportReport report;
        ExportEntries(state, target.Path(), codec, {}, report);
        EXPECT_EQ(report.Written, int32_t(placed.size()));
        EXPECT_EQ(test::FilesBelow(target.Path()), expected);
        EXPECT_GT(g_kernelCopies.load(), 0);
        EXPECT_EQ(g_kernelCopiesOffPage.load(), 0);
    }
}

// The export on several threads meets the error at the same entry and
// reports what came before it alike; entries after it may be written too,
// and are then counted: the report says what is on disk.
TEST_F(Faults, ReadErrorInTheMiddleIsReportedAsOneEntryAfterAnotherWould)
{
    std::vector<TPackEntry> entries;
    for (int i = 0; i < 400; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 50 == 7 ? "..\\%d" : "d%d\\%d", i % 50 == 7 ? i : i % 5, i);
        entries.push_back(Entry(name, test::Pattern(size_t(100 + i), uint32_t(i))));
    }
    Load(entries);
    g_failAtOffset = state.EntryList[200].Offset;
    struct Outcome {
        ExportReport report;
        std::map<std::string, std::string> files;
    };
    const auto run = [&](int jobs) {
        Outcome outcome;
        TempDir target;
        ExportOptions options;
        options.Jobs = jobs;
        EXPECT_THROW(ExportEntries(state, target.Path(), codec, {}, outcome.report, options), FileReadError);
        outcome.files = test::FilesBelow(target.Path());
        return outcome;
    };
    const Outcome serial = run(1);
    EXPECT_EQ(serial.report.Handled, 200);
    EXPECT_EQ(Reasons(serial.report), std::vector<SkipReason>(4, SkipReason::ParentComponent));
    for (int jobs : {2, 4}) {
        SCOPED_TRACE(jobs);
        const Outcome parallel = run(jobs);
        EXPECT_EQ(size_t(parallel.report.Written), parallel.files.size());
        EXPECT_EQ(parallel.report.Handled, parallel.report.Written + parallel.report.SkippedCount);
        ASSERT_GE(parallel.report.Skipped.size(), serial.report.Skipped.size());
        for (size_t k = 0; k < serial.report.Skipped.size(); ++k)
            EXPECT_EQ(parallel.report.Skipped[k].Index, serial.report.Skipped[k].Index);
        for (const auto& [path, data] : serial.files)
            EXPECT_EQ(parallel.files.at(path), data) << path;
        EXPECT_FALSE(parallel.files.count("d0/200"));
    }
}

// A read error of one entry ends a content search there: the entries
// before it are handed over, and none after it, however far the other
// workers had got while it was read.
TEST_F(Faults, ReadErrorEndsAContentSearchAfterTheEntriesBeforeIt)
{
    std::vector<TPackEntry> entries{Entry("first", "a needle"), Entry("big", test::Pattern(16 << 20))};
    for (int i = 0; i < 300; ++i)
        entries.push_back(Entry("after" + std::to_string(i), "a needle"));
    Load(entries);
    const TArchiveEntry& big = state.EntryList[1];
    g_failAtOffset = big.Offset + big.Size - 1;
    std::vector<int32_t> all(entries.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int32_t(i);
    const std::vector<TNeedle> needles = MakeNeedles("needle", codec, {TNeedleEncoding::CodePage});
    for (const size_t workers : {1, 4}) {
        SCOPED_TRACE(workers);
        std::vector<int32_t> handed;
        EXPECT_THROW(SearchEntries(state, all, needles, false, 4, workers, {},
                                   [&](TSearchedEntry&& e) { handed.push_back(e.Index); }),
                     FileReadError);
        EXPECT_EQ(handed, std::vector<int32_t>{0});
    }
}

// An archive cut short or rewritten in place while the export runs ends the
// whole export as changed: bytes the analysis never saw are never reported
// as fine, one after another or in parallel. The report still tells what
// was done until then.
TEST_F(Faults, ArchiveChangedDuringTheExportEndsItAsChanged)
{
    struct Case {
        const char* name;
        void (*change)(const std::string& archive);
        int32_t written;  // files written, one after another, before the change was seen
    };
    const Case cases[] = {
        {"cut short", [](const std::string& a) { ASSERT_EQ(::truncate(a.c_str(), 1 << 20), 0); }, 0},
        {"rewritten in place, same size",
         [](const std::string& a) {
             const int fd = ::open(a.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, "XXXX", 4, (20 << 20) - 4), 4);
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
             ASSERT_EQ(::futimens(fd, times), 0);
             ::close(fd);
         },
         2},
    };
    for (const Case& c : cases) {
        for (int jobs : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
            Load({Entry("big", test::Pattern(20 << 20)), Entry("after", "late")});
            test::TempDir target;
            TWork work;
            bool changed = false;
            work.Yield = [&] {
                // The first yield comes from inside "big".
                if (!changed) {
                    c.change(archive);
                    changed = true;
                }
            };
            ExportOptions options;
            options.Jobs = jobs;
            ExportReport report;
            EXPECT_THROW(ExportEntries(state, target.Path(), codec, work, report, options), ArchiveChangedError);
            EXPECT_TRUE(changed);
            EXPECT_EQ(report.SkippedCount, 0);
            // In parallel the change may come at any point; it is seen all the same.
            if (jobs == 1) {
                EXPECT_EQ(report.Written, c.written);
                EXPECT_EQ(test::PathsBelow(target.Path()).size(), size_t(c.written));
            }
        }
    }
}

// The same for one entry read for `cat` or the preview, and for the header
// and records `info` reads: a change while reading is never taken for the
// archive's content.
TEST_F(Faults, ArchiveChangedWhileAnEntryOrTheRecordsAreReadIsSaidSo)
{
    Load({Entry("big", test::Pattern(3 << 20))});
    const auto rewrite = [&] {
        const int fd = ::open(archive.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, "XXXX", 4, 2 << 20), 4);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    };
    TArchiveReader reader(archive);
    ASSERT_TRUE(reader.Open().Succeeded());
    EXPECT_TRUE(reader.Unchanged());

    bool changed = false;
    EXPECT_THROW(ReadEntryData(state, 0, INT64_MAX,
                               [&](const unsigned char*, size_t) {
                                   if (!std::exchange(changed, true))
                                       rewrite();
                               }),
                 ArchiveChangedError);
    EXPECT_FALSE(reader.Unchanged());
}

// A rewritten archive, and its folder's entry, are on the disk before the
// rewrite is done: a sync that fails is a failure, and one of the new file
// leaves the archive as it was.
TEST_F(Faults, AFailedSyncIsAFailure)
{
    test::WriteFile(work / "new.txt", "new");
    Load({Entry("a.txt", "old"), Entry("b.txt", "kept")});
    const std::string before = test::ReadFile(archive);
    g_syncs = 0;
    ReplaceEntries(state, {{0, work / "new.txt"}}, work / "copy.qov");
    EXPECT_EQ(g_syncs.load(), 2) << "the new file, then its folder";
    const std::string after = test::ReadFile(work / "copy.qov");

    struct Case {
        const char* name;
        int failing;        // which sync fails
        const std::string& left;  // the archive then
    };
    const Case cases[] = {{"the new file's", 1, before}, {"the folder's", 2, after}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load({Entry("a.txt", "old"), Entry("b.txt", "kept")});
        g_syncsUntilFailure = c.failing;
        try {
            ReplaceEntries(state, {{0, work / "new.txt"}}, archive);
            ADD_FAILURE() << "a failed sync went unsaid";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::IoError);
            EXPECT_EQ(e.Path(), archive);
        }
        EXPECT_EQ(test::ReadFile(archive), c.left);
        for (const std::string& name : test::PathsBelow(work.Path()))
            EXPECT_FALSE(IsTemporaryName(name)) << name;
    }
}

// A new archive is written as a file of no name, given one only when whole;
// where the file system makes none, under a temporary name, held locked while
// it is written, so that no other run takes it for one a killed run left.
// Either way nothing is left once it is dropped or put in place. An export's
// files likewise, over files already there too.
TEST_F(Faults, FilesAreWrittenWithNoNameOrUnderALockedOne)
{
    Load({Entry("a.txt", "a"), Entry("d\\b.txt", "bb"), Entry("a.txt", "again")});
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        TempDir dir;
        const std::string path = dir / "a.qov";
        test::WriteFile(path, "old");
        g_noUnnamedFiles = !unnamed;
        for (const bool commit : {false, true}) {
            ReplacementFile file(path);
            file.Stream().Write("new", 3);
            std::vector<std::string> named;
            for (const std::string& name : test::PathsBelow(dir.Path()))
                if (IsTemporaryName(name))
                    named.push_back(name);
            ASSERT_EQ(named.size(), unnamed ? 0u : 1u);
            if (!unnamed) {
                const int fd = ::open((dir / named[0].c_str()).c_str(), O_RDONLY | O_CLOEXEC);
                EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "not locked";
                ::close(fd);
            }
            if (commit)
                file.Commit();
        }
        EXPECT_EQ(test::PathsBelow(dir.Path()), std::vector<std::string>{"a.qov"});
        EXPECT_EQ(test::ReadFile(path), "new");

        ExportReport report;
        ExportEntries(state, out.Path(), codec, {}, report, serial);
        EXPECT_EQ(report.Written, 3);
        EXPECT_EQ(test::Snapshot(out.Path()),
                  (std::map<std::string, std::string>{{"a.txt", "file: again"}, {"d", "dir"}, {"d/b.txt", "file: bb"}}));
    }
}

// A file already at an entry's name that will not give way to the new one
// (a mount point, an immutable file, another user's in a folder that keeps
// files to their owners) skips that entry alone, named with the system's
// reason: the file is left as it was, nothing of the new one stays beside
// it, and the entries after it are written. A disk that is full or fails
// at that rename still ends the export.
TEST_F(Faults, AFileThatWillNotBeReplacedSkipsItsEntryAlone)
{
    Load({Entry("a.txt", "new a"), Entry(kRefusedTarget, "new held"), Entry("d\\c.txt", "new c")});
    struct Case {
        int error;
        bool skipped;  // else the export ends
    };
    const Case cases[] = {{EBUSY, true}, {EPERM, true}, {EACCES, true}, {ENOSPC, false}, {EIO, false}};
    for (const Case& c : cases) {
        for (const bool unnamed : {true, false}) {
            for (const int jobs : {1, 4}) {
                // What ends the export in parallel may have let later entries through.
                if (!c.skipped && jobs > 1)
                    continue;
                SCOPED_TRACE(std::string(std::strerror(c.error)) + (unnamed ? ", unnamed" : ", named") + ", jobs "
                             + std::to_string(jobs));
                TempDir target;
                test::WriteFile(target / kRefusedTarget, "old");
                g_noUnnamedFiles = !unnamed;
                g_refusedRename = c.error;
                ExportOptions options;
                options.Jobs = jobs;
                ExportReport report;
                if (c.skipped) {
                    ExportEntries(state, target.Path(), codec, {}, report, options);
                    EXPECT_EQ(report.Written, 2);
                    ASSERT_EQ(Reasons(report), std::vector<SkipReason>{SkipReason::NotReplaced});
                    const SkippedEntry& skipped = report.Skipped[0];
                    EXPECT_EQ(skipped.Name, kRefusedTarget);
                    ASSERT_TRUE(skipped.Detail.Trouble);
                    EXPECT_EQ(skipped.Detail.Trouble->Code(), c.error);
                    EXPECT_EQ(skipped.Detail.Trouble->Path(), target / kRefusedTarget);
                    EXPECT_EQ(test::Snapshot(target.Path()),
                              (std::map<std::string, std::string>{{"a.txt", "file: new a"},
                                                                  {"d", "dir"},
                                                                  {"d/c.txt", "file: new c"},
                                                                  {kRefusedTarget, "file: old"}}));
                } else {
                    EXPECT_THROW(ExportEntries(state, target.Path(), codec, {}, report, options), FileCreateError);
                    EXPECT_EQ(report.Written, 1);
                    EXPECT_EQ(test::Snapshot(target.Path()),
                              (std::map<std::string, std::string>{{"a.txt", "file: new a"}, {kRefusedTarget, "file: old"}}));
                }
            }
        }
    }
}

// Counts and positions at their largest are refused before anything is
// allocated from them.
TEST_F(Faults, HostileCountsAllocateNothingFromTheHeader)
{
    const std::string good = BuildArchive(1, {Entry("x", "y")});
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t directory;
    };
    const Case cases[] = {
        {"2,147,483,647 entries", 0x7FFFFFFF, test::Get32(good, 12)},
        {"directory at 2,147,483,647", 1, 0x7FFFFFFF},
        {"both", 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        test::Put32(bytes, 4, c.count);
        test::Put32(bytes, 12, c.directory);
        test::WriteFile(work / "hostile.qov", bytes);
        g_largestAllocation = 0;
        g_trackAllocations = true;
        const AnalysisResult result = AnalyseArchive(work / "hostile.qov", state);
        g_trackAllocations = false;
        EXPECT_EQ(result.Outcome, AnalysisOutcome::Damaged);
        EXPECT_LT(g_largestAllocation.load(), size_t(4096)) << "a small file is read with a small buffer";
    }
}

}  // namespace
}  // namespace qov
