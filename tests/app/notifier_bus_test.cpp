// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications over a real session bus: ctest runs this program under
// dbus-run-session, so every call goes through a bus daemon of its own. A
// notification service of the test's records the calls as it receives them,
// dbus-monitor records them as the bus carries them, and, where it is
// installed, a real notification daemon (dunst, on Xvfb) shows them.

#include "app/Unit1.h"
#include "app/characterlist.h"
#include "app/logview.h"
#include "app/notifier_dbus.h"
// As in live_test: a false "maybe uninitialised" of GCC 12, which clang lacks.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "fake_dialogs.h"
#include "window_helpers.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include "support/game_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using tarnvik::testing::TempTree;

namespace {

constexpr int Deadline = 10000;
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// A notification service as the desktop has one, on a bus connection of its
// own: it answers GetCapabilities and Notify and records every Notify call.
class FakeService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    explicit FakeService(QStringList capabilities)
        : capabilities_(std::move(capabilities)),
          bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("fake-notification-service"))) {}
    ~FakeService() override {
        bus_.unregisterObject(Path);
        bus_.unregisterService(Service);
        QDBusConnection::disconnectFromBus(bus_.name());
    }

    bool start() {
        return bus_.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService(Service);
    }

    void emitSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createSignal(Path, QStringLiteral("org.freedesktop.Notifications"), name);
        message.setArguments(arguments);
        bus_.send(message);
    }

    QList<Call> calls;

  public slots:
    QStringList GetCapabilities() { return capabilities_; }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        calls.push_back({appName, replacesId, appIcon, summary, body, actions, hints, timeout});
        return replacesId != 0 ? replacesId : ++lastId_;
    }
    void CloseNotification(uint) {}

  private:
    QStringList capabilities_;
    QDBusConnection bus_;
    uint lastId_ = 40;
};

// dbus-monitor, recording the Notify calls the bus carries.
class BusMonitor {
  public:
    bool start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-monitor"));
        if (program.isEmpty())
            return false;
        process_.setProgram(program);
        process_.setArguments({QStringLiteral("--session"),
                               QStringLiteral("type='method_call',interface='org.freedesktop."
                                              "Notifications',member='Notify'")});
        process_.start();
        if (!process_.waitForStarted())
            return false;
        // It says who it is on the bus once it listens.
        return QTest::qWaitFor([this] { return output().contains("NameLost"); }, Deadline);
    }
    ~BusMonitor() {
        process_.kill();
        process_.waitForFinished();
    }
    QByteArray output() {
        seen_ += process_.readAllStandardOutput();
        return seen_;
    }

  private:
    QProcess process_;
    QByteArray seen_;
};

// How dbus-monitor prints a string argument.
QByteArray monitored(const QString& text) {
    return "string \"" + text.toUtf8() + '"';
}

