#pragma once
// What the Qt window gives the file manager and other programs: the data of
// a drag out of the tree, and the watch on the files it opened elsewhere.

#include "ui/OutsideFiles.h"

#include <QFileSystemWatcher>
#include <QObject>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QMimeData;
class QTimer;

namespace qov {

// The data of a drag of files and folders to the file manager: their
// text/uri-list (file:// addresses, each character not allowed in one
// encoded), for the drop target to copy.
std::unique_ptr<QMimeData> DragMimeData(const std::vector<std::string>& paths);

// TFileWatch on QFileSystemWatcher. Each file is watched with its folder, so
// that a save that puts another file in its place (as most editors do) is
// heard of too, and the file watched again; changes are told `settle` after
// the last of a burst, an editor's save being several steps.
class TQtFileWatch final : public QObject, public TFileWatch {
public:
    explicit TQtFileWatch(std::chrono::milliseconds settle = std::chrono::milliseconds(300), QObject* parent = nullptr);
    ~TQtFileWatch() override;

    void Watch(const std::string& path, std::function<void()> changed) override;
    void StopAll() override;

private:
    struct TWatched;
    void Changed(const QString& path, bool folder);

    std::chrono::milliseconds settle_;
    QFileSystemWatcher watcher_;
    std::vector<std::unique_ptr<TWatched>> watched_;
};

}  // namespace qov
