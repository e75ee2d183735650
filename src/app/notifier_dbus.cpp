// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/notifier_dbus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The application id: the name of the desktop entry and of the themed icon
// the package installs.
const QString AppId = QStringLiteral("io.github.tarnvik.Tarnvik");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(Service, Path, Interface, method);
}

} // namespace

std::unique_ptr<Notifier> makeDesktopNotifier(QWidget*) {
    return std::make_unique<DBusNotifier>(QDBusConnection::sessionBus());
}

DBusNotifier::DBusNotifier(QDBusConnection bus, QObject* parent)
    : Notifier(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected())
        return;
    // The service's signals for every notification; ours are told apart by id.
    bus_.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

void DBusNotifier::notify(const QString& summary, const QString& body) {
    if (!bus_.isConnected())
        return;
    waiting_.emplace(summary, body);
    if (!busy_)
        askCapabilities();
}

void DBusNotifier::askCapabilities() {
    busy_ = true;
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DBusNotifier::onCapabilities);
}

void DBusNotifier::onCapabilities(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    const QDBusPendingReply<QStringList> reply = *watcher;
    if (reply.isError()) {
        // No service (or none that answers): this notification is dropped;
        // the next one asks again, as a service may have started meanwhile.
        busy_ = false;
        waiting_.reset();
        shownId_ = 0;
        return;
    }
    capabilities_ = reply.value();
    sendWaiting();
}

void DBusNotifier::sendWaiting() {
    if (!waiting_) {
        busy_ = false;
        return;
    }
    const auto [summary, body] = std::move(*waiting_);
    waiting_.reset();
    busy_ = true;

    QStringList actions;
    // "default" is the click on the notification itself.
    if (capabilities_.contains(QStringLiteral("actions")))
        actions << QStringLiteral("default") << QCoreApplication::translate("Notifier", "Anzeigen");
    // A service that reads markup in the body would take a "<" or "&" of a
    // log line for markup.
    const QString shownBody =
        capabilities_.contains(QStringLiteral("body-markup")) ? body.toHtmlEscaped() : body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), AppId);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1))); // normal

    QDBusMessage message = call(QStringLiteral("Notify"));
    message << QStringLiteral("Tarnvik") << shownId_ << AppId << summary << shownBody << actions
            << hints << int(-1); // the service's own timeout
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DBusNotifier::onNotified);
}

void DBusNotifier::onNotified(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    shownId_ = reply.isError() ? 0 : reply.value();
    lastId_ = shownId_;
    if (waiting_)
        askCapabilities();
    else
        busy_ = false;
}

void DBusNotifier::onActionInvoked(uint id, const QString& actionKey) {
    if (id != 0 && id == lastId_ && actionKey == QLatin1String("default"))
        emit activated();
}

void DBusNotifier::onNotificationClosed(uint id, uint) {
    // The next notification is a new one, not the closed one shown again.
    // A click may still be reported after the close; lastId_ keeps it ours.
    if (id != 0 && id == shownId_)
        shownId_ = 0;
}
