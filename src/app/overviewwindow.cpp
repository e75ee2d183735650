// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/overviewwindow.h"

#include "app/accessible.h"
#include "app/coremessages.h"
#include "app/coretext.h"
#include "app/dialogs.h"
#include "app/exportfolder.h"
#include "app/language.h"
#include "app/logwatcher.h"
#include "app/placement.h"
#include "overview/table_text.h"
#include "platform/filesystem.h"
#include "shoplog/money.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

using namespace tarnvik;
using overview::Column;
using overview::Row;
using overview::RowKind;

namespace {

// The widest a column grows to fit its texts, in average characters.
constexpr int MaxColumnChars = 40;
// The client size the window opens with where the screen has room.
constexpr QSize WantedSize(860, 420);

QString toQ(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The cast relies on the table's sections having the order of the Column values. It checks
// nothing, so callers rule out a negative or too large section first.
Column columnAt(int section) {
    return static_cast<Column>(section);
}

} // namespace

// ---------------------------------------------------------------------------
// Model

OverviewTableModel::OverviewTableModel(QObject* parent) : QAbstractTableModel(parent) {
    // Counts as the amounts, and one German date form whatever the locale.
    Format.groupCounts = true;
    Format.germanTimes = true;
}

// Takes over the rows and sorts them by the column chosen last, so a new reading keeps the user's
// order. The sorting happens inside the model reset, so views never see the rows unsorted.
void OverviewTableModel::setRows(std::vector<Row> rows) {
    beginResetModel();
    Rows = std::move(rows);
    overview::sortRows(Rows,
                       SortColumn >= 0 ? std::optional<Column>(columnAt(SortColumn)) : std::nullopt,
                       Order == Qt::DescendingOrder);
    endResetModel();
}

void OverviewTableModel::setSeparator(std::string separator) {
    Format.separator = std::move(separator);
    // Without rows the last index would be row -1, which is no valid cell, so nothing is
    // signalled.
    if (!Rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int OverviewTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int OverviewTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(overview::ColumnCount);
}

QVariant OverviewTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = Rows[static_cast<std::size_t>(index.row())];
    const Column column = columnAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return app::overviewCell(row, column, Format);
    case Qt::ToolTipRole:
        // A text cut to its column's width is read whole here.
        if (!overview::isNumberColumn(column))
            return app::overviewCell(row, column, Format);
        return {};
    case Qt::TextAlignmentRole:
        if (overview::isNumberColumn(column))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        // Rows of a kind other than Character are the totals.
        if (row.kind != RowKind::Character) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant OverviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(overview::ColumnCount))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return app::overviewHeader(columnAt(section));
    // Number headers are aligned right like the cells below them; text headers get no value here
    // and keep the view's default.
    if (role == Qt::TextAlignmentRole && overview::isNumberColumn(columnAt(section)))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void OverviewTableModel::sort(int column, Qt::SortOrder order) {
    // A column past the last one counts as none. With a negative SortColumn the core gets no
    // column and puts the rows in table order.
    SortColumn = column < static_cast<int>(overview::ColumnCount) ? column : -1;
    Order = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    overview::sortRows(Rows,
                       SortColumn >= 0 ? std::optional<Column>(columnAt(SortColumn)) : std::nullopt,
                       Order == Qt::DescendingOrder);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void OverviewTableModel::retranslate() {
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (!Rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---------------------------------------------------------------------------
// Window

OverviewWindow::OverviewWindow(Sources sources, DialogSeam& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), Src(std::move(sources)), Dialogs(dialogs),
      Cache(std::make_shared<overview::LogCache>()),
      CancelFlag(std::make_shared<std::atomic<bool>>(false)) {
    setObjectName(QStringLiteral("Uebersicht"));
    cbHidden = new QCheckBox(this);
    cbHidden->setObjectName(QStringLiteral("cbHidden"));
    btRefresh = new QPushButton(this);
    btRefresh->setObjectName(QStringLiteral("btRefresh"));
    btCsv = new QPushButton(this);
    btCsv->setObjectName(QStringLiteral("btCsv"));
    btCopy = new QPushButton(this);
    btCopy->setObjectName(QStringLiteral("btCopy"));

    Model = new OverviewTableModel(this);
    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setModel(Model);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->hide();
    Table->setTextElideMode(Qt::ElideRight);
    Table->horizontalHeader()->setStretchLastSection(true);
    // No column chosen yet: the rows stay in table order until a header click.
    Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the current indicator, so the indicator has to be set
    // to -1 before this line.
    Table->setSortingEnabled(true);

    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 0);
    Progress->setValue(0);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setEnabled(false);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));

    auto* top = new QHBoxLayout;
    top->addWidget(cbHidden);
    top->addStretch(1);
    top->addWidget(btRefresh);
    top->addWidget(btCsv);
    top->addWidget(btCopy);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Progress, 1);
    bottom->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Table, 1);
    layout->addLayout(bottom);
    layout->addWidget(Status);

    // Ctrl+C copies the selected rows, not only the current cell.
    auto* copy = new QAction(Table);
    // retranslateUi finds the action by this name and uses the result without a null check, so
    // both names must stay the same and the action must exist before the first call.
    copy->setObjectName(QStringLiteral("CopyAction"));
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut also works while a child of the table has the focus, but leaves Ctrl+C alone
    // elsewhere in the window.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Table->addAction(copy);

    connect(cbHidden, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(btRefresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(btCsv, &QPushButton::clicked, this,
            [this] { runShowingErrors(Dialogs, this, [this] { saveCsv(); }); });
    connect(btCopy, &QPushButton::clicked, this, [this] { copySelection(); });
    connect(copy, &QAction::triggered, this, [this] { copySelection(); });
    connect(Table, &QTableView::doubleClicked, this, &OverviewWindow::onDoubleClicked);
    // Enter on a row does what the double-click does; Tab leaves the table,
    // the arrows move within it.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), Table);
        // Only with the focus on the table itself, so Enter pressed on a button does not open a
        // character.
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this,
                [this] { onDoubleClicked(Table->currentIndex()); });
    }
    Table->setTabKeyNavigation(false);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // Its own watcher over every log it lists: the main window's watches only
    // the logs in its view.
    Watcher = new LogWatcher(this);
    // Off until showEvent switches it on; closeEvent switches it off again.
    Watcher->setEnabled(false);
    connect(Watcher, &LogWatcher::logsChanged, this, &OverviewWindow::onLogsChanged);

    // This already calls Src.separator(), so that function must be set and usable when the window
    // is constructed.
    retranslateUi();
    placeOverOpener(this, WantedSize);
}

