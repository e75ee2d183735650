// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "overview/overview.h"

#include <QAbstractTableModel>
#include <QFuture>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ExportFolder;
class DialogSeam;
class LogWatcher;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

// The overview's rows for a table view: the core's cell texts, amounts
// right-aligned, total rows in bold. Sorting goes through the core, so the
// total rows stay at the bottom.
class OverviewTableModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit OverviewTableModel(QObject* parent = nullptr);

    void setRows(std::vector<tarnvik::overview::Row> rows);
    const std::vector<tarnvik::overview::Row>& rows() const { return Rows; }
    void setSeparator(std::string separator);
    // How the cells are written (counts grouped, German times).
    const tarnvik::overview::CellFormat& format() const { return Format; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A column below 0 restores the table order.
    void sort(int column, Qt::SortOrder order) override;
    // The language changed: every header and cell is worded again.
    void retranslate();

  private:
    std::vector<tarnvik::overview::Row> Rows;
    tarnvik::overview::CellFormat Format;
    int SortColumn = -1;
    Qt::SortOrder Order = Qt::AscendingOrder;
};

// "Übersicht": every shop's figures in one table, read off the user-interface
// thread. It is not modal; the main window stays usable while it is open.
// It opens over its parent (the main window), no larger than the screen, and
// Esc closes it. While it is open it watches its logs: a change is read at
// once when the main window refreshes by itself ("Automatisch
// aktualisieren"), otherwise the status line says the table is out of date.
// A double click on a character asks the opener to show it (characterChosen).
class OverviewWindow final : public QWidget {
    Q_OBJECT
  public:
    // The records of how far each log was seen, by their settings key.
    using LookRecords = std::map<std::string, tarnvik::shoplog::LookRecord>;

    // What the window reads of the main window, asked at each use.
    struct Sources {
        // The accounts and characters the main window knows.
        std::function<const tarnvik::GameState&()> state;
        // The records as read at start, which "Neu" counts against.
        std::function<const LookRecords&()> startLook;
        // The thousands separator of the money text, as shown.
        std::function<std::string()> separator;
        // Whether the main window refreshes by itself ("Automatisch aktualisieren").
        std::function<bool()> autoRefresh;
        // Where "Als CSV speichern…" starts; the platform's choice when null.
        const ExportFolder* exportFolder = nullptr;
    };

    OverviewWindow(Sources sources, DialogSeam& dialogs, QWidget* parent = nullptr);
    ~OverviewWindow() override;

    // The opener's answer to characterChosen: the character is shown in the
    // main window (the status line is cleared), or the main window could not
    // choose it (its account is hidden there), which the status line says.
    void characterShown();
    void characterRefused(const std::string& account);
    // The main window's automatic refresh was switched: switched on, a table
    // that is out of date is read again.
    void autoRefreshChanged(bool on);

    // Reads the logs again for the tables the main window has now; logs that
    // did not change since the last reading are taken from the cache.
    void refresh();
    void cancel();
    void saveCsv();
    void copySelection();
    bool isReading() const { return Running.isRunning(); }
    const tarnvik::overview::LogCache& cache() const { return *Cache; }

    QCheckBox* cbHidden = nullptr;
    QPushButton* btRefresh = nullptr;
    QPushButton* btCsv = nullptr;
    QPushButton* btCopy = nullptr;
    QTableView* Table = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* btCancel = nullptr;
    QLabel* Status = nullptr;
    OverviewTableModel* Model = nullptr;
    LogWatcher* Watcher = nullptr;

    // The status line's text while the table is out of date.
    static QString staleText();

  signals:
    // A double click on a character's row: the main window is to show it.
    void characterChosen(const std::string& account, const std::string& id);

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void retranslateUi();
    // Shows a status text and words it again when the language changes.
    void setStatus(std::function<QString()> words);
    void waitForReading();
    void onLogsChanged();
    void showProgress(int done, int total);
    void onProgress(unsigned generation, int done, int total);
    void onFinished(unsigned generation, std::optional<std::vector<tarnvik::overview::Row>> rows);
    void onDoubleClicked(const QModelIndex& index);

    Sources Src;
    DialogSeam& Dialogs;
    std::shared_ptr<tarnvik::overview::LogCache> Cache;
    std::shared_ptr<std::atomic<bool>> CancelFlag;
    QFuture<void> Running;
    unsigned Generation = 0;
    bool Placed = false; // placed over the main window at its first showing
    bool Stale = false;  // a log changed since the reading shown
    std::function<QString()> StatusWords;
    int ProgressDone = -1; // the progress shown, -1 while none is
    int ProgressTotal = 0;
};
