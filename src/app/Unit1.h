// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/coretext.h"
#include "app/dialogs.h"
#include "app/exportfolder.h"
#include "gamedata/gamedata.h"
#include "gamedata/prefs_search.h"
#include "gamedata/tables.h"
#include "history/history.h"
#include "looks/looks.h"
#include "platform/profile_file.h"
#include "settings/settings.h"
#include "shoplog/lastlook.h"
#include "shoplog/shoplog.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class CharacterList;
class FindBar;
class ListSplitter;
class LogView;
class LogWatcher;
class Notifier;
class OrgSpinBox;
class OverviewWindow;
class HistoryWindow;
class HistoryBooker;

// The main window. It builds the controls, wires their events to the
// handlers below and shows results; scanning, reading logs, computing the
// earnings and the settings file are the core's.
//
// Every handler that an event runs catches the program's errors at its top and
// shows them in the error box, so the handler stops and the program goes on.
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    // `settingsFile` is the settings file's full path; `dialogs` answers every
    // modal dialog.
    TForm1(const QString& settingsFile, DialogSeam& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The start procedure: first run or restore, then the org percentage.
    void FormCreate();

    // Event handlers. Called directly they raise tarnvik::Error; wired to
    // controls they show it instead.
    void ComboBox1Select();
    void ListCharsClick();
    void btAktualisierenClick();
    void SpinOrgsteuerChange();
    void btnCharnameClick();
    void Button1Click();
    void AlleAccountsanzeigen1Click();
    void AnarchyOnlineVerzeichnis2Click();
    // "Prefs-Ordner wählen…": the folder command with a folder picked directly.
    // A folder without accounts is named and not taken.
    void PrefsOrdnerwaehlen1Click();
    void Beenden2Click();
    // Opens the overview of every shop, or brings it to the front and reads again.
    void Uebersicht1Click();
    // Opens the income history ("Verlauf") at the present, or brings it to
    // the front and reads it again.
    void Verlauf1Click();
    // Looks into every known account for characters added since its scan.
    void NachneuenCharssuchen1Click();
    // The menu switch for refreshing shown logs when they change on disk.
    void Automatischaktualisieren1Click();
    // A shown log changed on disk: refresh the view, or only say so while the
    // user has edited it.
    void onLogsChanged();
    // The save at close; raises when the settings file cannot be written.
    void FormClose();

    // Where new sales that a refresh finds while the window is in the
    // background are told. Without one (tests that do not ask for it), none is.
    void setNotifier(std::unique_ptr<Notifier> notifier);
    // A click on that notification: the window comes to the front with the
    // log that sold (the account's "Alle" when several did).
    void showSoldLog();

    std::int64_t GetMoney();
    void SetMoney(std::int64_t sum);

    // Selects the account in the account box and the character in the list
    // as the user would, running the handlers the user's choice runs. False
    // when the account box does not list the account (a hidden one) or the
    // account has no such character.
    bool selectAccountCharacter(const std::string& account, const std::string& charId);

    const tarnvik::GameState& state() const { return Game; }
    std::int32_t orgTax() const { return OrgTax; }
    // How far each log has been seen: the one record, kept by the looks.
    const std::map<std::string, tarnvik::shoplog::LookRecord>& records() const {
        return Looks.records();
    }
    // The records as read at start: what had been shown at the last close.
    // New lines are counted against these for the whole session.
    const std::map<std::string, tarnvik::shoplog::LookRecord>& startLook() const {
        return Looks.atStart();
    }
    // The thousands separator the money text uses now.
    const std::string& thousandsSeparator() const { return Separator; }
    // Where the CSV save dialogs start, kept in the settings file.
    const ExportFolder& exportFolder() const { return Export; }
    // The sales history beside the settings file; null when it could not be
    // opened (the error box has said why) and the program runs without it.
    tarnvik::history::Store* history() const { return History.get(); }
    // What the last fill of the log view booked in the history, per log
    // (empty when it booked nothing, or runs without history).
    std::vector<tarnvik::history::Booked> LastBooked;
    // Bookings of at least this many bytes of new lines, and every booking
    // while one is under way, are booked after the look on a thread of their
    // own: a first look at large logs does not hold the window back.
    std::size_t BackgroundBookingFrom = 1 << 20;
    // Whether sales a look found are still being booked.
    bool bookingUnderWay() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The window's texts in the language shown (mainwindowtexts.cpp): set at
    // creation and again at every change of the language.
    void retranslateUi();
    // "Optionen → Sprache": the two languages, each named in itself.
    void buildLanguageMenu();
    // Names for screen readers, and the labels' fields.
    void describeControls();
    // The language of the settings file, German when it names none.
    void applyStoredLanguage();
    void chooseLanguage(tarnvik::settings::Language language);
    // The controls and the menu, made and placed (mainwindowlayout.cpp).
    void buildWindow();
    void buildMenu();
    // Connects the controls' and the menu's events to the handlers.
    void wireControls();
    void placeRightAnchored();
    void placeMoneyLabel(QLabel* label);
    void setMoneyLabel(QLabel* label, const QString& text);
    // Has screen readers speak the three amounts, each with its caption.
    void announceAmounts();
    void readThousandsSeparator();
    void runGuarded(const std::function<void()>& handler);
    // An event's slot: runs the handler and shows what it raises in the error box.
    std::function<void()> handler(void (TForm1::*method)());
    void showOverflow(const tarnvik::ScanOverflow& overflow);

    void firstRunSteps();
    void restoreSteps(const std::string& folder);
    std::optional<std::string> askGameFolder();
    // Asks for the game folder, stores it at once and scans it; false when
    // the dialog was cancelled.
    bool chooseGameFolder();
    // Makes `folder` the game folder, stores it at once and scans it.
    void takeGameFolder(const std::string& folder);
    void clearAccountBox();
    void clearCharacterList();
    void scanGameFolder();
    void fillAccountBox(bool hiddenToo);
    void selectAccountItem(int index);
    void showCharacters(int account);
    void selectCharacterRow(int row);
    void showNamingControls(bool shown);
    // The sum of the amounts in the view's lines, which the view keeps as it is edited.
    std::int64_t sumOfLogLines();
    void onAccountTextEdited(const QString& text);
    // The bytes of the account box's selected item; empty when none is selected.
    std::string selectedAccountName() const;
    // The logs now in view, watched for changes.
    void watchLogs(const std::vector<std::string>& paths);
    // Looks at the logs once each and shows what the look found: the text,
    // the marks, the sums; books the new sales and keeps what a live
    // refresh tells.
    void showLogs(const std::vector<std::string>& paths);
    // Opens the history beside the settings file; raises its error.
    void openHistory();
    // Books what a look found new in the history; a failure is told once.
    void book(std::vector<tarnvik::history::Booking> bookings);
    // Paints the new lines in the view and puts their note in its menu.
    void markNewLines(const tarnvik::shoplog::ShownNewLines& fresh);
    // The view is being filled from the files: no user edit, no note.
    void markViewAsRead();
    // The character choice again, with the view's cursor, selection and
    // scroll position kept as far as the new text allows.
    void refreshKeepingView();

  public:
    // Controls, named as the program knows them.
    CharacterList* ListChars = nullptr;
    ListSplitter* Splitter1 = nullptr;
    LogView* MemoPlayershoplog = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* LAccountText = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label1 = nullptr;
    OrgSpinBox* SpinOrgsteuer = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* LCharname = nullptr;
    QLineEdit* edCharname = nullptr;
    QPushButton* btnCharname = nullptr;
    QLabel* LEinnahmenText = nullptr;
    QLabel* LEinnahmen = nullptr;
    QLabel* LAndieorgtext = nullptr;
    QLabel* LAndieorg = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* LGewinntext = nullptr;
    QLabel* LGewinn = nullptr;
    QPushButton* btAktualisieren = nullptr;
    QAction* Beenden2 = nullptr;
    QAction* AnarchyOnlineVerzeichnis2 = nullptr;
    QAction* AlleAccountsanzeigen1 = nullptr;
    QAction* PrefsOrdnerwaehlen1 = nullptr;
    QAction* Uebersicht1 = nullptr;
    OverviewWindow* Overview = nullptr;
    QAction* NachneuenCharssuchen1 = nullptr;
    QAction* Automatischaktualisieren1 = nullptr;
    QAction* Benachrichtigungen1 = nullptr;
    QAction* Verlauf1 = nullptr;
    HistoryWindow* Verlauf = nullptr;
    // The note that a shown log changed while the user had edited the view;
    // it lies in the free strip at the bottom of the panel.
    QLabel* LLogGeaendert = nullptr;
    LogWatcher* Watcher = nullptr;
    QMenu* Sprache1 = nullptr;
    QAction* Deutsch1 = nullptr;
    QAction* English1 = nullptr;
    // Ctrl+F: find in the log view, with the sum of the lines found.
    FindBar* Find = nullptr;
    OpenDialogOptions OpenDialog1;
    // Where the game folder is looked for when the chosen one holds no accounts.
    tarnvik::PrefsSearchPlaces PrefsPlaces = tarnvik::userPrefsSearchPlaces();

  private:
    DialogSeam& Dialogs;
    std::unique_ptr<tarnvik::ProfileFile> Ini;
    ExportFolder Export{[this] { return Ini.get(); }};
    tarnvik::GameState Game;
    std::int32_t OrgTax = 0;
    std::string Separator = ",";
    QString LastAccountEdit;
    // The label the name field was filled with, for the bytes it stands for.
    EditedName ShownCharname;
    // The switch for refreshing shown logs; its records are the looks'.
    tarnvik::settings::LastLookState LastLook;
    tarnvik::looks::Looks Looks;
    // The label of the character whose missing log the view names; the line
    // is worded again when the language changes.
    std::optional<QString> NothingSold;
    // What the view's note about new sales counts.
    tarnvik::shoplog::NewLines ShownNewLines;
    // New sales a live refresh finds, for its notification.
    struct SoldInRefresh {
        tarnvik::looks::NewSales sales;
        std::vector<std::string> logs; // last-look keys of the logs that sold
    };
    void notifySales(const SoldInRefresh& sold);
    std::unique_ptr<Notifier> Notify;
    SoldInRefresh* LiveSales = nullptr; // set while a live refresh looks at the logs
    std::string SoldAccount;            // where the last notification's sales are
    std::string SoldChar;               // empty: "Alle"
    std::string SettingsPath;
    std::unique_ptr<tarnvik::history::Store> History;
    // Books on its thread into History; made for the first large booking and
    // ended before History is.
    std::unique_ptr<HistoryBooker> Booker;
    void onBookingFailed();
    void onBookingDone();
    // A booking failed: its logs keep their records for the next look, the
    // error is told once.
    void bookingFailed(const std::exception& e,
                       const std::vector<tarnvik::history::Booking>& notBooked);
    bool HistoryErrorShown = false; // a failed recording is told once
    int HandlerDepth = 0;           // handlers running now, nested ones counted
    bool RefreshPending = false;    // a log changed while a handler ran
};