void OverviewWindow::retranslateUi() {
    setWindowTitle(tr("Übersicht"));
    cbHidden->setText(tr("&Versteckte Accounts zeigen"));
    btRefresh->setText(tr("&Aktualisieren"));
    btCsv->setText(tr("Als &CSV speichern…"));
    btCopy->setText(tr("&Kopieren"));
    btCancel->setText(tr("A&bbrechen"));
    findChild<QAction*>(QStringLiteral("CopyAction"))->setText(tr("Kopieren"));
    Table->setAccessibleName(tr("Übersicht aller Shops"));
    Table->setAccessibleDescription(
        tr("Eine Zeile je Char, eine Summe je Account und die Gesamtsumme; ein Doppelklick "
           "zeigt den Char im Hauptfenster."));
    // Once a count is shown, the bar's name is that count, and showProgress below words it again
    // in the new language.
    if (ProgressDone < 0)
        Progress->setAccessibleName(tr("Fortschritt"));
    Status->setAccessibleDescription(tr("Status"));
    btCopy->setAccessibleDescription(tr("Kopiert die gewählten Zeilen."));
    btCsv->setAccessibleDescription(tr("Speichert die Tabelle als CSV-Datei."));
    Model->setSeparator(Src.separator());
    Model->retranslate();
    if (ProgressDone >= 0)
        showProgress(ProgressDone, ProgressTotal);
    if (StatusWords)
        Status->setText(StatusWords());
}

void OverviewWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

