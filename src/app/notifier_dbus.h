// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/notifier.h"

#include <QDBusConnection>
#include <QStringList>

#include <optional>
#include <utility>

class QDBusPendingCallWatcher;

// Notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
//
// Every call is asynchronous, so a service that is slow or hangs never holds
// the window. Before each notification the service's capabilities are asked:
// they say whether it can take a click ("actions") and whether it reads the
// body as markup ("body-markup"), in which case the body's text is escaped.
// One call is on its way at a time; a notification asked for meanwhile waits
// for it (only the newest waits), so that it can take the place of the one
// before by its id. Without a session bus or a service, nothing is shown and
// nothing is said.
class DBusNotifier final : public Notifier {
    Q_OBJECT
  public:
    explicit DBusNotifier(QDBusConnection bus, QObject* parent = nullptr);

    void notify(const QString& summary, const QString& body) override;

    // The id the service gave the last notification; 0 when none is shown.
    uint shownId() const { return shownId_; }

  private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

  private:
    void askCapabilities();
    void onCapabilities(QDBusPendingCallWatcher* call);
    void onNotified(QDBusPendingCallWatcher* call);
    void sendWaiting();

    QDBusConnection bus_;
    std::optional<std::pair<QString, QString>> waiting_; // summary, body
    QStringList capabilities_;
    bool busy_ = false;
    uint shownId_ = 0; // replaced by the next notification; 0 once closed
    uint lastId_ = 0;  // the last one shown, whose click counts
};
