// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logwatcher.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

LogWatcher::LogWatcher(QObject* parent, int debounceMs, int pollMs)
    : QObject(parent), watcher_(new QFileSystemWatcher(this)) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(debounceMs);
    poll_.setInterval(pollMs);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &LogWatcher::onWatchEvent);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &LogWatcher::onWatchEvent);
    connect(&debounce_, &QTimer::timeout, this, &LogWatcher::compare);
    connect(&poll_, &QTimer::timeout, this, &LogWatcher::compare);
}

LogWatcher::~LogWatcher() = default;

LogWatcher::Stamp LogWatcher::stampOf(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified()};
}

void LogWatcher::setPaths(const QStringList& files) {
    files_ = files;
    files_.removeDuplicates();
    stamps_.clear();
    for (const QString& file : std::as_const(files_))
        stamps_.insert(file, stampOf(file));
    rewatch();
}

void LogWatcher::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled) {
        rewatch();
        debounce_.start(); // reports what changed while it was off
    } else {
        debounce_.stop();
        poll_.stop();
    }
}

// Brings the watcher in line with the files: each existing file and each
// existing folder of a file is watched. A file or folder that is deleted and
// created again drops out of the watcher, so this runs after every change.
void LogWatcher::rewatch() {
    QSet<QString> wanted;
    bool blind = false;
    for (const QString& file : std::as_const(files_)) {
        const QFileInfo info(file);
        const QString folder = info.absolutePath();
        const bool folderExists = QFileInfo(folder).isDir();
        if (info.exists())
            wanted.insert(file);
        if (folderExists)
            wanted.insert(folder);
        else
            blind = true; // neither the file nor its folder can tell of a change
    }
    const QStringList watchedFiles = watcher_->files();
    const QStringList watchedFolders = watcher_->directories();
    QStringList stale;
    for (const QString& p : watchedFiles + watchedFolders)
        if (!wanted.contains(p))
            stale << p;
    if (!stale.isEmpty())
        watcher_->removePaths(stale);
    QStringList fresh;
    for (const QString& p : std::as_const(wanted))
        if (!watchedFiles.contains(p) && !watchedFolders.contains(p))
            fresh << p;
    if (!fresh.isEmpty() && !watcher_->addPaths(fresh).isEmpty())
        blind = true; // the system refused some watches
    if (enabled_ && blind && !files_.isEmpty())
        poll_.start();
    else
        poll_.stop();
}

void LogWatcher::onWatchEvent() {
    if (enabled_)
        debounce_.start();
}

void LogWatcher::compare() {
    if (!enabled_)
        return;
    bool changed = false;
    for (const QString& file : std::as_const(files_)) {
        const Stamp now = stampOf(file);
        Stamp& before = stamps_[file];
        if (!(now == before)) {
            before = now;
            changed = true;
        }
    }
    rewatch();
    if (changed)
        emit logsChanged();
}
