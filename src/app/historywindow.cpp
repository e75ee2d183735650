// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/historywindow.h"
#include "app/exportfolder.h"

#include "app/accessible.h"

#include "app/coremessages.h"
#include "app/coretext.h"
#include "app/dialogs.h"
#include "app/incomechart.h"
#include "app/placement.h"
#include "history/income_text.h"
#include "shoplog/money.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

using namespace tarnvik;
using history::Bucket;
using history::Period;
using history::Time;

namespace {

// Shows income from the history store as a chart over a table and saves the same figures as CSV.
// The controls and reload() settle period, scope and Anchor, the start of the last bucket in view;
// showBuckets() then reads that range into Buckets and fills the label, chart and table from it.
// The constructor reads no figures: reload() fills the scope box and brings the first ones. Each
// entry of that box carries its meaning as item data, with a kind from this enum and the raw
// account and character names under the roles below.
enum ScopeKind { AllAccounts, OneAccount, OneCharacter };
constexpr int KindRole = Qt::UserRole;
constexpr int AccountRole = Qt::UserRole + 1;
constexpr int CharRole = Qt::UserRole + 2;
// The client size the window opens with where the screen has room.
constexpr QSize WantedSize(860, 680);

// Names are stored in the item data as raw bytes, copied by length, so bytesOf() gives back
// exactly the string the store handed out. The text made by displayText() is for showing and is
// not turned back into a key.
QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string bytesOf(const QVariant& value) {
    const QByteArray b = value.toByteArray();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// The name the main window shows for a character: its given name, else its id.
QString characterLabel(const GameState& state, const std::string& account,
                       const std::string& charId) {
    // The count and the vector's size both bound the loop, so a count larger than the vector does
    // not index past its end. An account that matches but has no named character with this id does
    // not end the search; the id is the answer once all accounts are through.
    for (int a = 0; a < state.AccountCount && a < static_cast<int>(state.Accounts.size()); ++a) {
        const TAccount& acc = state.Accounts[static_cast<std::size_t>(a)];
        if (acc.Name != account)
            continue;
        for (int c = 0; c < acc.CharCount && c < static_cast<int>(acc.Chars.size()); ++c) {
            const TCharacter& ch = acc.Chars[static_cast<std::size_t>(c)];
            if (ch.ID == charId && !ch.Name.empty())
                return displayText(ch.Name);
        }
    }
    return displayText(charId);
}

QString accountLabel(const std::string& account) {
    return account.empty() ? HistoryWindow::tr("(ohne Account)") : displayText(account);
}

} // namespace

// Creates the widgets without texts, connects them and words them last through retranslateUi(),
// which needs all of them, the splitter's handles and the table's header items to exist. The
// signals are connected after rbTag is checked, so that first check does not start a reading.
HistoryWindow::HistoryWindow(Sources sources, DialogSeam& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), Src(std::move(sources)), Dialogs(dialogs) {
    setObjectName(QStringLiteral("Verlauf"));
    auto* scopeLabel = new QLabel(this);
    ScopeLabel = scopeLabel;
    cbScope = new QComboBox(this);
    cbScope->setObjectName(QStringLiteral("cbScope"));
    cbScope->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbScope->setMinimumContentsLength(16);
    scopeLabel->setBuddy(cbScope);
    // Orca reads a focused box by its caption alone; its choice is said as
    // the box's description.
    connect(cbScope, &QComboBox::currentTextChanged, cbScope, &QWidget::setAccessibleDescription);

    rbTag = new QRadioButton(this);
    rbTag->setObjectName(QStringLiteral("rbTag"));
    rbWoche = new QRadioButton(this);
    rbWoche->setObjectName(QStringLiteral("rbWoche"));
    rbMonat = new QRadioButton(this);
    rbMonat->setObjectName(QStringLiteral("rbMonat"));
    rbTag->setChecked(true);
    auto* periods = new QButtonGroup(this);
    periods->addButton(rbTag);
    periods->addButton(rbWoche);
    periods->addButton(rbMonat);

    btZurueck = new QPushButton(this);
    btZurueck->setObjectName(QStringLiteral("btZurueck"));
    btZurueck->setAutoDefault(false);
    btWeiter = new QPushButton(this);
    btWeiter->setObjectName(QStringLiteral("btWeiter"));
    btWeiter->setAutoDefault(false);
    btHeute = new QPushButton(this);
    btHeute->setObjectName(QStringLiteral("btHeute"));
    btHeute->setAutoDefault(false);
    btCsv = new QPushButton(this);
    btCsv->setObjectName(QStringLiteral("btCsv"));
    btCsv->setAutoDefault(false);

    LZeitraum = new QLabel(this);
    LZeitraum->setObjectName(QStringLiteral("LZeitraum"));

    Chart = new IncomeChart(this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setMinimumHeight(260);

    Table = new QTableWidget(0, 4, this);
    Table->setObjectName(QStringLiteral("Table"));
    // The empty labels create the header items. Without them horizontalHeaderItem() returns null,
    // both for the alignment below and for the captions retranslateUi() sets.
    Table->setHorizontalHeaderLabels({QString(), QString(), QString(), QString()});
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->horizontalHeader()->setStretchLastSection(false);
    Table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c)
        Table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    for (int c = 1; c < 4; ++c)
        Table->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Legend = new QLabel(this);
    Legend->setObjectName(QStringLiteral("Legend"));
    Legend->setWordWrap(true);

    LFilling = new QLabel(this);
    LFilling->setObjectName(QStringLiteral("LFilling"));
    LFilling->setWordWrap(true);
    LFilling->hide();

    Unavailable = new QLabel(this);
    Unavailable->setObjectName(QStringLiteral("Unavailable"));
    Unavailable->setAlignment(Qt::AlignCenter);
    Unavailable->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(scopeLabel);
    top->addWidget(cbScope);
    top->addSpacing(12);
    top->addWidget(rbTag);
    top->addWidget(rbWoche);
    top->addWidget(rbMonat);
    top->addStretch(1);
    top->addWidget(btCsv);
    auto* nav = new QHBoxLayout;
    nav->addWidget(btZurueck);
    nav->addStretch(1);
    nav->addWidget(LZeitraum);
    nav->addStretch(1);
    nav->addWidget(btHeute);
    nav->addWidget(btWeiter);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("Split"));
    split->setChildrenCollapsible(false);
    split->addWidget(Chart);
    split->addWidget(Table);
    // The chart gets two parts of the height and the table one, for height gained later as for the
    // opening sizes, 380 to 190.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    split->setSizes({380, 190});
    Split = split;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(nav);
    layout->addWidget(LFilling);
    layout->addWidget(split, 1);
    // The splitter and this label share the same place with the same stretch: the availability
    // test below shows one of them and hides the other.
    layout->addWidget(Unavailable, 1);
    layout->addWidget(Legend);

