// What the Win32 window gives Explorer and other programs, under Wine: the
// COM objects' references, the drag's data read back as a drop target reads
// it, and the watch on a file saved by another program, through
// ReadDirectoryChangesW.

#include "platform/Unicode.h"
#include "tests/support/TestSupport.h"
#include "platform/System.h"
#include "ui/OutsideFiles.h"
#include "ui/win32/ComObject.h"
#include "ui/win32/Win32Outside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

namespace qov {
namespace {

using Lines = std::vector<std::string>;

// An object of two interfaces, which says when it is deleted.
class TTwoFaced final : public TComObject<IDropSource, IDropSourceNotify> {
public:
    explicit TTwoFaced(bool& deleted) : deleted_(deleted) {}
    ~TTwoFaced() override { deleted_ = true; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DragEnterTarget(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DragLeaveTarget() override { return S_OK; }

private:
    bool& deleted_;
};

// IUnknown and each interface given out, each a reference more, and nothing
// else; the references taken and let go of on many threads at once all
// counted; the last Release deletes the object, and only the last.
TEST(Win32ComObject, GivesOutItsInterfacesAndCountsEveryReference)
{
    bool deleted = false;
    auto* object = new TTwoFaced(deleted);
    IDropSource* source = object;
    void* out = nullptr;
    const struct {
        const IID& iid;
        void* expected;
    } asked[] = {
        {IID_IUnknown, static_cast<IDropSource*>(object)},
        {IID_IDropSource, static_cast<IDropSource*>(object)},
        {IID_IDropSourceNotify, static_cast<IDropSourceNotify*>(object)},
    };
    for (const auto& a : asked) {
        ASSERT_EQ(source->QueryInterface(a.iid, &out), S_OK);
        EXPECT_EQ(out, a.expected);
        static_cast<IUnknown*>(out)->Release();
    }
    out = &out;
    EXPECT_EQ(source->QueryInterface(IID_IDataObject, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(source->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // The threads start together, each calling through a pointer the
    // compiler cannot see through, as OLE's are.
    std::atomic<int> waiting{8};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([object, &waiting] {
            IDropSourceNotify* volatile notify = object;
            --waiting;
            while (waiting > 0)
                std::this_thread::yield();
            for (int i = 0; i < 100000; ++i)
                notify->AddRef();
            for (int i = 0; i < 100000; ++i)
                notify->Release();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(source->AddRef(), 2u);
    EXPECT_EQ(source->Release(), 1u);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(source->Release(), 0u);
    EXPECT_TRUE(deleted);
}

// CF_HDROP from the drag's data object, read with DragQueryFileW: each
// path whole, names of any script, and the files' bytes where they say.
TEST(Win32DragData, TheDropTargetReadsEachPathAndItsBytes)
{
    test::TempDir dir;
    const Lines paths = {dir / "名字 with spaces.txt", dir / "a folder"};
    test::WriteFile(paths[0], "bytes\r\n");
    test::MakeDir(paths[1]);
    test::WriteFile(paths[1] + "/inner.bin", test::Pattern(300));

    IDataObject* data = NewFileData(paths);
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    ASSERT_EQ(data->QueryGetData(&format), S_OK);
    FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_NE(data->QueryGetData(&text), S_OK);
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    ASSERT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
    const Lines read = DroppedFiles(static_cast<HDROP>(medium.hGlobal));
    ::ReleaseStgMedium(&medium);
    EXPECT_EQ(read, paths);
    EXPECT_EQ(test::ReadFile(read.at(0)), "bytes\r\n");
    EXPECT_EQ(test::FilesBelow(read.at(1)), (std::map<std::string, std::string>{{"inner.bin", test::Pattern(300)}}));

    // It offers to be copied, and says which formats it has.
    FORMATETC effect{CLIPFORMAT(::RegisterClipboardFormatW(L"Preferred DropEffect")), nullptr, DVASPECT_CONTENT, -1,
                     TYMED_HGLOBAL};
    ASSERT_EQ(data->GetData(&effect, &medium), S_OK);
    EXPECT_EQ(*static_cast<DWORD*>(::GlobalLock(medium.hGlobal)), DWORD(DROPEFFECT_COPY));
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC got[4];
    ULONG count = 0;
    formats->Next(4, got, &count);
    formats->Release();
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(got[0].cfFormat, CF_HDROP);
    EXPECT_EQ(data->Release(), 0u);
}

// A save heard of through ReadDirectoryChangesW, settled into one telling,
// whether written in place or renamed over the file; none after StopAll.
// A folder of ours that a window gone left goes, with all in it: this
// user's own, as the system makes it; a running window's stays.
TEST(Win32OutsideFolder, TheFolderOfAWindowGoneIsRemovedAndARunningOnesStays)
{
    test::TempDir dir;
    const std::string gone = "qov-unpacker-2147483647-gone";
    const std::string running = "qov-unpacker-" + std::to_string(CurrentProcessId()) + "-running";
    for (const std::string& name : {gone, running}) {
        test::MakeDir(dir / name);
        test::WriteFile(dir / name + "/f.txt", "f");
    }
    RemoveLeftOutsideFolders(dir.Path());
    EXPECT_EQ(test::FilesBelow(dir.Path()), (std::map<std::string, std::string>{{running + "/f.txt", "f"}}));
}

TEST(Win32FileWatch, TellsOfWritesAndOfFilesPutInThePlaceSettled)
{
    test::TempDir dir;
    const std::string file = dir / "watched.txt";
    test::WriteFile(file, "one");
    std::mutex lock;
    std::deque<std::function<void()>> posted;
    TWin32FileWatch watch(
        [&](std::function<void()> task) {
            const std::lock_guard hold(lock);
            posted.push_back(std::move(task));
        },
        std::chrono::milliseconds(100));
    int told = 0;
    watch.Watch(file, [&] { ++told; });
    // The window's loop: what was posted runs, for `ms`.
    const auto run = [&](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            std::function<void()> task;
            {
                const std::lock_guard hold(lock);
                if (!posted.empty()) {
                    task = std::move(posted.front());
                    posted.pop_front();
                }
            }
            if (task)
                task();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    const struct {
        const char* how;
        std::function<void()> save;
    } saves[] = {
        {"in place, in steps", [&] { test::WriteFile(file, "two"); test::WriteFile(file, "two, longer"); }},
        {"renamed over it", [&] { test::WriteFile(dir / "new.tmp", "three"); test::RenameFile(dir / "new.tmp", file); }},
        {"in place again", [&] { test::WriteFile(file, "four"); }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.how);
        const int before = told;
        save.save();
        run(1500);
        EXPECT_EQ(told, before + 1);
    }
    watch.StopAll();
    const int before = told;
    test::WriteFile(file, "five");
    run(500);
    EXPECT_EQ(told, before);
}

}  // namespace
}  // namespace qov
