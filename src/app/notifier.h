// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

// Shows a notification on the desktop, outside the window: the desktop's
// notification service on Linux, a tray icon's message on Windows. Which one
// the program has is chosen by the build (notifier_dbus.cpp or
// notifier_tray.cpp); the window only knows this interface, and tests give it
// one of their own.
//
// A desktop without a notification service shows nothing, silently: the
// window goes on as without notifications.
class Notifier : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~Notifier() override = default;

    // Shows `summary` with `body` (plain text) below it. A newer notification
    // takes the place of the one before where the desktop allows it.
    virtual void notify(const QString& summary, const QString& body) = 0;

  signals:
    // The user clicked the last notification shown.
    void activated();
};

// The notifier of the platform the program was built for; `window` is the
// main window (its icon is the tray's).
std::unique_ptr<Notifier> makeDesktopNotifier(QWidget* window);