    // The calls run from front to back, since each puts its second widget right behind its first.
    // btCsv stands in the top row but comes after the navigation buttons.
    setTabOrder(cbScope, rbTag);
    setTabOrder(rbTag, btZurueck);
    setTabOrder(btZurueck, btHeute);
    setTabOrder(btHeute, btWeiter);
    setTabOrder(btWeiter, btCsv);
    setTabOrder(btCsv, Table);
    // Tab leaves the table; the arrows move within it.
    Table->setTabKeyNavigation(false);

    // Without a store the window still opens, with the message in place of the figures and its
    // controls disabled. This is settled once here; the store pointer does not change afterwards.
    const bool available = Src.store != nullptr;
    Unavailable->setVisible(!available);
    split->setVisible(available);
    Legend->setVisible(available);
    for (QWidget* w : std::initializer_list<QWidget*>{cbScope, rbTag, rbWoche, rbMonat, btZurueck,
                                                      btHeute, btWeiter, btCsv})
        w->setEnabled(available);

    // One change of the period toggles two buttons, the old one off and the new one on. Acting on
    // the second alone reads the store once per change.
    connect(periods, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
        if (on)
            runShowingErrors(Dialogs, this, [this] { onPeriodToggled(); });
    });
    // activated comes from a choice by the user, not from clear() or setCurrentIndex(), so
    // fillScopes() can rebuild the box without starting a reading for each step.
    connect(cbScope, &QComboBox::activated, this,
            [this] { runShowingErrors(Dialogs, this, [this] { showBuckets(); }); });
    connect(btZurueck, &QPushButton::clicked, this,
            [this] { runShowingErrors(Dialogs, this, [this] { goBack(); }); });
    connect(btWeiter, &QPushButton::clicked, this,
            [this] { runShowingErrors(Dialogs, this, [this] { goForward(); }); });
    connect(btHeute, &QPushButton::clicked, this,
            [this] { runShowingErrors(Dialogs, this, [this] { goToPresent(); }); });
    connect(btCsv, &QPushButton::clicked, this,
            [this] { runShowingErrors(Dialogs, this, [this] { saveCsv(); }); });

    // A plain QWidget, unlike a QDialog, does not close on Esc by itself. The window context makes
    // the key work whichever child has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    retranslateUi();
    resize(WantedSize);
}

