#include "ui/qt/Outside.h"

#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace qov {

std::unique_ptr<QMimeData> DragMimeData(const std::vector<std::string>& paths)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    mime->setUrls(urls);
    return mime;
}

struct TQtFileWatch::TWatched {
    QString File;
    QString Folder;
    std::function<void()> Changed;
    QTimer Settle;
};

TQtFileWatch::TQtFileWatch(std::chrono::milliseconds settle, QObject* parent) : QObject(parent), settle_(settle)
{
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) { Changed(path, false); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& path) { Changed(path, true); });
}

TQtFileWatch::~TQtFileWatch() = default;

void TQtFileWatch::Watch(const std::string& path, std::function<void()> changed)
{
    auto watched = std::make_unique<TWatched>();
    watched->File = QString::fromStdString(path);
    watched->Folder = QFileInfo(watched->File).absolutePath();
    watched->Changed = std::move(changed);
    watched->Settle.setSingleShot(true);
    watched->Settle.setInterval(settle_);
    // Told from the event loop, where no watch's list is being walked.
    connect(&watched->Settle, &QTimer::timeout, this, [this, w = watched.get()] {
        const std::function<void()> changed = w->Changed;
        changed();
    });
    watcher_.addPath(watched->Folder);
    watcher_.addPath(watched->File);
    watched_.push_back(std::move(watched));
}

void TQtFileWatch::StopAll()
{
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    watched_.clear();
}

void TQtFileWatch::Changed(const QString& path, bool folder)
{
    for (const auto& watched : watched_) {
        if ((folder ? watched->Folder : watched->File) != path)
            continue;
        // A file put in its place is another to the system: watched anew
        // (the watcher forgets one removed or renamed over).
        if (!watcher_.files().contains(watched->File) && QFileInfo::exists(watched->File))
            watcher_.addPath(watched->File);
        watched->Settle.start();
    }
}

}  // namespace qov
