/*
 * Carries files between this window and other programs: it packs paths into a drop block and reads
 * them back, offers them to OLE as the data of a drag, and hears of changes in folders.
 * DragFilesOut makes the data object and the drop source, runs the drag on the calling thread and
 * lets both go. The watch keeps an entry for each folder, whose thread only waits and posts; the
 * callbacks run in the posted task. Thread and tasks share a block that outlives the entry, and
 * StopAll marks it stopped before it joins the thread and closes the handles.
 */
#include "ui/win32/Win32Outside.h"

#include "platform/Paths.h"
#include "platform/win32/Win32.h"
#include "ui/win32/ComObject.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <thread>

namespace qov {

HGLOBAL DropFilesData(const std::vector<std::string>& paths)
{
    // The NULs are appended by hand, since += adds only the characters of a name. {"a", "bc"}
    // becomes a, NUL, b, c, NUL and the closing NUL: 6 wide characters, so 12 bytes after the 20
    // of DROPFILES.
    std::wstring names;
    for (const std::string& path : paths) {
        names += win32::Wide(path);
        names.push_back(L'\0');
    }
    names.push_back(L'\0');
    const size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    // Zeroed, so the drop point and fNC, which are not set below, read as 0.
    const HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block)
        return nullptr;
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
    if (!drop) {
        ::GlobalFree(block);
        return nullptr;
    }
    // An offset from the start of the block, not a pointer: the names follow the header directly.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    ::GlobalUnlock(block);
    return block;
}

// Asks for the length of each path before reading it, so a path is not cut at MAX_PATH. The handle
// is only read here; letting it go stays with the caller.
std::vector<std::string> DroppedFiles(HDROP drop)
{
    std::vector<std::string> paths;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length comes without the NUL, hence the 1 more. The second call returns what it
        // copied, again without the NUL, so resize drops the terminator and a failed read leaves
        // an empty path, which is skipped.
        std::wstring path(size_t(::DragQueryFileW(drop, i, nullptr, 0)) + 1, L'\0');
        path.resize(::DragQueryFileW(drop, i, path.data(), UINT(path.size())));
        if (!path.empty())
            paths.push_back(win32::Narrow(path));
    }
    return paths;
}