// Runs at construction and again on each language change. It words the figures anew from the
// buckets already held, so the period in view stays and the income is not read again.
void HistoryWindow::retranslateUi() {
    setWindowTitle(tr("Verlauf"));
    ScopeLabel->setText(tr("&Für:"));
    // The box reads as its choice; its caption "Für:" labels it.
    cbScope->view()->setAccessibleName(tr("Für"));
    rbTag->setText(tr("&Tag"));
    rbTag->setAccessibleName(tr("Einnahmen pro Tag"));
    rbWoche->setText(tr("&Woche"));
    rbWoche->setAccessibleName(tr("Einnahmen pro Woche"));
    rbMonat->setText(tr("&Monat"));
    rbMonat->setAccessibleName(tr("Einnahmen pro Monat"));
    btZurueck->setText(tr("‹ &Zurück"));
    btZurueck->setAccessibleName(tr("Zurück"));
    btWeiter->setText(tr("W&eiter ›"));
    btWeiter->setAccessibleName(tr("Weiter"));
    btHeute->setText(tr("&Heute"));
    btHeute->setAccessibleDescription(tr("Zeigt den Zeitraum bis heute."));
    btCsv->setText(tr("Als &CSV speichern…"));
    btCsv->setAccessibleName(tr("Als CSV speichern"));
    LZeitraum->setAccessibleDescription(tr("Zeitraum"));
    Chart->setAccessibleName(tr("Einnahmen als Balken"));
    // The parts the chart is drawn in are the chart to a screen reader.
    for (QWidget* part : Chart->findChildren<QWidget*>())
        part->setAccessibleName(Chart->accessibleName());
    Table->setAccessibleName(tr("Einnahmen als Tabelle"));
    for (int i = 0; i < Split->count(); ++i)
        Split->handle(i)->setAccessibleName(tr("Trenner zwischen Balken und Tabelle"));
    const QStringList headers{tr("Zeitraum"), tr("Verkäufe"), tr("Einnahmen"),
                              tr("davon über mehrere Tage")};
    for (int c = 0; c < 4; ++c)
        Table->horizontalHeaderItem(c)->setText(headers[c]);
    Legend->setText(legendText());
    Unavailable->setText(unavailableText());
    LFilling->setText(fillingText());
    // The figures' words and dates in the new language.
    if (Src.store && !Buckets.empty()) {
        fillScopes();
        LZeitraum->setText(tarnvik::app::coveredDaysText(Shown, Buckets));
        fillChart();
        fillTable();
    }
}

HistoryWindow::~HistoryWindow() = default;

QString HistoryWindow::legendText() {
    return tr("* Beim Start gefunden: Verkäufe, die geschrieben wurden, während Tarnvik nicht lief "
              "(oder bevor es das Log kannte), und deren Zeitraum mehrere Tage umfasst. Sie zählen "
              "am Tag, an dem sie gefunden wurden.");
}

QString HistoryWindow::unavailableText() {
    return tr("Der Verlauf konnte nicht geöffnet werden; es gibt keine Zahlen zu "
              "zeigen.");
}

// Sets both the length of the view and the step of goBack() and goForward(), so one step moves by
// exactly one full view.
int HistoryWindow::bucketCount(Period period) {
    return period == Period::Day ? 30 : 12;
}

Period HistoryWindow::period() const {
    if (rbWoche->isChecked())
        return Period::Week;
    if (rbMonat->isChecked())
        return Period::Month;
    return Period::Day;
}