// Keeps the function rather than its text, so that retranslateUi can call it again after a
// language change. An empty function clears the line. Whatever the function captures must outlive
// the call, so capture by value.
void OverviewWindow::setStatus(std::function<QString()> words) {
    StatusWords = std::move(words);
    if (StatusWords)
        Status->setText(StatusWords());
    else
        Status->clear();
    app::announce(this, "status", Status->text());
}

QString OverviewWindow::staleText() {
    return tr("Die Logs haben sich geändert; „Aktualisieren“ liest sie neu.");
}

void OverviewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. The window was not closed then, so watching and placement stay as they are.
    if (event->spontaneous())
        return;
    Watcher->setEnabled(true);
    // The window manager adds its frame after the window is shown: place
    // again with it, over the main window the first time, later only onto
    // the screen.
    QTimer::singleShot(0, this, [this] {
        // Placed is set only in this delayed call. A window the user has moved, closed and opened
        // again is therefore not put back over the main window.
        if (!Placed) {
            placeOverOpener(this, WantedSize);
            placeOverOpenerWhenFramed(this, WantedSize);
        }
        keepOnScreen(this);
        Placed = true;
    });
}

void OverviewWindow::closeEvent(QCloseEvent* event) {
    // Closed, the window has nothing to show a reading or a change in.
    Watcher->setEnabled(false);
    // This only asks the reading to stop and does not wait, so closing is not held up by a long
    // log.
    cancel();
    QWidget::closeEvent(event);
}

void OverviewWindow::onLogsChanged() {
    if (!isVisible())
        return;
    // A refresh also replaces a reading under way, which may have passed the changed log already.
    if (Src.autoRefresh()) {
        refresh();
        return;
    }
    Stale = true;
    // During a reading its own status text stays; onFinished looks at Stale and shows the hint
    // then.
    if (!isReading())
        setStatus(&OverviewWindow::staleText);
}

void OverviewWindow::showProgress(int done, int total) {
    ProgressDone = done;
    ProgressTotal = total;
    const std::string separator = Src.separator();
    // countText gets an unsigned number, in which a negative count would turn into a huge one;
    // hence the limit at 0.
    const auto count = [&](int n) {
        return toQ(shoplog::countText(static_cast<std::uint64_t>(std::max(n, 0)), separator));
    };
    // Without logs the bar is full rather than busy.
    Progress->setRange(0, std::max(total, 1));
    Progress->setValue(total > 0 ? done : 1);
    Progress->setFormat(tr("%1 von %2 Logs gelesen").arg(count(done), count(total)));
    // A screen reader reads the bar by its name: the text it shows, not a percentage.
    Progress->setAccessibleName(Progress->text());
    // Spoken only at the end, so a screen reader is not interrupted by every single log. With no
    // logs, 0 of 0 counts as the end too.
    if (done == total)
        app::announce(this, "progress", Progress->text());
}

OverviewWindow::~OverviewWindow() {
    // The reader posts to this window; it has to end before the window does.
    waitForReading();
}

// Blocks the calling thread until the reading has ended, and returns at once when none was
// started. The reading must therefore post to the window only through queued calls: one that
// waited for this thread would deadlock here.
void OverviewWindow::waitForReading() {
    CancelFlag->store(true);
    Running.waitForFinished();
}

