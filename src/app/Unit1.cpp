// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "app/coretext.h"

#include "app/accessible.h"
#include "app/accountbox.h"
#include "app/characterlist.h"
#include "app/coremessages.h"
#include "app/findbar.h"
#include "app/historybooker.h"
#include "app/historywindow.h"
#include "app/language.h"
#include "app/logview.h"
#include "app/logwatcher.h"
#include "app/notifier.h"
#include "app/orgspinbox.h"
#include "app/overviewwindow.h"
#include "app/prefschoicedialog.h"
#include "app/startup.h"
#include "gamedata/newchars.h"
#include "history/history.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "shoplog/lastlook.h"
#include "shoplog/money.h"
#include "shoplog/shoplog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <ctime>

using namespace tarnvik;

namespace {

QString toQ(const std::string& text) {
    return displayText(text);
}
std::string fromQ(const QString& text) {
    return text.toStdString();
}
QString NoFolderGiven() {
    return QCoreApplication::translate("TForm1",
                                       "Sie haben kein Verzeichnis angegeben, bitte wählen sie "
                                       "über den Punkt Optionen ein Verzeichnis aus");
}
QString NoAccountsInFolder(const QString& folder) {
    return QCoreApplication::translate("TForm1",
                                       "Der Ordner %1 enthält keine Accounts. Bitte wählen Sie den "
                                       "Prefs-Ordner des Spiels oder den Ordner, in dem er liegt.")
        .arg(folder);
}
QString ZeroCredits() {
    return QString::fromUtf8(shoplog::InitialMoneyText);
}

bool isEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TForm1::TForm1(const QString& settingsFile, DialogSeam& dialogs, QWidget* parent)
    : QMainWindow(parent), Dialogs(dialogs),
      Ini(std::make_unique<ProfileFile>(corePath(settingsFile))),
      SettingsPath(corePath(settingsFile)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Playershoplog"));
    // The program's one font (also the application's, set at start); set here
    // as well so the window keeps its metrics wherever it is made.
    setFont(tarnvik::app::applicationFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);

    OpenDialog1.filterName = QStringLiteral("Anarchy Online");
    OpenDialog1.fileNames = {QStringLiteral("Anarchy.Exe")};
    OpenDialog1.fileName = QStringLiteral("Anarchy");
    OpenDialog1.defaultExt = QStringLiteral("exe");

    buildWindow();
    buildMenu();
    wireControls();
    readThousandsSeparator();

    Watcher = new LogWatcher(this);
    connect(Watcher, &LogWatcher::logsChanged, this, &TForm1::onLogsChanged);
    Find = new FindBar(MemoPlayershoplog, this, [this] { return app::textSeparator(Separator); });
    buildLanguageMenu();
    describeControls();
}

void TForm1::wireControls() {
    // Enter in these controls presses "Ok" while it is visible and enabled.
    // The filters go in once every control exists.
    Panel1->installEventFilter(this);
    edCharname->installEventFilter(this);
    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);
    ListChars->installEventFilter(this);
    // The text fields would take the menu's shortcuts as their own editing
    // keys (Ctrl+U deletes to the line start): the filter lets the menu win.
    SpinOrgsteuer->installEventFilter(this);
    for (QLineEdit* field : Panel1->findChildren<QLineEdit*>())
        field->installEventFilter(this);