// Seconds since the epoch, as the fallback computes them; a source given in Src.now must use the
// same unit, as both are compared with bucket starts.
Time HistoryWindow::now() const {
    if (Src.now)
        return Src.now();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The start of the bucket that holds the present, in the period chosen now. It is the latest value
// Anchor may take, so the result has to be asked for again after the period changes.
Time HistoryWindow::presentStart() const {
    return history::bucketStart(period(), now());
}

// The number formatter takes an unsigned value, so the sign is taken off and put back: -1234 is
// formatted as 1234 and then gets "-" in front. Without a separator source a comma is used.
QString HistoryWindow::countText(std::int64_t value) const {
    const std::string sep = Src.separator ? Src.separator() : std::string(",");
    const QString digits = QString::fromStdString(
        shoplog::countText(static_cast<std::uint64_t>(value < 0 ? -value : value), sep));
    return value < 0 ? QStringLiteral("-") + digits : digits;
}

QString HistoryWindow::moneyText(std::int64_t value) const {
    const std::string sep = Src.separator ? Src.separator() : std::string(",");
    return QString::fromStdString(shoplog::moneyNumber(static_cast<long double>(value), sep));
}

// Rebuilds the box from the store's owners. The choice is read first because clear() drops it, and
// it is looked up again by its data rather than its index or text, which change with new owners or
// another language. A choice no longer found falls back to entry 0, all accounts.
void HistoryWindow::fillScopes() {
    const int kind = cbScope->currentData(KindRole).toInt();
    const QByteArray account = cbScope->currentData(AccountRole).toByteArray();
    const QByteArray charId = cbScope->currentData(CharRole).toByteArray();

    cbScope->clear();
    cbScope->addItem(tr("Alle Accounts"));
    cbScope->setItemData(0, AllAccounts, KindRole);
    // A named object makes both branches below const lvalues of one type, so the reference binds
    // to the state itself; a temporary there would make the conditional copy the whole game state.
    const GameState empty;
    const GameState& state = Src.state ? Src.state() : empty;
    int keep = 0;
    for (const auto& [acc, chars] : Src.store->owners()) {
        const QString accText = accountLabel(acc);
        cbScope->addItem(accText);
        int item = cbScope->count() - 1;
        cbScope->setItemData(item, OneAccount, KindRole);
        cbScope->setItemData(item, bytes(acc), AccountRole);
        // The kind has to match as well as the name. For "Alle Accounts" the stored account is a
        // null byte array, which compares equal to an empty one, so the name alone would move the
        // choice to "(ohne Account)".
        if (kind == OneAccount && account == bytes(acc))
            keep = item;
        for (const std::string& id : chars) {
            const QString label = id.empty() ? tr("(ohne Char)") : characterLabel(state, acc, id);
            cbScope->addItem(accText + QStringLiteral(" – ") + label);
            item = cbScope->count() - 1;
            cbScope->setItemData(item, OneCharacter, KindRole);
            cbScope->setItemData(item, bytes(acc), AccountRole);
            cbScope->setItemData(item, bytes(id), CharRole);
            if (kind == OneCharacter && account == bytes(acc) && charId == bytes(id))
                keep = item;
        }
    }
    cbScope->setCurrentIndex(keep);
}

// The kind decides which fields are set, not whether the bytes are empty: the empty account name
// and the empty character id are entries of their own and must reach the store as such. For all
// accounts both fields keep their defaults.
history::Scope HistoryWindow::scope() const {
    history::Scope s;
    const int kind = cbScope->currentData(KindRole).toInt();
    if (kind == OneAccount || kind == OneCharacter)
        s.account = bytesOf(cbScope->currentData(AccountRole));
    if (kind == OneCharacter)
        s.charId = bytesOf(cbScope->currentData(CharRole));
    return s;
}

QString HistoryWindow::fillingText() {
    return tr("Der Verlauf wird noch gefüllt: die Verkäufe der zum ersten Mal gelesenen Logs "
              "werden eingetragen. Die Zahlen erscheinen, sobald das fertig ist.");
}

// The scope box is filled before showBuckets(), which reads its scope from it. Nothing happens
// without a store.
void HistoryWindow::reload(bool toPresent) {
    if (!Src.store)
        return;
    LFilling->setVisible(Src.filling && Src.filling());
    LeftSinceRead = false;
    fillScopes();
    // An Anchor of 0 means no period was shown yet, so the first reading goes to the present even
    // with `toPresent` false. Later readings with false leave the user in the period paged to.
    if (toPresent || Anchor == 0)
        Anchor = presentStart();
    showBuckets();
}

void HistoryWindow::onPeriodToggled() {
    if (!Src.store)
        return;
    // The new period ends in the bucket that holds the last day in view.
    const Period p = period();
    // Shown still holds the old period here, while period() already gives the new one;
    // showBuckets() brings them together. One bucket past Anchor, less one second, is the last
    // moment in view. From months to days with March last, that is the end of 31 March, so the
    // view ends on that day; if today is 12 March, the minimum below makes it 12 March.
    const Time lastDay = history::addBuckets(Shown, Anchor, 1) - 1;
    Anchor = std::min(history::bucketStart(p, lastDay), presentStart());
    showBuckets();
}

void HistoryWindow::goBack() {
    if (!Src.store)
        return;
    const Period p = period();
    // A full view back, so the views meet without overlap: in days, a view of days 71 to 100 is
    // followed by days 41 to 70. There is no lower limit; older periods can be paged to without
    // end.
    Anchor = history::addBuckets(p, Anchor, -bucketCount(p));
    showBuckets();
}

void HistoryWindow::goForward() {
    if (!Src.store)
        return;
    const Period p = period();
    // The step is cut at the present. With Anchor on day 95 and today day 100, a step of 30 gives
    // 125 and becomes 100, so that view overlaps the one before it.
    Anchor = std::min(history::addBuckets(p, Anchor, bucketCount(p)), presentStart());
    showBuckets();
}

void HistoryWindow::goToPresent() {
    if (!Src.store)
        return;
    Anchor = presentStart();
    showBuckets();
}

// Buckets and Shown change here and nowhere else, so they always describe the same reading. The
// store is used without a test: the other callers make it themselves, and the scope box, which
// calls this directly, is disabled when there is no store.
void HistoryWindow::showBuckets() {
    const Period p = period();
    // The bucket at Anchor counts as one of those in view. For days this goes 29 back, which with
    // Anchor's own makes 30; `until` is the start of the bucket after it.
    const Time from = history::addBuckets(p, Anchor, 1 - bucketCount(p));
    const Time until = history::addBuckets(p, Anchor, 1);
    Buckets = Src.store->income(p, scope(), from, until);
    // Set after income() has returned, so an exception from the store leaves the old buckets with
    // their old period. It must come before fillChart() and fillTable(), which word the buckets by
    // it.
    Shown = p;
    // Both buttons lead towards the present, so they are off once the last bucket in view is the
    // current one.
    btWeiter->setEnabled(Anchor < presentStart());
    btHeute->setEnabled(Anchor < presentStart());
    LZeitraum->setText(tarnvik::app::coveredDaysText(p, Buckets));
    fillChart();
    fillTable();
    // The buttons keep the focus: the new period is said, with whose it is.
    tarnvik::app::announce(this, "period",
                           cbScope->currentText() + QStringLiteral(", ") + LZeitraum->text());
    emit shown();
}

void HistoryWindow::fillChart() {
    const Period p = Shown;
    // A bucket with sales found at the start over several days is marked in
    // its label, as in the table: the store counts those sales but does not
    // tell their share of the income, so no part of the bar could be told apart.
    std::vector<IncomeChart::Bar> bars;
    bars.reserve(Buckets.size());
    for (const Bucket& b : Buckets) {
        IncomeChart::Bar bar;
        bar.label = tarnvik::app::bucketLabelText(p, b);
        bar.value = b.income;
        bar.marked = b.spanning > 0;
        // All three texts go in with one arg() call, which replaces the markers in a single pass.
        // Chained calls would look for markers again in text already put in.
        bar.toolTip =
            tr("%1: %2 Credits, %3 Verkäufe")
                .arg(tarnvik::app::bucketText(p, b), moneyText(b.income), countText(b.sales));
        if (b.spanning > 0)
            bar.toolTip += tr(", davon %1 über mehrere Tage").arg(countText(b.spanning));
        bars.push_back(std::move(bar));
    }
    Chart->setSeparator(Src.separator ? Src.separator() : std::string(","));
    Chart->setBars(std::move(bars));
}

// Writes one row per bucket in the order of Buckets and a bold total below. setItem() gives each
// item to the table, which deletes the one it replaces, so refilling needs no clearing first.
void HistoryWindow::fillTable() {
    const Period p = Shown;
    Table->setRowCount(static_cast<int>(Buckets.size()) + 1);
    const auto set = [this](int row, int column, const QString& text, bool bold) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                           : Qt::AlignRight | Qt::AlignVCenter);
        if (bold) {
            QFont font = Table->font();
            font.setBold(true);
            item->setFont(font);
        }
        Table->setItem(row, column, item);
    };
    int row = 0;
    for (const Bucket& b : Buckets) {
        QString when = tarnvik::app::bucketText(p, b);
        if (b.spanning > 0)
            when += QStringLiteral(" *");
        set(row, 0, when, false);
        set(row, 1, countText(b.sales), false);
        set(row, 2, moneyText(b.income), false);
        set(row, 3, b.spanning > 0 ? countText(b.spanning) : QString(), false);
        ++row;
    }
    // After the loop `row` equals the number of buckets, which is the extra row added above. The
    // total is worked out from the same buckets, so it covers the period in view and not the whole
    // history.
    const history::IncomeTotal total = history::totalOf(Buckets);
    set(row, 0, tr("Gesamt"), true);
    set(row, 1, countText(total.sales), true);
    set(row, 2, moneyText(total.income), true);
    set(row, 3, total.spanning > 0 ? countText(total.spanning) : QString(), true);
    // The newest bucket is the one a user looks for first.
    Table->scrollToBottom();
}