void append(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    QVERIFY(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

class NotifierBusTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (run under dbus-run-session)");
        // The desktop's own bus: the test's service would meet the desktop's.
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(Service))
            QSKIP("a notification service runs on this bus (run under dbus-run-session)");
    }

    // What the bus carries: the program's name, the summary and body as
    // given (the body escaped for a service that reads markup), the click
    // offered where the service takes one, and the service's own timeout.
    void notifySendsSummaryAndBody_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("sentBody");
        QTest::addColumn<QStringList>("actions");
        const QStringList click{QStringLiteral("default"), QStringLiteral("Anzeigen")};
        QTest::newRow("plain text, no actions")
            << QStringList{QStringLiteral("body")} << QStringLiteral("Bob & <Ann> for 5 credits.")
            << QStringList{};
        QTest::newRow("markup and actions")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup"),
                           QStringLiteral("actions")}
            << QStringLiteral("Bob &amp; &lt;Ann&gt; for 5 credits.") << click;
    }
    void notifySendsSummaryAndBody() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, sentBody);
        QFETCH(QStringList, actions);
        FakeService service(capabilities);
        QVERIFY(service.start());
        BusMonitor monitor;
        const bool monitoring = monitor.start();

        DBusNotifier notifier(QDBusConnection::sessionBus());
        const QString summary = QStringLiteral("Tarnvik: 2 neue Verkäufe, 33,500 Credits");
        notifier.notify(summary, QStringLiteral("Bob & <Ann> for 5 credits."));
        QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 1, Deadline);
        const FakeService::Call& call = service.calls.front();
        QCOMPARE(call.appName, QStringLiteral("Tarnvik"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.appIcon, QStringLiteral("io.github.tarnvik.Tarnvik"));
        QCOMPARE(call.summary, summary);
        QCOMPARE(call.body, sentBody);
        QCOMPARE(call.actions, actions);
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("io.github.tarnvik.Tarnvik"));
        QCOMPARE(call.timeout, -1);
        QTRY_COMPARE(notifier.shownId(), 41u);

        if (!monitoring)
            QSKIP("dbus-monitor is not installed (Debian: dbus-bin)");
        QTRY_VERIFY_WITH_TIMEOUT(monitor.output().contains(monitored(sentBody)), Deadline);
        const QByteArray seen = monitor.output();
        QVERIFY2(seen.contains("member=Notify"), seen.constData());
        QVERIFY2(seen.contains(monitored(summary)), seen.constData());
        QVERIFY2(seen.contains(monitored(QStringLiteral("Tarnvik"))), seen.constData());
    }

    // A newer notification takes the place of the one shown; a click on it
    // (and only on it) reaches the window; once closed, the next is new.
    void replacesAndClicks() {
        FakeService service({QStringLiteral("actions")});
        QVERIFY(service.start());
        DBusNotifier notifier(QDBusConnection::sessionBus());
        QSignalSpy clicked(&notifier, &Notifier::activated);
        notifier.notify(QStringLiteral("a"), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(notifier.shownId(), 41u, Deadline);
        // Of two asked for while a call is on its way, the newer is shown.
        notifier.notify(QStringLiteral("b"), QStringLiteral("2"));
        notifier.notify(QStringLiteral("c"), QStringLiteral("3"));
        QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 2, Deadline);
        QTest::qWait(100);
        QCOMPARE(service.calls.size(), 2);
        QCOMPARE(service.calls[0].replacesId, 0u);
        QCOMPARE(service.calls[1].replacesId, 41u);
        QCOMPARE(service.calls[1].summary, QStringLiteral("c"));
        QTRY_COMPARE(notifier.shownId(), 41u);

        service.emitSignal(QStringLiteral("ActionInvoked"), {7u, QStringLiteral("default")});
        service.emitSignal(QStringLiteral("ActionInvoked"), {41u, QStringLiteral("other")});
        service.emitSignal(QStringLiteral("ActionInvoked"), {41u, QStringLiteral("default")});
        QTRY_COMPARE(clicked.size(), 1);
        service.emitSignal(QStringLiteral("NotificationClosed"), {41u, 2u});
        QTRY_COMPARE(notifier.shownId(), 0u);
        notifier.notify(QStringLiteral("d"), QStringLiteral("4"));
        QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 3, Deadline);
        QCOMPARE(service.calls[2].replacesId, 0u);
        QTest::qWait(100);
        QCOMPARE(clicked.size(), 1);
    }

    // With no service on the bus nothing is shown and nothing is said; a
    // service started later gets the next notification.
    void noServiceIsSilent() {
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));
        DBusNotifier notifier(QDBusConnection::sessionBus());
        notifier.notify(QStringLiteral("a"), QStringLiteral("1"));
        QTest::qWait(300);
        QCOMPARE(notifier.shownId(), 0u);

        FakeService service({});
        QVERIFY(service.start());
        notifier.notify(QStringLiteral("b"), QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 1, Deadline);
        QCOMPARE(service.calls[0].summary, QStringLiteral("b"));
    }

    // The whole road: the game writes two sales while the window is in the
    // background; the live refresh tells them over the bus.
    void windowTellsNewSalesOverTheBus() {
        FakeService service({QStringLiteral("body"), QStringLiteral("actions")});
        QVERIFY(service.start());
        BusMonitor monitor;
        const bool monitoring = monitor.start();

        TempTree tree;
        GameFixture g(tree, "AO");
        g.account("acc1");
        g.character("acc1", "c1");
        const std::string log = g.log("acc1", "c1",
                                      "<html><head></head>\r\n<div indent=wrapped>Bob bought a "
                                      "Nano for 1000 credits.</div>\r\n");
        FakeDialogs dialogs;
        dialogs.answerOpen(QString::fromStdString(g.exe()));
        TForm1 w(QString::fromStdString(tree.path("TarnvikCfg.ini")), dialogs);
        w.setNotifier(makeDesktopNotifier(&w));
        w.FormCreate();
        QCOMPARE(lines(w.MemoPlayershoplog).size(), 1);

        append(log, "<div indent=wrapped>Kim bought a Suit for 33000 credits.</div>\r\n"
                    "<div indent=wrapped>Eve bought a Hat for 500 credits.</div>\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 1, Deadline);
        const QString summary = QStringLiteral("Tarnvik: 2 neue Verkäufe, 33,500 Credits");
        const QString body = QStringLiteral("Kim bought a Suit for 33000 credits.");
        QCOMPARE(service.calls[0].summary, summary);
        QCOMPARE(service.calls[0].body, body);
        if (monitoring) {
            QTRY_VERIFY_WITH_TIMEOUT(monitor.output().contains(monitored(body)), Deadline);
            QVERIFY(monitor.output().contains(monitored(summary)));
        }

        // The click: the window comes up.
        QTRY_VERIFY(service.calls.size() == 1);
        service.emitSignal(QStringLiteral("ActionInvoked"), {41u, QStringLiteral("default")});
        QTRY_VERIFY_WITH_TIMEOUT(w.isVisible(), Deadline);
        QCOMPARE(dialogs.texts("error"), QStringList{});
        if (!monitoring)
            QSKIP("dbus-monitor is not installed (Debian: dbus-bin)");
    }

    // A notification daemon of the desktop shows it: dunst on a virtual X
    // display, asked afterwards for what it has shown.
    void realDaemonShowsIt() {
        const QString dunst = QStandardPaths::findExecutable(QStringLiteral("dunst"));
        const QString dunstctl = QStandardPaths::findExecutable(QStringLiteral("dunstctl"));
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (dunst.isEmpty() || dunstctl.isEmpty() || xvfb.isEmpty())
            QSKIP("dunst or Xvfb is not installed (Debian: dunst, xvfb)");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));

        // Xvfb picks a free display and names it on the file descriptor given.
        QProcess x;
        x.setProgram(xvfb);
        x.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        x.start();
        QVERIFY(x.waitForStarted());
        QByteArray display;
        QVERIFY(QTest::qWaitFor(
            [&] {
                display += x.readAllStandardOutput();
                return display.contains('\n');
            },
            Deadline));
        const QString displayName = QStringLiteral(":") + QString::fromLatin1(display.trimmed());

        QTemporaryDir home;
        QProcess daemon;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), displayName);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path()); // no user configuration
        daemon.setProcessEnvironment(env);
        daemon.setProgram(dunst);
        daemon.start();
        QVERIFY(daemon.waitForStarted());
        const auto stop = [&] {
            daemon.terminate();
            daemon.waitForFinished();
            x.terminate();
            x.waitForFinished();
        };
        if (!QTest::qWaitFor(
                [] {
                    return QDBusConnection::sessionBus().interface()->isServiceRegistered(Service);
                },
                Deadline)) {
            stop();
            QFAIL(qPrintable(QStringLiteral("dunst did not start: ") +
                             QString::fromLocal8Bit(daemon.readAllStandardError())));
        }

        DBusNotifier notifier(QDBusConnection::sessionBus());
        const QString summary = QStringLiteral("Tarnvik: 1 neuer Verkauf, 500 Credits");
        const QString body = QStringLiteral("Eve bought a Hat & Co for 500 credits.");
        notifier.notify(summary, body);
        QTRY_VERIFY_WITH_TIMEOUT(notifier.shownId() != 0, Deadline);

        QProcess ask;
        ask.setProcessEnvironment(env);
        QByteArray json;
        QJsonObject shown;
        const bool inHistory = QTest::qWaitFor(
            [&] {
                ask.start(dunstctl, {QStringLiteral("history")});
                ask.waitForFinished();
                json = ask.readAllStandardOutput();
                const QJsonArray data =
                    QJsonDocument::fromJson(json).object().value(QStringLiteral("data")).toArray();
                if (!data.isEmpty() && !data[0].toArray().isEmpty())
                    shown = data[0].toArray()[0].toObject();
                // Only a notification that has been shown is in the history;
                // closing it puts it there.
                if (shown.isEmpty()) {
                    QProcess::execute(dunstctl, {QStringLiteral("close-all")});
                    return false;
                }
                return true;
            },
            Deadline);
        stop();
        QVERIFY2(inHistory, json.constData());
        const auto field = [&](const char* name) {
            return shown.value(QLatin1String(name))
                .toObject()
                .value(QStringLiteral("data"))
                .toString();
        };
        QCOMPARE(field("summary"), summary);
        // dunst reads the body as markup, so it was sent escaped; it keeps it
        // so and shows the "&".
        QCOMPARE(field("body"), QStringLiteral("Eve bought a Hat &amp; Co for 500 credits."));
        QCOMPARE(field("appname"), QStringLiteral("Tarnvik"));
    }
};

QTEST_MAIN(NotifierBusTest)
#include "notifier_bus_test.moc"