    connect(ComboBox1, &QComboBox::activated, this, handler(&TForm1::ComboBox1Select));
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TForm1::onAccountTextEdited);
    connect(ListChars, &QListWidget::itemSelectionChanged, this, handler(&TForm1::ListCharsClick));
    connect(btAktualisieren, &QPushButton::clicked, this, handler(&TForm1::btAktualisierenClick));
    connect(SpinOrgsteuer, &OrgSpinBox::textChanged, this, handler(&TForm1::SpinOrgsteuerChange));
    connect(btnCharname, &QPushButton::clicked, this, handler(&TForm1::btnCharnameClick));
    connect(Button1, &QPushButton::clicked, this, handler(&TForm1::Button1Click));

    connect(Beenden2, &QAction::triggered, this, handler(&TForm1::Beenden2Click));
    connect(AnarchyOnlineVerzeichnis2, &QAction::triggered, this,
            handler(&TForm1::AnarchyOnlineVerzeichnis2Click));
    connect(AlleAccountsanzeigen1, &QAction::triggered, this,
            handler(&TForm1::AlleAccountsanzeigen1Click));
    connect(PrefsOrdnerwaehlen1, &QAction::triggered, this,
            handler(&TForm1::PrefsOrdnerwaehlen1Click));
    connect(Uebersicht1, &QAction::triggered, this, handler(&TForm1::Uebersicht1Click));
    connect(NachneuenCharssuchen1, &QAction::triggered, this,
            handler(&TForm1::NachneuenCharssuchen1Click));
    connect(Automatischaktualisieren1, &QAction::triggered, this,
            handler(&TForm1::Automatischaktualisieren1Click));
    connect(Verlauf1, &QAction::triggered, this, handler(&TForm1::Verlauf1Click));
}

TForm1::~TForm1() {
    // The history window and the booker use the history, which ends with the
    // members before the child windows do: they go first.
    delete Verlauf;
    Booker.reset();
}

void TForm1::readThousandsSeparator() {
    const QString group = QLocale::system().groupSeparator();
    Separator = shoplog::resolveThousandsSeparator(fromQ(group));
}

std::function<void()> TForm1::handler(void (TForm1::*method)()) {
    return [this, method] { runGuarded([this, method] { (this->*method)(); }); };
}

void TForm1::runGuarded(const std::function<void()>& handler) {
    ++HandlerDepth;
    runShowingErrors(Dialogs, this, handler);
    // A log that changed while a handler ran (a message box holds it) is
    // refreshed once that handler has ended, never inside it.
    if (--HandlerDepth == 0 && RefreshPending) {
        RefreshPending = false;
        QTimer::singleShot(0, this, &TForm1::onLogsChanged);
    }
}

void TForm1::showOverflow(const ScanOverflow& overflow) {
    if (!overflow.empty())
        Dialogs.message(this, app::scanOverflowText(overflow));
}

// ---------------------------------------------------------------------------
// Start

void TForm1::openHistory() {
    std::vector<history::Message> notices;
    History = history::Store::open(history::historyPathBeside(SettingsPath), notices);
    // A damaged file or a WAL of another database was put aside: said once.
    // All but the last are shown here, the last as the handler's error.
    for (std::size_t i = 0; i + 1 < notices.size(); ++i)
        Dialogs.error(this, app::errorBoxMessage(history::StoreError(notices[i])));
    if (!notices.empty())
        throw history::StoreError(std::move(notices.back()));
}

