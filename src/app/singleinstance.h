// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;
class QWidget;

namespace tarnvik::app {

// One window program per settings file. The save at close writes the whole
// state, so two windows on one file would write over each other's changes:
// a second start on the same file brings the running window to the front and
// ends. Another settings file (another copy of the program) runs on its own.
//
// The running program holds a lock file and listens on a local server, both
// named after the settings file and the user. The lock tells a live program
// from one that died: a crashed program's lock is taken over (its process is
// gone), and so is the server name it left behind.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(const QString& settingsPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        First,     // this program has the settings file; requests to raise its window follow
        Raised,    // another program has it and has brought its window to the front
        NoAnswer,  // another program has it but did not answer in time
        Unguarded, // the lock file cannot be made (no writable temporary folder): run
    };
    Claim claim();

    // claim() for main(): nothing when the window is to start here; else,
    // after a note on standard error, the exit code (0 when the running
    // window came to the front, 1 when it did not answer).
    std::optional<int> start();

    // Brings `window` to the front whenever another start asks for it.
    void bringToFrontOnRequest(QWidget& window);

    // The name of the local server (and of the lock file in the temporary
    // folder) for a settings file: one per file and user. The file is known
    // by its folder's identity (links, letter case and other spellings of
    // one folder give one name) and its name.
    static QString serverName(const QString& settingsPath);

  signals:
    void raiseRequested();

  private:
    // How long a second start waits for the running program's answer; the
    // running one may be busy with its start-up scan.
    static constexpr int AnswerWaitMs = 10000;

    void serve();
    void answer(QLocalSocket* client);
    // Asks the program listening on the server to bring its window to the
    // front: nothing when none accepts within `connectMs` or it closes the
    // connection unanswered, else whether it answered before `deadline`.
    std::optional<bool> askToRaise(int connectMs, const QDeadlineTimer& deadline);

    QString Settings;
    QString Name;
    QLockFile Lock;
    std::unique_ptr<QLocalServer> Server;
};

// Shows `window` (restored when minimised), raises it and gives it the focus;
// a modal dialog open over it comes to the front with it. A window not shown
// yet (its start-up is still running) is left to be shown by its start.
void bringToFront(QWidget& window);

} // namespace tarnvik::app