namespace {

// The drag's data: the files as CF_HDROP, and that they are to be copied.
class TFileData final : public TComObject<IDataObject> {
public:
    explicit TFileData(std::vector<std::string> paths) : paths_(std::move(paths)) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        const HRESULT offered = QueryGetData(format);
        if (offered != S_OK)
            return offered;
        // A new block for each request: with pUnkForRelease null the receiver frees it, so one
        // block could not be handed out twice.
        HGLOBAL block = nullptr;
        if (format->cfFormat == CF_HDROP)
            block = DropFilesData(paths_);
        else {
            block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
            if (auto* effect = block ? static_cast<DWORD*>(::GlobalLock(block)) : nullptr) {
                *effect = DROPEFFECT_COPY;
                ::GlobalUnlock(block);
            }
        }
        if (!block)
            return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_INVALIDARG;
        if (format->cfFormat != CF_HDROP && format->cfFormat != PreferredEffect())
            return DV_E_FORMATETC;
        // tymed is a set of flags: a caller that also takes other media is served, as long as
        // global memory is among them.
        if (!(format->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        if (format->dwAspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        // COM wants the target device cleared even when the call is not implemented.
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override
    {
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        FORMATETC formats[] = {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                               {CLIPFORMAT(PreferredEffect()), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
        return ::SHCreateStdEnumFmtEtc(2, formats, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    // Registering the same name again gives the same number, so nothing has to be kept between
    // calls.
    static UINT PreferredEffect() { return ::RegisterClipboardFormatW(L"Preferred DropEffect"); }

    std::vector<std::string> paths_;
};

// The drag itself: it goes on while the left button is down, Escape cancels.
class TDropSource final : public TComObject<IDropSource> {
public:
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        // Escape is looked at first: pressed as the button comes up, it still cancels.
        if (escape)
            return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON))
            return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

IDataObject* NewFileData(std::vector<std::string> paths)
{
    return new TFileData(std::move(paths));
}

// Blocks until the drag is over. OLE is initialized once, on the thread of the first call, so
// later calls must come from that thread too.
DWORD DragFilesOut(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return DROPEFFECT_NONE;
    // OLE on this thread, for as long as the program runs (what is
    // initialized once more is let go at once).
    static const bool ole = SUCCEEDED(::OleInitialize(nullptr));
    if (!ole)
        return DROPEFFECT_NONE;
    IDataObject* data = NewFileData(paths);
    auto* source = new TDropSource;
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = ::DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
    // Only our own references go here; a target that still holds the data keeps it alive by its
    // own.
    data->Release();
    source->Release();
    return result == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

// A folder watched on a thread of its own, and the files in it told of.
struct TWin32FileWatch::TFolder {
    std::wstring Path;
    // Shared with the tasks posted: a task that runs after StopAll finds
    // nothing to tell.
    struct TShared {
        // Guards Stopped and Files, which Watch, StopAll and the posted tasks use.
        std::mutex Lock;
        bool Stopped = false;
        std::vector<std::function<void()>> Files;
    };
    std::shared_ptr<TShared> Shared = std::make_shared<TShared>();
    HANDLE Stop = nullptr;
    HANDLE Handle = INVALID_HANDLE_VALUE;
    std::thread Thread;
};

TWin32FileWatch::TWin32FileWatch(TPost post, std::chrono::milliseconds settle)
    : post_(std::move(post)), settle_(settle)
{
}

TWin32FileWatch::~TWin32FileWatch()
{
    StopAll();
}

// A folder already watched just gains another callback. Any change in the folder calls all of its
// callbacks, since the names reported are not read: each has to find out for itself whether its
// own file changed.
void TWin32FileWatch::Watch(const std::string& path, std::function<void()> changed)
{
    const std::string folder(std::string_view(path).substr(0, path.size() - FileNameOf(path).size()));
    const std::wstring wide = win32::LongPath(folder);
    for (const auto& f : folders_)
        if (f->Path == wide) {
            const std::lock_guard lock(f->Shared->Lock);
            f->Shared->Files.push_back(std::move(changed));
            return;
        }
    auto f = std::make_unique<TFolder>();
    f->Path = wide;
    f->Shared->Files.push_back(std::move(changed));
    // Backup semantics are what lets CreateFileW open a folder. Overlapped, so that the thread can
    // wait for a change and for the stop at once; all sharing is granted so that others can still
    // write, rename and delete there.
    f->Handle = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    // Manual reset: once set, the stop stays set however late the thread comes to wait for it.
    f->Stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (f->Handle == INVALID_HANDLE_VALUE || !f->Stop) {
        // Unwatchable: nothing is ever told of it, as of a file never saved.
        if (f->Handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(f->Handle);
        if (f->Stop)
            ::CloseHandle(f->Stop);
        f->Handle = INVALID_HANDLE_VALUE;
        f->Stop = nullptr;
        // Kept all the same, so a later Watch of this folder finds the entry and does not try to
        // open it again.
        folders_.push_back(std::move(f));
        return;
    }
    // A save right after Watch is heard of: the thread's first read is
    // waited for.
    const HANDLE started = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The thread gets copies of the handles and of the shared block, not the entry itself. StopAll
    // therefore closes the handles only after the join.
    f->Thread = std::thread([handle = f->Handle, stop = f->Stop, shared = f->Shared, post = post_,
                             settle = DWORD(settle_.count()), started] {
        // Said once: Watch lets the event go once it has heard.
        HANDLE ready = started;
        const auto sayReady = [&ready] {
            if (ready)
                ::SetEvent(ready);
            ready = nullptr;
        };
        OVERLAPPED overlapped{};
        overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!overlapped.hEvent) {
            sayReady();
            return;
        }
        // ReadDirectoryChangesW needs a buffer aligned to DWORD.
        alignas(DWORD) char buffer[16 << 10];
        bool pending = false;  // changes heard of, not yet told
        bool reading = false;  // a read is outstanding
        for (;;) {
            DWORD got = 0;
            if (!reading) {
                ::ResetEvent(overlapped.hEvent);
                if (!::ReadDirectoryChangesW(handle, buffer, sizeof buffer, FALSE,
                                             FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE
                                                 | FILE_NOTIFY_CHANGE_SIZE,
                                             nullptr, &overlapped, nullptr)) {
                    sayReady();
                    break;
                }
                reading = true;
                sayReady();
            }
            // The stop comes first: when both are set, the lower index is the one returned.
            const HANDLE waits[] = {stop, overlapped.hEvent};
            // Each change starts the wait afresh. With 300 ms, writes at 0, 200 and 400 ms are
            // told once, at about 700 ms.
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, pending ? settle : INFINITE);
            if (woke == WAIT_OBJECT_0 + 1) {
                // What changed is looked at by the window itself; a buffer
                // that overflowed (nothing read) says as much.
                ::GetOverlappedResult(handle, &overlapped, &got, FALSE);
                reading = false;
                pending = true;
                continue;
            }
            if (woke != WAIT_TIMEOUT)
                break;
            // Quiet for `settle`: the files of the folder are told, on the window's thread.
            pending = false;
            post([shared] {
                std::vector<std::function<void()>> files;
                {
                    const std::lock_guard lock(shared->Lock);
                    if (shared->Stopped)
                        return;
                    // Copied and called outside the lock, so a callback may itself call Watch for
                    // this folder without blocking on the lock or upsetting the loop.
                    files = shared->Files;
                }
                for (const auto& changed : files)
                    changed();
            });
        }
        // The outstanding read writes into buffer and overlapped, both on this stack, so its end
        // is waited for before they go.
        if (reading) {
            ::CancelIoEx(handle, &overlapped);
            DWORD got = 0;
            ::GetOverlappedResult(handle, &overlapped, &got, TRUE);
        }
        ::CloseHandle(overlapped.hEvent);
    });
    if (started) {
        ::WaitForSingleObject(started, INFINITE);
        ::CloseHandle(started);
    }
    folders_.push_back(std::move(f));
}

void TWin32FileWatch::StopAll()
{
    for (const auto& f : folders_) {
        {
            const std::lock_guard lock(f->Shared->Lock);
            // Set before the join, so a task already posted but not yet run calls nothing.
            f->Shared->Stopped = true;
        }
        if (f->Stop)
            ::SetEvent(f->Stop);
        if (f->Thread.joinable())
            f->Thread.join();
        if (f->Handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(f->Handle);
        if (f->Stop)
            ::CloseHandle(f->Stop);
    }
    folders_.clear();
}

}  // namespace qov