void TForm1::FormCreate() {
    applyStoredLanguage();
    // Before the view is first filled, which records into it.
    runGuarded([this] { openHistory(); });
    bool stepsEnded = false;
    runGuarded([this, &stepsEnded] {
        LastLook = settings::readLastLook(*Ini);
        // With a history, its records say how far each log was seen.
        std::optional<std::map<std::string, shoplog::LookRecord>> booked;
        if (History) {
            try {
                booked = History->records();
            } catch (const Error& e) {
                Dialogs.error(this, app::errorBoxMessage(e));
                History.reset();
            }
        }
        Looks.start(std::move(booked), LastLook.logs);
        Automatischaktualisieren1->setChecked(LastLook.autoRefresh);
        Watcher->setEnabled(LastLook.autoRefresh);
        Benachrichtigungen1->setChecked(settings::readNotifications(*Ini));
        Game.AccountCount = 0;
        setMoneyLabel(LGewinn, ZeroCredits());
        setMoneyLabel(LEinnahmen, ZeroCredits());
        setMoneyLabel(LAndieorg, ZeroCredits());

        if (settings::readFirstRun(*Ini)) {
            firstRunSteps();
        } else {
            const std::string folder = settings::readGameFolder(*Ini);
            if (folder.empty())
                Dialogs.message(this, tr("Sie haben noch kein Anarchy Online "
                                         "Verzeichnis ausgewählt, bitte holen Sie das "
                                         "nach"));
            else
                restoreSteps(folder);
        }
        stepsEnded = true;
    });
    // The percentage is restored whatever the steps above raised (a log that
    // cannot be read, a count that is no number): it has nothing to do with
    // them, and the close would otherwise store 0 over it.
    runGuarded([this, stepsEnded] {
        // The box shows the stored percentage limited to its range; when that
        // changes its text, its change event takes the shown value.
        OrgTax = settings::readOrgTax(*Ini);
        if (stepsEnded) {
            SpinOrgsteuer->setValue(OrgTax);
            return;
        }
        // After a failed step the character list may have no chosen entry:
        // the box takes the value as its change event would, and the money
        // labels follow only when an entry is chosen, so the fault is told
        // in one error box and not followed by one about the empty list.
        const QString shown = SpinOrgsteuer->text();
        {
            const QSignalBlocker block(SpinOrgsteuer);
            SpinOrgsteuer->setValue(OrgTax);
        }
        if (SpinOrgsteuer->text() == shown)
            return;
        OrgTax = SpinOrgsteuer->value();
        if (!ListChars->selectedItems().isEmpty())
            SetMoney(GetMoney());
    });
}

std::optional<std::string> TForm1::askGameFolder() {
    // The folder command starts in the current game folder.
    OpenDialog1.folder = Game.AODir.empty() ? QString() : pathText(Game.AODir);
    const std::optional<QString> chosen = Dialogs.openFile(this, OpenDialog1);
    // When the folder of the chosen file holds no accounts, current clients
    // keep them elsewhere: the search looks there, and a cancelled choice among
    // its finds counts as a cancelled dialog.
    const std::optional<std::string> folder =
        chosen ? locateGameFolder(this, Dialogs, corePath(*chosen), PrefsPlaces) : std::nullopt;
    if (!folder)
        Dialogs.message(this, NoFolderGiven());
    return folder;
}

bool TForm1::chooseGameFolder() {
    const auto folder = askGameFolder();
    if (!folder)
        return false;
    takeGameFolder(*folder);
    return true;
}

void TForm1::takeGameFolder(const std::string& folder) {
    Game.AODir = nativeSeparators(folder);
    settings::writeGameFolder(*Ini, Game.AODir);
    scanGameFolder();
}

void TForm1::scanGameFolder() {
    Game.ensureTable();
    ScanOverflow overflow;
    GetNewAccounts(Game, &overflow);
    showOverflow(overflow);
}

void TForm1::firstRunSteps() {
    Dialogs.message(this, tr("Bitte wählen Sie das Anarchy Online Verzeichnis aus"));
    if (!chooseGameFolder())
        return;
    fillAccountBox(false);
    clearCharacterList();
    selectAccountItem(0);
    ComboBox1Select();
}

void TForm1::restoreSteps(const std::string& folder) {
    Game.AODir = folder;
    settings::restoreTables(*Ini, Game);
    // A scan that fails (the folder holds no accounts now) is shown and the
    // restored accounts are listed all the same, with the last account
    // chosen: the close then stores them, and "LastAcc", as they were.
    runGuarded([this] { scanGameFolder(); });
    fillAccountBox(false);
    selectAccountItem(0);
    const std::string last = settings::readLastAccount(*Ini);
    for (int i = 0; i < ComboBox1->count(); ++i)
        if (accountItemBytes(ComboBox1, i) == last)
            selectAccountItem(i);
    clearCharacterList();
    ComboBox1Select();
}

// ---------------------------------------------------------------------------
// Account box and character list

void TForm1::clearAccountBox() {
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
}

