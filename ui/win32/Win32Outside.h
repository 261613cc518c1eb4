#pragma once
// What the Win32 window gives Explorer and other programs: a drag of files
// out of the tree (CF_HDROP of files written first into our temporary
// folder), and the watch on files it opened elsewhere
// (ReadDirectoryChangesW).

#include "ui/OutsideFiles.h"

#include <windows.h>
#include <shellapi.h>
#include <objidl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qov {

// A CF_HDROP block naming `paths` (DROPFILES and the wide names, each ended
// by a NUL, the list by another), in movable global memory the caller (or
// the data object given it) owns; nullptr when it cannot be had.
HGLOBAL DropFilesData(const std::vector<std::string>& paths);
// The paths a CF_HDROP block names, as DragQueryFileW reads them.
std::vector<std::string> DroppedFiles(HDROP drop);

// The data of a drag of `paths`: CF_HDROP, and "Preferred DropEffect" as a
// copy. Its one reference is the caller's.
IDataObject* NewFileData(std::vector<std::string> paths);

// Drags `paths` to where the user lets go (Explorer copies them), with OLE
// initialized on this thread: the effect the target chose, DROPEFFECT_NONE
// when it was cancelled or failed.
DWORD DragFilesOut(const std::vector<std::string>& paths);

// TFileWatch on ReadDirectoryChangesW: a thread per watched folder hears of
// names and writes there, and once they have been quiet for `settle` the
// files watched in that folder are told, each through `post` (which runs a
// task on the window's thread).
class TWin32FileWatch final : public TFileWatch {
public:
    using TPost = std::function<void(std::function<void()>)>;
    explicit TWin32FileWatch(TPost post, std::chrono::milliseconds settle = std::chrono::milliseconds(300));
    ~TWin32FileWatch() override;
    TWin32FileWatch(const TWin32FileWatch&) = delete;
    TWin32FileWatch& operator=(const TWin32FileWatch&) = delete;

    void Watch(const std::string& path, std::function<void()> changed) override;
    void StopAll() override;

private:
    struct TFolder;
    TPost post_;
    std::chrono::milliseconds settle_;
    std::vector<std::unique_ptr<TFolder>> folders_;
};

}  // namespace qov
