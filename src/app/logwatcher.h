// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QFileSystemWatcher;

// Watches the log files in view and says once when any of them changed on
// disk: grew, shrank, was written, created or removed.
//
// The files are watched through the platform's file watching, and so are
// their folders, so that a log the game creates anew (or writes to a new file
// and renames over the old one) is seen too. Changes are gathered for a short
// while (debounce) and then compared by size, time of last change and
// existence with what the files were when they were given, so that a change of
// another file in the same folder raises nothing. Where a file can be watched
// neither itself nor through its folder (a folder that does not exist yet, or
// a watch the system refuses), all files are also compared on a timer.
class LogWatcher : public QObject {
    Q_OBJECT
  public:
    static constexpr int DefaultDebounceMs = 250;
    static constexpr int DefaultPollMs = 1000;

    explicit LogWatcher(QObject* parent = nullptr, int debounceMs = DefaultDebounceMs,
                        int pollMs = DefaultPollMs);
    ~LogWatcher() override;

    // The files to watch, replacing the ones before. Their state now is what
    // later changes are compared with, also when the set is the same.
    void setPaths(const QStringList& files);
    QStringList paths() const { return files_; }

    // While disabled, nothing is reported. Enabling compares the files with
    // their state when they were given and reports a change made meanwhile.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // True while a file can only be compared on the timer.
    bool isPolling() const { return poll_.isActive(); }

  signals:
    void logsChanged();

  private:
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& file);
    void rewatch();
    void onWatchEvent();
    void compare();

    QFileSystemWatcher* watcher_;
    QTimer debounce_;
    QTimer poll_;
    QStringList files_;
    QHash<QString, Stamp> stamps_;
    bool enabled_ = true;
};