void TForm1::clearCharacterList() {
    const QSignalBlocker block(ListChars);
    ListChars->clear();
}

void TForm1::fillAccountBox(bool hiddenToo) {
    const QSignalBlocker block(ComboBox1);
    for (const std::string& name : listedAccounts(Game, hiddenToo))
        addAccountItem(ComboBox1, name);
}

void TForm1::selectAccountItem(int index) {
    const QSignalBlocker block(ComboBox1);
    ComboBox1->setCurrentIndex(index < ComboBox1->count() ? index : -1);
}

std::string TForm1::selectedAccountName() const {
    return accountItemBytes(ComboBox1, ComboBox1->currentIndex());
}

void TForm1::showCharacters(int account) {
    clearCharacterList();
    if (!Game.hasTable())
        return;
    ListChars->setEntries(ShowChars(Game.Accounts[static_cast<std::size_t>(account)]));
}

void TForm1::selectCharacterRow(int row) {
    const QSignalBlocker block(ListChars);
    ListChars->setCurrentRow(row);
}

void TForm1::onAccountTextEdited(const QString& text) {
    // Completing to another account selects that account.
    if (completeAccountText(ComboBox1, text, LastAccountEdit))
        runGuarded([this] { ComboBox1Select(); });
}

void TForm1::ComboBox1Select() {
    clearCharacterList();
    // Without an account table there is no account to show: the lists stay empty.
    if (!Game.hasTable())
        return;
    selectAccount(Game, selectedAccountName());
    showCharacters(Game.ActualAccount);
    selectCharacterRow(ListChars->count() - 1);
    ListCharsClick();
}

void TForm1::showNamingControls(bool shown) {
    edCharname->setVisible(shown);
    btnCharname->setVisible(shown);
    btnCharname->setEnabled(shown);
    LCharname->setVisible(shown);
}

std::int64_t TForm1::sumOfLogLines() {
    // The view's own lines, not its wrapped display rows; the view keeps the
    // sum up to date as it is edited.
    return MemoPlayershoplog->sum();
}

void TForm1::ListCharsClick() {
    // Setting the view's text below never marks it as edited, so once here is enough.
    MemoPlayershoplog->clear();
    NothingSold.reset();
    markViewAsRead();
    std::string label;
    const std::string id = GetActualID(Game, ListChars->selectedEntry(label));

    if (label != AllCharacters) {
        const std::string path = shopLogPath(Game, Game.ActualAccountName, id);
        const std::string file = fs::resolveCase(path);
        watchLogs({file});
        if (!fs::fileExists(path)) {
            NothingSold = toQ(label);
            MemoPlayershoplog->setPlainText(app::nothingSoldText(*NothingSold));
            SetMoney(0);
        } else {
            showLogs({file});
        }
        showNamingControls(true);
        edCharname->setText(ShownCharname.show(label));
        return;
    }

    showNamingControls(false);
    const AllCharactersLogs logs = allCharactersLogs(Game);
    watchLogs(logs.watched);
    showLogs(logs.shown);
}

void TForm1::watchLogs(const std::vector<std::string>& paths) {
    QStringList files;
    for (const std::string& p : paths)
        files << pathText(p);
    Watcher->setPaths(files);
}

void TForm1::showLogs(const std::vector<std::string>& paths) {
    std::vector<looks::LogToRead> logs;
    logs.reserve(paths.size());
    for (const std::string& path : paths)
        logs.push_back({path, shoplog::lastLookKey(Game, path)});
    const auto now = static_cast<history::Time>(std::time(nullptr));
    looks::LookResult found = Looks.look(logs, now, History != nullptr);
    // The view shares the text with the bookings, which read it as it is;
    // it indexes the lines once and takes the sum from the look's tally.
    MemoPlayershoplog->setLog(found.text, found.lines, found.tally);
    markNewLines(found.marks);
    if (LiveSales && found.sold.sales > 0) {
        LiveSales->sales = found.sold;
        LiveSales->logs = found.soldLogs;
    }
    // Said for each look that finds such a line; the next look does not
    // find it again.
    if (History)
        for (const history::Message& note : looks::outOfRangeNotes(logs, found.outOfRange))
            Dialogs.message(this, app::historyMessageText(note));
    book(std::move(found.bookings));
    SetMoney(GetMoney());
}