void OverviewWindow::refresh() {
    // One reading at a time; an older one stops at its next log and its
    // results are dropped.
    waitForReading();
    // waitForReading has set the old flag to true, and a reading started with it would stop at
    // once. The task holds its own reference to the new one.
    CancelFlag = std::make_shared<std::atomic<bool>>(false);
    // Calls posted by an ended reading can still wait in the event queue. They carry their own
    // number: once this is 5, a result posted by reading 4 is dropped by onFinished.
    const unsigned generation = ++Generation;
    Model->setSeparator(Src.separator());

    // A copy, as the main window may change its state while the task runs. The look records are
    // copied into the task as well; the cache is shared, which works because the reading before
    // has ended.
    const GameState snapshot = Src.state();
    const bool hidden = cbHidden->isChecked();
    // Cleared before the reading starts, so a change reported during it sets the mark again and is
    // not lost.
    Stale = false;
    Progress->setRange(0, 0);
    Progress->setValue(0);
    Progress->setFormat(QString());
    Progress->setAccessibleName(tr("Fortschritt"));
    // Marks that no count is shown, so a language change now does not bring back the numbers of
    // the reading before.
    ProgressDone = -1;
    btCancel->setEnabled(true);
    setStatus([] { return tr("Logs werden gelesen…"); });

    // "Neu" counts against the records of the last close, as the log view does.
    Running = QtConcurrent::run([this, snapshot, hidden, generation, cache = Cache,
                                 flag = CancelFlag, records = Src.startLook()] {
        // Captures by reference, which holds because it is used only inside this task, where the
        // snapshot and the records live. A log without a record gives no value.
        const overview::LastLookOf lastLook =
            [&](const std::string& file) -> std::optional<tarnvik::shoplog::LookRecord> {
            const auto it = records.find(tarnvik::shoplog::lastLookKey(snapshot, file));
            if (it == records.end())
                return std::nullopt;
            return it->second;
        };
        // Runs in the worker thread, where widgets must not be touched; the queued call carries
        // the numbers over to the window's thread.
        const auto post = [this, generation](int done, int total) {
            QMetaObject::invokeMethod(
                this, [this, generation, done, total] { onProgress(generation, done, total); },
                Qt::QueuedConnection);
        };
        std::optional<std::vector<Row>> rows;
        try {
            const overview::OverviewPlan plan = overview::planOverview(snapshot, hidden);
            // The progress counts logs, not characters: which have one is
            // looked up first. The same files (letter case resolved; the
            // missing ones too, so a first sale shows) are watched.
            std::vector<bool> hasLog;
            // Has one entry per planned log, in the plan's order, but stays shorter when the loop
            // below is cancelled.
            hasLog.reserve(plan.logs.size());
            QStringList watched;
            for (const overview::CharacterLog& log : plan.logs) {
                if (flag->load())
                    break;
                hasLog.push_back(overview::hasLogFile(log.path));
                watched << pathText(fs::resolveCase(log.path));
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation, watched] {
                    // Checked in the window's thread, where Generation is changed, so an older
                    // reading cannot replace the paths of a newer one.
                    if (generation == Generation)
                        Watcher->setPaths(watched);
                },
                Qt::QueuedConnection);
            int total = static_cast<int>(std::count(hasLog.begin(), hasLog.end(), true));
            int done = 0;
            post(done, total);
            auto figures = overview::readAllLogFigures(
                plan.logs, cache.get(), *flag,
                [&](std::size_t entries, std::size_t) {
                    const std::size_t i = entries - 1;
                    // Entries are counted from 1, so the one just done is at entries - 1. With
                    // logs present, missing, present, the total is 2: entry 1 posts 1 of 2, entry
                    // 2 posts nothing, entry 3 posts 2 of 2. An index beyond hasLog, left short by
                    // a cancel, is skipped.
                    if (i < hasLog.size() ? !hasLog[i] : true)
                        return;
                    total = std::max(total, ++done); // a log may come meanwhile
                    post(done, total);
                },
                lastLook);
            if (figures)
                rows = overview::buildRows(plan, *figures);
        } catch (const std::exception&) {
            rows.reset(); // only memory can run out here; the table keeps what it had
        }
        // Posted on every outcome, also without rows, since only onFinished disables the cancel
        // button and replaces the status text. Queued calls arrive in order, so the progress
        // posted before is handled first.
        QMetaObject::invokeMethod(
            this,
            [this, generation, r = std::move(rows)]() mutable {
                onFinished(generation, std::move(r));
            },
            Qt::QueuedConnection);
    });
}

// Only sets the flag; the button and the status line change when onFinished arrives. With no
// reading running it has no effect, as refresh makes a new flag.
void OverviewWindow::cancel() {
    CancelFlag->store(true);
}

void OverviewWindow::onProgress(unsigned generation, int done, int total) {
    if (generation != Generation)
        return;
    showProgress(done, total);
}