void HistoryWindow::saveCsv() {
    if (!Src.store)
        return;
    SaveDialogOptions options;
    options.filter = tr("CSV-Dateien (*.csv)");
    options.fileName = tr("Tarnvik-Verlauf.csv");
    options.defaultExt = QStringLiteral("csv");
    if (Src.exportFolder)
        options.folder = Src.exportFolder->start();
    // An empty result means the dialog was cancelled; nothing is written and the remembered folder
    // stays as it was.
    const std::optional<QString> path = Dialogs.saveFile(this, options);
    if (!path)
        return;
    // The figures as the table shows them.
    history::writeIncomeCsv(corePath(*path), Shown, Buckets);
    // Remembered after the writing, so an exception from it skips this and the next dialog does
    // not start in a folder where saving failed.
    if (Src.exportFolder)
        Src.exportFolder->remember(*path);
}

void HistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored; the place the user gave it is then left alone.
    if (event->spontaneous())
        return;
    // Placed stays false until the timer below has run, so the first show places the window twice:
    // now, before it is drawn, and again from the event loop. With `this` as its context the timer
    // does nothing if the window is destroyed before then.
    if (!Placed)
        placeOverOpener(this, WantedSize);
    // Again once the window manager has added its frame, over the opener the
    // first time, later only onto the screen. The table opens at the newest
    // row, also when the placing made it smaller.
    QTimer::singleShot(0, this, [this] {
        if (!Placed) {
            placeOverOpener(this, WantedSize);
            placeOverOpenerWhenFramed(this, WantedSize);
        }
        keepOnScreen(this);
        Placed = true;
        Table->scrollToBottom();
    });
}

void HistoryWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    if (event->type() != QEvent::ActivationChange || !isVisible())
        return;
    // Leaving the window sets the flag, and coming back with it set reads again. An activation
    // without a leave since the last reading, such as the one right after opening, reads nothing.
    if (!isActiveWindow()) {
        LeftSinceRead = true;
    } else if (LeftSinceRead && !Rereading) {
        // An error box this shows takes the focus and gives it back: that
        // is no reason to read again.
        Rereading = true;
        runShowingErrors(Dialogs, this, [this] { reload(false); });
        Rereading = false;
        // reload() has cleared this already, but an error box shown meanwhile took the activation
        // and set it again. Left set, it would cause another reading at the next activation,
        // though the window had not been left for another since.
        LeftSinceRead = false;
    }
}