void TForm1::book(std::vector<history::Booking> bookings) {
    LastBooked.clear();
    if (!History || bookings.empty())
        return;
    if (history::bookInBackground(bookings, BackgroundBookingFrom, bookingUnderWay())) {
        if (!Booker) {
            Booker = std::make_unique<HistoryBooker>(*History);
            connect(Booker.get(), &HistoryBooker::failed, this, &TForm1::onBookingFailed);
            connect(Booker.get(), &HistoryBooker::done, this, &TForm1::onBookingDone);
        }
        Booker->enqueue(std::move(bookings));
        return;
    }
    std::size_t done = 0;
    try {
        LastBooked = History->book(bookings, {}, nullptr, &done);
    } catch (const Error& e) {
        bookingFailed(e, std::vector<history::Booking>(
                             bookings.begin() + static_cast<std::ptrdiff_t>(done), bookings.end()));
    }
}

void TForm1::bookingFailed(const std::exception& e,
                           const std::vector<history::Booking>& notBooked) {
    // The view stays as it is; what was not booked is found again at the
    // next look.
    Looks.notBooked(notBooked);
    // A damaged history was put aside and a new one started: it knows no
    // log now, and the next looks book into it what they find new.
    if (const auto* store = dynamic_cast<const history::StoreError*>(&e);
        store && store->message().code == history::Code::RenamedAside)
        Looks.historyStartedAfresh();
    if (!HistoryErrorShown)
        Dialogs.error(this, app::errorBoxMessage(e));
    HistoryErrorShown = true;
}

bool TForm1::bookingUnderWay() const {
    return Booker && Booker->busy();
}

void TForm1::onBookingFailed() {
    std::vector<history::Booking> notBooked;
    const std::exception_ptr error = Booker->takeError(notBooked);
    if (!error) {
        Looks.notBooked(notBooked);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        bookingFailed(e, notBooked);
    }
}

void TForm1::onBookingDone() {
    if (Verlauf && Verlauf->isVisible())
        runGuarded([this] { Verlauf->reload(false); });
}

void TForm1::markNewLines(const shoplog::ShownNewLines& fresh) {
    MemoPlayershoplog->setMarkedLines(fresh.ranges);
    ShownNewLines = fresh.total;
    MemoPlayershoplog->setMarkNote(
        app::newSalesNoteText(ShownNewLines, app::textSeparator(Separator)));
    // A view without new lines takes back what a view before it would have said.
    app::announce(this, "new sales",
                  fresh.ranges.empty() ? QString() : MemoPlayershoplog->markNote());
}

void TForm1::markViewAsRead() {
    MemoPlayershoplog->setModified(false);
    LLogGeaendert->hide();
}

void TForm1::onLogsChanged() {
    if (!Automatischaktualisieren1->isChecked())
        return;
    if (HandlerDepth > 0) {
        RefreshPending = true;
        return;
    }
    if (MemoPlayershoplog->isModified()) {
        // The user's text stays; "Aktualisieren" reads the log again.
        LLogGeaendert->show();
        app::announce(this, "log changed", LLogGeaendert->text());
        return;
    }
    if (ListChars->selectedItems().isEmpty())
        return;
    runGuarded([this] { refreshKeepingView(); });
}

void TForm1::refreshKeepingView() {
    const LogView::ViewState before = MemoPlayershoplog->viewState();
    // Sales are told only while no window of the program is the active one.
    SoldInRefresh sold;
    const bool tell =
        Notify && Benachrichtigungen1->isChecked() && QApplication::activeWindow() == nullptr;
    LiveSales = tell ? &sold : nullptr;
    try {
        ListCharsClick();
    } catch (...) {
        LiveSales = nullptr;
        throw;
    }
    LiveSales = nullptr;
    MemoPlayershoplog->restoreViewState(before);
    if (sold.sales.sales > 0)
        notifySales(sold);
}