void OverviewWindow::onFinished(unsigned generation, std::optional<std::vector<Row>> rows) {
    if (generation != Generation)
        return;
    btCancel->setEnabled(false);
    // No rows means the reading was stopped or failed. The model is not touched, so the table
    // keeps the rows it had.
    if (!rows) {
        setStatus([] { return tr("Abgebrochen"); });
        return;
    }
    // Characters without a log are no log read.
    const int logs = static_cast<int>(std::count_if(rows->begin(), rows->end(), [](const Row& r) {
        return r.kind == RowKind::Character &&
               r.figures.state != overview::LogFigures::State::Missing;
    }));
    // Counted from the rows themselves, so the bar ends full even if the last progress posted was
    // a different count.
    showProgress(logs, logs);
    Model->setRows(std::move(*rows));
    // Has to follow setRows, because the widths are measured from the new texts.
    Table->resizeColumnsToContents();
    // A very long name or id widens its column only so far; the rest is cut
    // with "…" and shown whole as the cell's tooltip.
    const int widest = Table->fontMetrics().averageCharWidth() * MaxColumnChars;
    // With an average character width of 7 pixels the limit is 280; narrower columns keep their
    // fitted width.
    for (int c = 0; c < Model->columnCount(); ++c)
        if (Table->columnWidth(c) > widest)
            Table->setColumnWidth(c, widest);
    if (Stale)
        setStatus(&OverviewWindow::staleText);
    else
        setStatus({});
}

void OverviewWindow::onDoubleClicked(const QModelIndex& index) {
    // Enter passes the table's current index, which is invalid while no cell is current, as in an
    // empty table.
    if (!index.isValid())
        return;
    const Row& row = Model->rows()[static_cast<std::size_t>(index.row())];
    if (row.kind != RowKind::Character)
        return;
    // Both strings are passed by reference out of the model's rows, so a slot called directly must
    // not replace those rows while it still uses them.
    emit characterChosen(row.account, row.id);
}

void OverviewWindow::characterShown() {
    setStatus({});
}

void OverviewWindow::characterRefused(const std::string& account) {
    // The text is copied into the function, which is called again on a language change, long after
    // the argument is gone.
    setStatus([account = displayText(account)] {
        return tr("Der Account %1 ist versteckt und im Hauptfenster nicht wählbar.").arg(account);
    });
}

void OverviewWindow::autoRefreshChanged(bool on) {
    // Catches up on a change that came while automatic refreshing was off. Switching it off, or a
    // table that is up to date, needs no reading.
    if (on && Stale && isVisible())
        refresh();
}

void OverviewWindow::saveCsv() {
    SaveDialogOptions options;
    options.filter = tr("CSV-Dateien (*.csv)");
    options.fileName = tr("Tarnvik-Übersicht.csv");
    options.defaultExt = QStringLiteral("csv");
    if (Src.exportFolder)
        options.folder = Src.exportFolder->start();
    const std::optional<QString> path = Dialogs.saveFile(this, options);
    if (!path)
        return;
    // The rows as the table shows them, in its order.
    overview::writeCsvFile(corePath(*path), Model->rows(), true);
    // Reached only when writing did not throw, so a folder where saving failed with an exception
    // is not remembered.
    if (Src.exportFolder)
        Src.exportFolder->remember(*path);
}

void OverviewWindow::copySelection() {
    // The selection lists rows in the order they were selected, so they are sorted by row number
    // to be copied as the table shows them.
    QModelIndexList selected = Table->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<const Row*> rows;
    // Pointers into the model's rows, valid because nothing changes the rows before this method
    // ends.
    for (const QModelIndex& index : selected)
        rows.push_back(&Model->rows()[static_cast<std::size_t>(index.row())]);
    // With nothing selected, the clipboard keeps what it holds.
    if (rows.empty())
        return;
    // Below the column headers, as the cells show them but with plain
    // digits, as the CSV has them: a spreadsheet of another locale would read
    // "166,900" as 166.9.
    overview::CellFormat format = Model->format();
    // Changes a copy of the format only; the cells in the table keep their separators.
    format.separator.clear();
    format.groupCounts = false;
    QApplication::clipboard()->setText(app::overviewClipboardText(rows, format));
}
