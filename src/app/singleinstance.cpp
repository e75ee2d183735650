// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/singleinstance.h"

#include "app/coretext.h"

#include "platform/filesystem.h"
#include "platform/foreground.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace tarnvik::app {

namespace {

// One line each way: the request, and the answer once the window is in front.
constexpr char Request[] = "raise\n";
constexpr char Answer[] = "raised\n";
// A client that sends more than this without a line end is not a Tarnvik.
constexpr qint64 LongestRequest = 64;

QString lockFilePath(const QString& name) {
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
}

void printNote(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

SingleInstance::SingleInstance(const QString& settingsPath, QObject* parent)
    : QObject(parent), Settings(settingsPath), Name(serverName(settingsPath)),
      Lock(lockFilePath(Name)) {
    // A lock file is stale when its process is gone; one that tells no
    // process (empty after a power cut) is stale after Qt's 30 seconds. A
    // live program's file is never taken: it holds the file open (and, on
    // Linux, locked), so that the file cannot be removed, however old it is.
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& settingsPath) {
    const QFileInfo file(settingsPath);
    const QString folder = file.absolutePath();
    QByteArray key = QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toUtf8();
    key += '\n';
    if (const auto id = fs::folderId(corePath(folder)))
        key += QByteArray::number(id->device) + ':' + QByteArray::number(id->inode);
    else
        key += QDir::cleanPath(folder).toUtf8();
    key += '\n' + file.fileName().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tarnvik-") + QString::fromLatin1(hash.left(32));
}

SingleInstance::Claim SingleInstance::claim() {
    const QDeadlineTimer deadline(AnswerWaitMs);
    for (;;) {
        if (Lock.tryLock(0)) {
            serve();
            return Claim::First;
        }
        if (Lock.error() != QLockFile::LockFailedError) {
            // No lock file can be made: the server alone keeps a second
            // window away, where one is listening.
            if (const auto answered = askToRaise(1000, deadline))
                return *answered ? Claim::Raised : Claim::NoAnswer;
            serve();
            return Claim::Unguarded;
        }
        // A live program has the lock. It listens once it has taken it, so
        // a refused connection means it is just starting (or just ended, and
        // the lock is free at the next try).
        if (const auto answered = askToRaise(200, deadline))
            return *answered ? Claim::Raised : Claim::NoAnswer;
        if (deadline.hasExpired())
            return Claim::NoAnswer;
        QThread::msleep(50);
    }
}

std::optional<bool> SingleInstance::askToRaise(int connectMs, const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(Name);
    if (!socket.waitForConnected(connectMs))
        return std::nullopt;
    // Windows lets the running program take the foreground only when this
    // one, which the user just started, allows it.
    qint64 pid = 0;
    if (Lock.getLockInfo(&pid, nullptr, nullptr))
        native::allowForeground(pid);
    // A program that is ending closes the connection unanswered: then the
    // lock is free at the next try.
    const auto unanswered = [&socket]() -> std::optional<bool> {
        if (socket.state() != QLocalSocket::ConnectedState)
            return std::nullopt;
        return false;
    };
    socket.write(Request);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return unanswered();
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= LongestRequest) {
        if (!socket.bytesAvailable() &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
            !socket.bytesAvailable())
            return unanswered();
        reply += socket.read(LongestRequest);
    }
    return reply == Answer;
}

void SingleInstance::serve() {
    Server = std::make_unique<QLocalServer>();
    // Only this user's programs may ask.
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    // A name left by a program that died (a socket file on Linux) is free:
    // the lock says no live program has it.
    QLocalServer::removeServer(Name);
    if (!Server->listen(Name)) {
        printNote(
            QStringLiteral("tarnvik: Zweite Starts mit dieser Einstellungsdatei können dieses "
                           "Fenster nicht nach vorn holen: %1\n")
                .arg(Server->errorString()));
        return;
    }
    connect(Server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = Server->nextPendingConnection())
            answer(client);
    });
}

void SingleInstance::answer(QLocalSocket* client) {
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    const auto read = [this, client] {
        if (!client->canReadLine()) {
            if (client->bytesAvailable() > LongestRequest)
                client->abort();
            return;
        }
        if (client->readLine(LongestRequest + 1) != Request) {
            client->abort();
            return;
        }
        emit raiseRequested();
        // The asking program closes the connection once it has read this:
        // a named pipe closed by this side on Windows drops unread data.
        client->write(Answer);
        client->flush();
    };
    connect(client, &QLocalSocket::readyRead, this, read);
    // A client may have sent its line, or gone, before it was taken.
    if (client->state() == QLocalSocket::UnconnectedState)
        client->deleteLater();
    else
        read();
}

std::optional<int> SingleInstance::start() {
    const QString shown = QDir::toNativeSeparators(Settings);
    switch (claim()) {
    case Claim::First:
    case Claim::Unguarded:
        return std::nullopt;
    case Claim::Raised:
        printNote(QStringLiteral("tarnvik: Tarnvik läuft schon mit der Einstellungsdatei %1; "
                                 "sein Fenster ist jetzt vorn.\n")
                      .arg(shown));
        return 0;
    case Claim::NoAnswer:
        break;
    }
    printNote(QStringLiteral("tarnvik: Tarnvik läuft schon mit der Einstellungsdatei %1, "
                             "antwortet aber nicht.\n")
                  .arg(shown));
    return 1;
}

void SingleInstance::bringToFrontOnRequest(QWidget& window) {
    connect(this, &SingleInstance::raiseRequested, &window, [&window] { bringToFront(window); });
}

void bringToFront(QWidget& window) {
    if (window.isVisible()) {
        if (window.isMinimized())
            window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.raise();
        window.activateWindow();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

} // namespace tarnvik::app