void TForm1::notifySales(const SoldInRefresh& sold) {
    // A click on the notification shows the log where these sales are.
    looks::Owner shown = looks::ownerOfLogs(sold.logs);
    SoldAccount = std::move(shown.account);
    SoldChar = std::move(shown.charId);
    const shoplog::NewLines note{0, sold.sales.sales, sold.sales.credits};
    Notify->notify(QStringLiteral("Tarnvik: ") +
                       app::newSalesNoteText(note, app::textSeparator(Separator)),
                   logText(sold.sales.firstSale));
}

void TForm1::setNotifier(std::unique_ptr<Notifier> notifier) {
    Notify = std::move(notifier);
    if (Notify)
        connect(Notify.get(), &Notifier::activated, this, handler(&TForm1::showSoldLog));
}

void TForm1::showSoldLog() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (SoldAccount.empty() || !Game.hasTable())
        return;
    // The view may show the log already: the account's "Alle", or the
    // character that sold. Then it stays as it is.
    if (Game.ActualAccountName == SoldAccount && selectedAccountName() == SoldAccount &&
        !ListChars->selectedItems().isEmpty()) {
        const int row = ListChars->currentRow();
        if (row == ListChars->count() - 1)
            return;
        const TAccount& account = Game.Accounts[static_cast<std::size_t>(Game.ActualAccount)];
        if (row >= 0 && row < account.CharCount &&
            account.Chars[static_cast<std::size_t>(row)].ID == SoldChar)
            return;
    }
    // Selecting the account shows its "Alle"; with a character id that is
    // found, the list moves on to that character.
    selectAccountCharacter(SoldAccount, SoldChar);
}

void TForm1::btAktualisierenClick() {
    ListCharsClick();
}

// ---------------------------------------------------------------------------
// Earnings

std::int64_t TForm1::GetMoney() {
    std::string storage;
    const std::string id = GetActualID(Game, ListChars->selectedEntry(storage));
    return hasShopLog(Game, id) ? sumOfLogLines() : 0;
}

void TForm1::SetMoney(std::int64_t sum) {
    const shoplog::Earnings e = shoplog::computeEarnings(sum, OrgTax);
    setMoneyLabel(LEinnahmen, toQ(shoplog::moneyText(e.income, Separator)));
    setMoneyLabel(LAndieorg, toQ(shoplog::moneyText(e.orgShare, Separator)));
    setMoneyLabel(LGewinn, toQ(shoplog::moneyText(e.profit, Separator)));
    announceAmounts();
}

void TForm1::SpinOrgsteuerChange() {
    OrgTax = SpinOrgsteuer->value();
    SetMoney(GetMoney());
}

// ---------------------------------------------------------------------------
// Account list commands

void TForm1::btnCharnameClick() {
    std::string storage;
    GetActualID(Game, ListChars->selectedEntry(storage));
    if (!Game.hasTable())
        return;
    TAccount& account = Game.Accounts[static_cast<std::size_t>(Game.ActualAccount)];
    if (static_cast<std::size_t>(Game.ActualChar) < account.Chars.size())
        account.Chars[static_cast<std::size_t>(Game.ActualChar)].Name =
            ShownCharname.bytesFor(edCharname->text());
    showCharacters(Game.ActualAccount);
}

void TForm1::Button1Click() {
    // Before any game folder is known there is no account to hide.
    if (!Game.hasTable())
        return;
    Game.Accounts[static_cast<std::size_t>(Game.ActualAccount)].Visible = false;
    {
        const QSignalBlocker block(ComboBox1);
        const int selected = ComboBox1->currentIndex();
        if (selected >= 0)
            ComboBox1->removeItem(selected);
    }
    selectAccountItem(0);
    ComboBox1Select();
}

