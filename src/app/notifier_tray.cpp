// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/notifier.h"

#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// Notifications as the message of a tray icon. The icon appears with the
// first notification and stays until the program ends, so that a message
// the system keeps in its list can still be clicked; before any sale is told
// the program shows no icon in the tray.
class TrayNotifier final : public Notifier {
  public:
    explicit TrayNotifier(QWidget* window) : window_(window) {}

    void notify(const QString& summary, const QString& body) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        if (!tray_) {
            tray_ = new QSystemTrayIcon(window_ ? window_->windowIcon() : QIcon(), this);
            tray_->setToolTip(QStringLiteral("Tarnvik"));
            connect(tray_, &QSystemTrayIcon::messageClicked, this, &Notifier::activated);
            connect(tray_, &QSystemTrayIcon::activated, this,
                    [this](QSystemTrayIcon::ActivationReason reason) {
                        if (reason == QSystemTrayIcon::Trigger ||
                            reason == QSystemTrayIcon::DoubleClick)
                            emit activated();
                    });
            tray_->show();
        }
        tray_->showMessage(summary, body, QSystemTrayIcon::Information);
    }

  private:
    QWidget* window_;
    QSystemTrayIcon* tray_ = nullptr;
};

} // namespace

std::unique_ptr<Notifier> makeDesktopNotifier(QWidget* window) {
    return std::make_unique<TrayNotifier>(window);
}