void TForm1::AlleAccountsanzeigen1Click() {
    // Before any game folder is known there are no accounts to show.
    if (!Game.hasTable())
        return;
    clearAccountBox();
    for (int i = 0; i < Game.AccountCount; ++i)
        Game.Accounts[static_cast<std::size_t>(i)].Visible = true;
    fillAccountBox(true);
    selectAccountItem(0);
    ComboBox1Select();
}

void TForm1::AnarchyOnlineVerzeichnis2Click() {
    clearAccountBox();
    if (!chooseGameFolder())
        return;
    fillAccountBox(true);
    selectAccountItem(0);
    showCharacters(0);
}

void TForm1::PrefsOrdnerwaehlen1Click() {
    // The dialog opens where the accounts are likely to be: in the game
    // folder, or in the Wine prefix it lies in.
    const std::optional<QString> picked =
        Dialogs.chooseDirectory(this, tr("Prefs-Ordner wählen"),
                                pathText(prefsDialogStartFolder(Game.AODir, PrefsPlaces.home)));
    // A cancelled choice changes nothing: the game folder, the lists and the
    // view stay as they are.
    if (!picked)
        return;
    const std::string gameDir = gameFolderOfPickedFolder(corePath(*picked));
    if (!gameFolderHasAccounts(gameDir)) {
        // Nothing is taken: the game folder, the lists and the view stay as they are.
        Dialogs.message(this,
                        NoAccountsInFolder(QDir::toNativeSeparators(QDir::cleanPath(*picked))));
        return;
    }
    clearAccountBox();
    takeGameFolder(gameDir);
    fillAccountBox(true);
    selectAccountItem(0);
    showCharacters(0);
}

void TForm1::Beenden2Click() {
    close();
}

void TForm1::Uebersicht1Click() {
    if (!Overview) {
        OverviewWindow::Sources sources;
        sources.state = [this]() -> const tarnvik::GameState& { return Game; };
        sources.startLook = [this]() -> const OverviewWindow::LookRecords& {
            return Looks.atStart();
        };
        sources.separator = [this] { return app::textSeparator(Separator); };
        sources.autoRefresh = [this] { return Automatischaktualisieren1->isChecked(); };
        sources.exportFolder = &Export;
        Overview = new OverviewWindow(std::move(sources), Dialogs, this);
        connect(Overview, &OverviewWindow::characterChosen, this,
                [this](const std::string& account, const std::string& id) {
                    if (!selectAccountCharacter(account, id)) {
                        Overview->characterRefused(account);
                        return;
                    }
                    Overview->characterShown();
                    raise();
                    activateWindow();
                });
        connect(Automatischaktualisieren1, &QAction::toggled, Overview,
                &OverviewWindow::autoRefreshChanged);
    }
    Overview->show();
    Overview->raise();
    Overview->activateWindow();
    Overview->refresh();
}

void TForm1::Verlauf1Click() {
    const bool opening = !Verlauf || !Verlauf->isVisible();
    if (!Verlauf) {
        HistoryWindow::Sources sources;
        sources.store = history();
        sources.state = [this]() -> const tarnvik::GameState& { return Game; };
        sources.separator = [this] { return app::textSeparator(Separator); };
        sources.filling = [this] { return bookingUnderWay(); };
        sources.exportFolder = &Export;
        Verlauf = new HistoryWindow(std::move(sources), Dialogs, this);
    }
    Verlauf->show();
    Verlauf->raise();
    Verlauf->activateWindow();
    Verlauf->reload(opening);
}

bool TForm1::selectAccountCharacter(const std::string& account, const std::string& charId) {
    // Account items are found by their bytes, like every account pick.
    int item = -1;
    for (int i = 0; i < ComboBox1->count() && item < 0; ++i)
        if (accountItemBytes(ComboBox1, i) == account)
            item = i;
    if (item < 0)
        return false;
    selectAccountItem(item);
    runGuarded([this] { ComboBox1Select(); });
    if (!Game.hasTable())
        return false;
    const int row =
        characterIndex(Game.Accounts[static_cast<std::size_t>(Game.ActualAccount)], charId);
    if (row < 0 || row >= ListChars->count() - 1)
        return false;
    // Not blocked: the list's selection event runs the character choice.
    ListChars->setCurrentRow(row);
    return true;
}

void TForm1::NachneuenCharssuchen1Click() {
    const bool inView = ListChars->count() > 0 && Game.actualAccount();
    const int before = inView ? Game.actualAccount()->CharCount : 0;
    ScanOverflow overflow;
    const int added = findNewCharacters(Game, &overflow);
    showOverflow(overflow);
    if (inView && Game.actualAccount()->CharCount != before) {
        // The list gets the new characters before "Alle"; the chosen entry
        // stays chosen without being read again ("Alle" already holds every
        // log of the account).
        const int row = ListChars->currentRow();
        const bool wasSelected = !ListChars->selectedItems().isEmpty();
        const bool alle = row == ListChars->count() - 1;
        showCharacters(Game.ActualAccount);
        if (wasSelected)
            selectCharacterRow(alle ? ListChars->count() - 1 : row);
    }
    if (added == 0)
        Dialogs.message(this, tr("Keine neuen Chars gefunden"));
    else if (added == 1)
        Dialogs.message(this, tr("1 neuer Char gefunden"));
    else
        Dialogs.message(this, tr("%1 neue Chars gefunden").arg(added));
}

void TForm1::Automatischaktualisieren1Click() {
    LastLook.autoRefresh = Automatischaktualisieren1->isChecked();
    Watcher->setEnabled(LastLook.autoRefresh);
}

// ---------------------------------------------------------------------------
// Close

void TForm1::FormClose() {
    // A booking under way ends with the log at work; the logs not begun keep
    // their old record in the history and are booked at the next start,
    // while the settings file keeps what the view showed of them.
    std::vector<history::Booking> notBooked;
    if (Booker) {
        notBooked = Booker->stop();
        Booker.reset();
    }
    if (History) {
        try {
            History->markClosed(static_cast<history::Time>(std::time(nullptr)));
        } catch (const Error&) {
            // The close goes on; only the history's note of it is missing.
        }
    }
    LastLook.autoRefresh = Automatischaktualisieren1->isChecked();
    LastLook.logs = Looks.records();
    try {
        settings::save(*Ini, Game, selectedAccountName(), OrgTax, &LastLook,
                       Benachrichtigungen1->isChecked());
    } catch (...) {
        // The window stays open: those logs are found again at the next look.
        Looks.notBooked(notBooked);
        throw;
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool saved = false;
    runGuarded([&] {
        FormClose();
        saved = true;
    });
    // A failed save must not trap the user: the error box has said what
    // failed, and the user chooses between quitting without the save and
    // staying (the file keeps its old content either way).
    if (saved || Dialogs.question(this, tr("Die Einstellungen konnten nicht "
                                           "gespeichert werden. Trotzdem beenden?")))
        event->accept();
    else
        event->ignore();
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange)
        readThousandsSeparator();
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QMainWindow::changeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const QAction* action : findChildren<QAction*>())
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
                // Not claimed by the field: the menu's shortcut runs.
                event->ignore();
                return true;
            }
    }
    if (watched == Panel1 && event->type() == QEvent::Resize) {
        placeRightAnchored();
        return false;
    }
    const bool enterTarget = watched == edCharname || watched == ComboBox1 ||
                             watched == ListChars ||
                             (ComboBox1 && watched == ComboBox1->lineEdit());
    if (enterTarget && isEnter(event)) {
        // "Ok" is the window's default button.
        if (btnCharname->isVisibleTo(this) && btnCharname->isEnabled())
            btnCharname->click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
